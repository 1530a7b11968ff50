#include "core/StartupChecks.h"

#include "vornSys/AsciiCase.h"
#include "config/InstallPath.h"
#include "config/Languages.h"
#include "config/SetupScript.h"
#include "core/InterruptedRun.h"
#include "core/ProcessorChecks.h"
#include "install/InstallPlan.h"
#include "install/Registration.h"
#include "services/WindowsVersion.h"
#include "services/Win32Handles.h"
#include "wizard/Wizard.h"
#include "config/ProgramTexts.h"

HANDLE g_SetupMutex = nullptr;

namespace {

constexpr int kRefusalTextChars = 1024;

int Ask(const WCHAR* textKey, UINT style) {
    return MessageBoxW(g_MainWnd, LocalText(textKey).Get(), LocalText(kTextExitSetup).Get(), style);
}

// The texts that name the readme file in place of their "%s".
int AskWithReadme(const WCHAR* textKey, UINT style) {
    WCHAR text[kRefusalTextChars];
    FormatWithText(text, kRefusalTextChars, LocalText(textKey).Get(),
                   LocalText(kTextReadmeFileName).Get());
    return MessageBoxW(g_MainWnd, text, LocalText(kTextExitSetup).Get(), style);
}

bool Refuse() {
    PostQuitMessage(0);
    return false;
}

// Step 6: the installed product's folder, language, version and edition.
bool ReadInstalledProduct(DWORD* installedVersion) {
    WCHAR path[kProductKeyChars];
    if (!FormatProductKeyPath(path, kProductKeyChars)) return false;
    win::RegKey key;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, path, key.Receive()) != ERROR_SUCCESS) return false;

    bool found =
        key.QueryString(L"InstallPath", g_InstallPath, kInstalledPathChars) == ERROR_SUCCESS;
    DWORD language = 0;
    if (key.QueryDword(L"Language", &language) == ERROR_SUCCESS) {
        SetLanguage(uint16_t(language & 0xFFFF));
        RefreshHostTexts();
    }
    if (key.QueryDword(L"Version", installedVersion) != ERROR_SUCCESS) found = false;
    WCHAR sku[kInstalledSkuBytes / sizeof(WCHAR)];
    if (key.QueryString(L"SKUType", sku, kInstalledSkuBytes / sizeof(WCHAR)) == ERROR_SUCCESS)
        SetCurrentSku(sku);
    return found;
}

bool IsEditionOffered() {
    const WCHAR* current = GetCurrentSku();
    for (uint32_t i = 0; i < GetLanguageCount(); ++i) {
        const WCHAR* sku = GetLanguageSkuId(GetLanguageIdAt(i));
        if (sku && vorn::EqualsAsciiNoCase(sku, current)) return true;
    }
    return false;
}

}  // namespace

bool CreateSetupMutex(const WCHAR* name) {
    // The mutex is never owned; its existence is the signal. CreateMutexW also returns a handle
    // when the name already exists, and that handle stays in g_SetupMutex for the driver to close.
    g_SetupMutex = CreateMutexW(nullptr, FALSE, name);
    return g_SetupMutex && GetLastError() != ERROR_ALREADY_EXISTS;
}

bool IsMutexPresent(const WCHAR* name) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    // The error code must be read before CloseHandle, which could replace it.
    bool present = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex) CloseHandle(mutex);
    return present;
}

bool RunStartupChecks(HWND host) {
    if (!CreateSetupMutex(GetScriptValue("Setup/Mutex").Get())) {
        Ask(kTextSetupIsRunning, MB_OK | MB_ICONERROR);
        return Refuse();
    }
    if (IsMutexPresent(GetScriptValue("Install/GameMutex").Get())) {
        Ask(kTextGameIsRunning, MB_OK | MB_ICONERROR);
        return Refuse();
    }
    if (!IsPlatformAtLeast(GetScriptValue("Install/MinPlatformVersion").Get(), true) &&
        AskWithReadme(kTextInstallOsError, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDNO)
        return Refuse();
    if (!IsSseSupported()) {
        AskWithReadme(kTextInstallSseError, MB_OK | MB_ICONERROR);
        return Refuse();
    }
    if (!IsMmxSupported()) {
        AskWithReadme(kTextInstallMmxError, MB_OK | MB_ICONERROR);
        return Refuse();
    }

    // Before anything reads the game's files: a run that was cut off puts
    // them back first.
    if (!RecoverInterruptedRun()) return Refuse();

    DWORD installed = 0;
    if (!ReadInstalledProduct(&installed)) {
        Ask(kTextNotInstalled, MB_OK | MB_ICONERROR);
        return Refuse();
    }
    g_ProductVersion = ParseProductVersion(GetScriptValue("Version/ProductVersion").Get());
    uint32_t major = g_ProductVersion >> 16, minor = g_ProductVersion & 0xFFFF;
    if (uint32_t(installed) >= (major << 8 | minor)) {
        Ask(kTextAlreadyPatched, MB_OK | MB_ICONINFORMATION);
        return Refuse();
    }
    if (!IsEditionOffered()) {
        Ask(kTextWrongSku, MB_OK | MB_ICONERROR);
        return Refuse();
    }

    WCHAR license[kLicenseNameChars];
    uint32_t size = 0;
    bool fromArchive = false;
    if (FindLicenseFile(license, &size, &fromArchive))
        ShowPage(host, g_CurrentPage + 1);
    else
        ShowPage(host, GetInfoPageIndex());

    if (!LoadInstallTypes(GetScriptRoot())) return Refuse();
    return true;
}
