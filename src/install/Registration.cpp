// The product key's Version, the uninstall entry, and the game program's
// version.
#include "install/Registration.h"

#include <cwchar>
#include <memory>
#include <new>

#include "config/SetupScript.h"
#include "install/InstallPlan.h"
#include "install/StepUndo.h"
#include "services/FormatBounded.h"
#include "services/SystemLibrary.h"
#include "services/Win32Handles.h"

// Works out a two-part version number and writes it, with an uninstall command, to the
// machine-wide registry. ReadFileVersion and RegisterProduct meet only in g_ProductVersion, so a
// version read from a file counts only if it is read before registering. RegisterProduct passes
// keys and values to the step undo before it writes them, and returns at the first failure with
// its earlier writes still in place.
uint32_t g_ProductVersion = 0;

namespace {

// These must match the DLL's exports exactly, WINAPI included: GetProcAddress gives an untyped
// address, so the compiler cannot catch a mismatch.
typedef DWORD(WINAPI* GetFileVersionInfoSizeWFn)(LPCWSTR, LPDWORD);
typedef BOOL(WINAPI* GetFileVersionInfoWFn)(LPCWSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* VerQueryValueWFn)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

}  // namespace

bool ReadFileVersion(const WCHAR* path) {
    // Never searched for: a version.dll beside the setup (a download folder)
    // would otherwise run inside it.
    win::Module library;
    library.Attach(LoadSystemLibrary(L"version.dll"));
    if (!library.Get()) return false;
    auto getSize = reinterpret_cast<GetFileVersionInfoSizeWFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeW")));
    auto getInfo = reinterpret_cast<GetFileVersionInfoWFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoW")));
    auto query = reinterpret_cast<VerQueryValueWFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueW")));
    if (!getSize || !getInfo || !query) return false;

    DWORD handle = 0;
    DWORD size = getSize(path, &handle);
    if (size == 0) return false;
    // From here the earlier version is gone. True then means that the file has a version resource,
    // even if no number could be read from it and this stays 0.
    g_ProductVersion = 0;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block) return true;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedBytes = 0;
    // The root block "\\" holds the fixed, language-independent data. The pointer received points
    // into block, so it is valid only as long as block is.
    if (getInfo(path, 0, size, block.get()) &&
        query(block.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixedBytes) && fixed &&
        fixedBytes >= sizeof(VS_FIXEDFILEINFO)) {
        uint16_t major = HIWORD(fixed->dwFileVersionMS);
        uint16_t minor = LOWORD(fixed->dwFileVersionMS);
        g_ProductVersion = (uint32_t(major) << 16) | minor;
    }
    return true;
}

bool RegisterProduct() {
    WCHAR path[kRegistrationPathChars];
    if (!FormatProductKeyPath(path, kRegistrationPathChars)) return false;
    // Noted before the create, because RegCreateKeyW opens an existing key just as it makes a new
    // one and does not tell which happened.
    NoteRegistryKey(HKEY_LOCAL_MACHINE, path);
    NoteRegistryValue(HKEY_LOCAL_MACHINE, path, L"Version");
    win::RegKey productKey;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, path, productKey.Receive()) != ERROR_SUCCESS)
        return false;
    // The registry value gives the minor eight bits, not the sixteen of g_ProductVersion: 1.12 is
    // stored as 0x010C.
    DWORD version = (DWORD(ProductVersionMajor()) << 8) | ProductVersionMinor();
    if (productKey.SetDword(L"Version", version) != ERROR_SUCCESS) return false;

    OwnedWideString name = GetScriptValue("Version/ProductName");
    OwnedWideString uninstallExe = GetScriptValue("Install/UninstallExe");
    // The product key is already open and written, so its path buffer can be reused.
    if (!FormatBounded(path, kRegistrationPathChars, L"%s\\%s", kUninstallKeyPath, name.Get()))
        return false;
    NoteRegistryKey(HKEY_LOCAL_MACHINE, path);
    NoteRegistryValue(HKEY_LOCAL_MACHINE, path, L"UninstallString");
    NoteRegistryValue(HKEY_LOCAL_MACHINE, path, L"DisplayName");
    win::RegKey uninstallKey;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, path, uninstallKey.Receive()) != ERROR_SUCCESS)
        return false;
    // Quoted: Windows runs this as a command line, and an unquoted path with
    // spaces could start another program (C:\Program.exe).
    WCHAR text[kRegistrationPathChars];
    if (!FormatBounded(text, kRegistrationPathChars, L"\"%s\\%s\"", g_InstallPath,
                       uninstallExe.Get()) ||
        uninstallKey.SetString(L"UninstallString", text) != ERROR_SUCCESS)
        return false;
    if (!FormatBounded(text, kRegistrationPathChars, L"%s %d.%d", name.Get(),
                       int(ProductVersionMajor()), int(ProductVersionMinor())) ||
        uninstallKey.SetString(L"DisplayName", text) != ERROR_SUCCESS)
        return false;
    return true;
}
