// The setup's way of reaching shell32, COM and the common controls, alone:
// the same search restriction and the same stand-ins for the imports
// (src/core/SystemImports.cpp). Started beside planted libraries, it makes
// shell32, ole32 and comctl32 load with everything they import; exit code 0
// when each call worked (100 and more: not the common controls of version 6).
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <cwchar>

#include "services/SystemLibrary.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    int failures = 0;
    // The common controls still come from the side-by-side store, in the
    // version 6 that the manifest asks for.
    InitCommonControls();
    WCHAR controls[MAX_PATH] = L"";
    HMODULE module = GetModuleHandleW(L"comctl32.dll");
    if (!module || !GetModuleFileNameW(module, controls, MAX_PATH)) failures += 100;
    CharLowerW(controls);
    if (!wcsstr(controls, L"\\winsxs\\x86_microsoft.windows.common-controls_") ||
        !wcsstr(controls, L"_6.0."))
        failures += 100;
    if (FAILED(CoInitialize(nullptr))) ++failures;
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc)
        malloc->Release();
    else
        ++failures;
    PIDLIST_ABSOLUTE list = nullptr;
    WCHAR path[MAX_PATH];
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, &list)) && list &&
        SHGetPathFromIDListW(list, path))
        CoTaskMemFree(list);
    else
        ++failures;
    BSTR text = SysAllocString(L"probe");
    if (!text) ++failures;
    SysFreeString(text);
    if (!LoadSystemLibrary(L"riched20.dll")) ++failures;
    CoUninitialize();
    return failures;
}
