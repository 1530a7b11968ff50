// The setup's calls into shell32, ole32, oleaut32 and comctl32, loaded from
// the system folder (comctl32 from the side-by-side store) at first use
// instead of imported. Imported, these libraries load
// before WinMain has restricted the DLL search, and the libraries that they
// import in turn (shcore and shlwapi under shell32, combase and rpcrt4 under
// ole32, uxtheme under comctl32) are searched in the program's folder first
// wherever they are not KnownDLLs: a planted copy there would run. The
// static imports keep to kernel32, user32, gdi32, advapi32 and msvcrt, whose
// own imports Windows takes from the system folder.
//
// Each definition below stands in for the import-table slot that the
// headers' dllimport declarations call through (__imp__Name@bytes), so the
// callers are unchanged; the linker then takes no import library member for
// these names.
#include <windows.h>

#include <commctrl.h>
#include <oaidl.h>
#include <objbase.h>
#include <shlobj.h>

#include "services/SystemLibrary.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

enum SystemDll { kShell32, kOle32, kOleAut32, kComCtl32, kSystemDllCount };
const WCHAR* const kDllNames[kSystemDllCount] = {L"shell32.dll", L"ole32.dll", L"oleaut32.dll",
                                                 L"comctl32.dll"};

HMODULE LoadDll(SystemDll dll) {
    // The common controls of version 6 come from the side-by-side store that
    // the manifest names, found through the activation context by the bare
    // name before any folder is searched; the path that LoadSystemLibrary
    // falls back to would give the system folder's version 5.
    if (dll == kComCtl32) {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel && GetProcAddress(kernel, "AddDllDirectory"))
            return LoadLibraryExW(kDllNames[dll], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return LoadLibraryW(kDllNames[dll]);
    }
    return LoadSystemLibrary(kDllNames[dll]);
}

// The address of a function of a system library, or null when the library
// or the function is missing. Loaded once; a race only loads it twice.
void* Resolve(SystemDll dll, const char* name) {
    static HMODULE modules[kSystemDllCount];
    HMODULE m = modules[dll];
    if (!m) {
        m = LoadDll(dll);
        if (!m) return nullptr;
        modules[dll] = m;
    }
    return reinterpret_cast<void*>(GetProcAddress(m, name));
}

}  // namespace

// One function: the forwarder, and the import slot that points at it.
#define ORVANE_SYSTEM_IMPORT(dll, ret, failed, name, bytes, params, args)          \
    extern "C" ret WINAPI Orvane##name params {                                    \
        typedef ret(WINAPI * Fn) params;                                           \
        static Fn fn;                                                              \
        if (!fn) fn = reinterpret_cast<Fn>(Resolve(dll, #name));                   \
        if (!fn) return failed;                                                    \
        return fn args;                                                            \
    }                                                                              \
    extern "C" __attribute__((used)) void* orvaneImport##name __asm__(             \
        "__imp__" #name "@" #bytes) = reinterpret_cast<void*>(&Orvane##name);

#define ORVANE_VOID_SYSTEM_IMPORT(dll, name, bytes, params, args)                  \
    extern "C" void WINAPI Orvane##name params {                                   \
        typedef void(WINAPI * Fn) params;                                          \
        static Fn fn;                                                              \
        if (!fn) fn = reinterpret_cast<Fn>(Resolve(dll, #name));                   \
        if (fn) fn args;                                                           \
    }                                                                              \
    extern "C" __attribute__((used)) void* orvaneImport##name __asm__(             \
        "__imp__" #name "@" #bytes) = reinterpret_cast<void*>(&Orvane##name);

ORVANE_SYSTEM_IMPORT(kShell32, PIDLIST_ABSOLUTE, nullptr, SHBrowseForFolderW, 4,
                     (LPBROWSEINFOW bi), (bi))
ORVANE_SYSTEM_IMPORT(kShell32, HRESULT, E_FAIL, SHGetMalloc, 4, (IMalloc * *malloc), (malloc))
ORVANE_SYSTEM_IMPORT(kShell32, BOOL, FALSE, SHGetPathFromIDListW, 8,
                     (PCIDLIST_ABSOLUTE list, LPWSTR path), (list, path))
ORVANE_SYSTEM_IMPORT(kShell32, HRESULT, E_FAIL, SHGetSpecialFolderLocation, 12,
                     (HWND owner, int folder, PIDLIST_ABSOLUTE* list), (owner, folder, list))
// ShellExecute reports failure as a value of 32 or less.
ORVANE_SYSTEM_IMPORT(kShell32, HINSTANCE, reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND),
                     ShellExecuteW, 24,
                     (HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                      LPCWSTR directory, INT show),
                     (owner, verb, file, parameters, directory, show))

ORVANE_SYSTEM_IMPORT(kOle32, HRESULT, E_FAIL, CoCreateInstance, 20,
                     (REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out),
                     (clsid, outer, context, iid, out))
ORVANE_SYSTEM_IMPORT(kOle32, HRESULT, E_FAIL, CoInitialize, 4, (LPVOID reserved), (reserved))
ORVANE_SYSTEM_IMPORT(kOle32, HRESULT, E_FAIL, CoInitializeSecurity, 36,
                     (PSECURITY_DESCRIPTOR sd, LONG count, SOLE_AUTHENTICATION_SERVICE* services,
                      void* reserved1, DWORD authentication, DWORD impersonation,
                      void* list, DWORD capabilities, void* reserved3),
                     (sd, count, services, reserved1, authentication, impersonation, list,
                      capabilities, reserved3))
ORVANE_SYSTEM_IMPORT(kOle32, HRESULT, E_FAIL, CoSetProxyBlanket, 32,
                     (IUnknown * proxy, DWORD authentication, DWORD authorization,
                      OLECHAR* principal, DWORD level, DWORD impersonation, RPC_AUTH_IDENTITY_HANDLE info,
                      DWORD capabilities),
                     (proxy, authentication, authorization, principal, level, impersonation, info,
                      capabilities))
ORVANE_VOID_SYSTEM_IMPORT(kOle32, CoTaskMemFree, 4, (LPVOID block), (block))
ORVANE_VOID_SYSTEM_IMPORT(kOle32, CoUninitialize, 0, (), ())

ORVANE_SYSTEM_IMPORT(kOleAut32, BSTR, nullptr, SysAllocString, 4, (const OLECHAR* text), (text))
ORVANE_SYSTEM_IMPORT(kOleAut32, BSTR, nullptr, SysAllocStringLen, 8,
                     (const OLECHAR* text, UINT length), (text, length))
ORVANE_VOID_SYSTEM_IMPORT(kOleAut32, SysFreeString, 4, (BSTR text), (text))
ORVANE_SYSTEM_IMPORT(kOleAut32, HRESULT, E_FAIL, VariantClear, 4, (VARIANTARG * v), (v))
ORVANE_VOID_SYSTEM_IMPORT(kOleAut32, VariantInit, 4, (VARIANTARG * v), (v))

ORVANE_VOID_SYSTEM_IMPORT(kComCtl32, InitCommonControls, 0, (), ())
