// The licence page and the look-up of the licence text.
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "config/Archives.h"
#include "config/Languages.h"
#include "services/FormatBounded.h"
#include "res/ResourceIds.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

namespace {

constexpr UINT kUtf16CodePage = 1200;
constexpr WCHAR kByteOrderMark = 0xFEFF;

// Size of name in FILESYS, else on disc relative to the current directory;
// 0 for an absent or empty file.
uint32_t LicenseSize(const WCHAR* name, bool* fromArchive) {
    uint32_t size = 0;
    *fromArchive = false;
    if (g_FileSysFs) {
        if (FSFILE* file = g_FileSysFs->OpenFile(name)) {
            size = file->GetSize();
            *fromArchive = true;
            file->Close();
        }
    }
    if (size != 0) return size;
    HANDLE handle = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD high = 0;
        DWORD low = GetFileSize(handle, &high);
        // A licence of 4 GiB or more is no licence text.
        size = (low == INVALID_FILE_SIZE || high != 0) ? 0 : low;
        *fromArchive = false;
        CloseHandle(handle);
    }
    return size;
}

// Reads the licence into units (capacity units, the last one stays 0).
void ReadLicense(const WCHAR* name, bool fromArchive, uint32_t size, WCHAR* units,
                 size_t capacity) {
    if (fromArchive) {
        FSFILE* file = g_FileSysFs ? g_FileSysFs->OpenFile(name) : nullptr;
        if (!file) return;
        // The file may not have the size it had; never more than the buffer
        // holds before its last unit.
        uint32_t room = uint32_t((capacity - 1) * sizeof(WCHAR));
        file->Read(units, size < room ? size : room);
        file->Close();
        return;
    }
    FILE* file = _wfopen(name, L"rb");
    if (!file) return;
    fread(units, sizeof(WCHAR), capacity - 1, file);  // an odd last byte is dropped
    fclose(file);
}

}  // namespace

bool FindLicenseFile(WCHAR name[kLicenseNameChars], uint32_t* size, bool* fromArchive) {
    *size = 0;
    *fromArchive = false;
    const char* language = GetLanguageName(GetCurrentLanguageId());
    // A name that had to be cut could name another file: only the fallback
    // is tried then.
    if (language && FormatBounded(name, kLicenseNameChars, L"eula_%S.txt", language)) {
        *size = LicenseSize(name, fromArchive);
        if (*size != 0) return true;
    }
    wcscpy(name, L"eula.txt");
    *size = LicenseSize(name, fromArchive);
    return *size != 0;
}

INT_PTR CALLBACK LicensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND text = GetDlgItem(page, IDC_LICENSE_TEXT);
            SetWindowTextW(text, L"");
            CheckDlgButton(page, IDC_LICENSE_DECLINE, BST_CHECKED);
            SetLocalDlgItemText(page, IDC_LICENSE_ACCEPT, kTextAgree);
            SetLocalDlgItemText(page, IDC_LICENSE_DECLINE, kTextDisagree);
            g_PageTable[g_CurrentPage].flags &= ~(PAGE_NEXT | PAGE_FINISH | PAGE_COMPLETE);

            WCHAR name[kLicenseNameChars];
            uint32_t size = 0;
            bool fromArchive = false;
            if (!FindLicenseFile(name, &size, &fromArchive)) return TRUE;
            size_t capacity = (size_t(size) + 1) / 2 + 1;
            std::unique_ptr<WCHAR[]> owned(new (std::nothrow) WCHAR[capacity]);
            WCHAR* units = owned.get();
            if (!units) return TRUE;
            memset(units, 0, capacity * sizeof(WCHAR));
            ReadLicense(name, fromArchive, size, units, capacity);
            const WCHAR* start = units[0] == kByteOrderMark ? units + 1 : units;
            SETTEXTEX how = {ST_DEFAULT, kUtf16CodePage};
            SendMessageW(text, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                         reinterpret_cast<LPARAM>(start));
            // The reader starts at the top: the control leaves its view at the
            // end of what it was given.
            SendMessageW(text, EM_SETSEL, 0, 0);
            SendMessageW(text, WM_VSCROLL, SB_TOP, 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (wParam == IDC_LICENSE_ACCEPT || wParam == IDC_LICENSE_DECLINE) {
                if (wParam == IDC_LICENSE_ACCEPT)
                    g_PageTable[g_CurrentPage].flags |= PAGE_NEXT;
                else
                    g_PageTable[g_CurrentPage].flags &= ~PAGE_NEXT;
                SendMessageW(g_WizardWnd, WM_UPDATEBUTTONS, 0, 0);
            }
            return TRUE;
        case WM_DESTROY:
        case WM_CLOSE:
            // Closed other than by the page switch: the user asks to quit.
            if (g_PageSwitching)
                EndDialog(page, 0);
            else
                SendMessageW(g_WizardWnd, WM_COMMAND, kHostCloseButton, 0);
            return TRUE;
    }
    return FALSE;
}
