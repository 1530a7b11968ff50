// The language page: the script's languages, each named in its own words.
#include "config/Languages.h"
#include "res/ResourceIds.h"
#include "wizard/Pictures.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

INT_PTR CALLBACK LanguagePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            SetLocalDlgItemText(page, IDC_LANGUAGE_LABEL, kTextSelectLanguage);
            HWND combo = GetDlgItem(page, IDC_LANGUAGE_COMBO);
            // Names are added in language index order, and the code below uses a combo position
            // directly as a language index. A sorted combo box would break that match.
            for (uint32_t i = 0; i < GetLanguageCount(); ++i) {
                OwnedWideString name = GetLocalString(kTextLanguageString, GetLanguageIdAt(i));
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Get()));
            }
            SendMessageW(combo, CB_SETCURSEL, GetLanguageIndex(GetCurrentLanguageId()), 0);
            LoadPicture(GetDlgItem(page, IDC_LANGUAGE_PICTURE), "Setup/LanguageSelectBitmap");
            return TRUE;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                LRESULT index = SendDlgItemMessageW(page, IDC_LANGUAGE_COMBO, CB_GETCURSEL, 0, 0);
                // CB_ERR means nothing is selected; cast to unsigned, it would become a huge
                // index.
                if (index != CB_ERR) {
                    // The language is switched before the label and the host's texts are fetched
                    // again, so that they come out in the new one. Later pages load their texts
                    // when they are created.
                    SetLanguage(GetLanguageIdAt(uint32_t(index)));
                    SetLocalDlgItemText(page, IDC_LANGUAGE_LABEL, kTextSelectLanguage);
                    RefreshHostTexts();
                }
            }
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            EndDialog(page, 0);
            return TRUE;
    }
    return FALSE;
}
