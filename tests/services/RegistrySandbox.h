// Points this process's HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER at two
// fresh keys of its own (RegOverridePredefKey), so registry fall-backs can
// be tested with values present or missing without touching the prefix that
// other tests share. Everything is undone and deleted by the destructor.
#pragma once

#include <windows.h>

#include <string>

class RegistrySandbox {
public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    bool Ok() const { return ok_; }
    // Writes raw string data: bytes as given, with or without a terminator.
    static bool SetRaw(HKEY root, const WCHAR* subkey, const WCHAR* name, DWORD type,
                       const void* data, DWORD bytes);
    static bool SetString(HKEY root, const WCHAR* subkey, const WCHAR* name, const WCHAR* value);

private:
    std::wstring base_;
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
    bool ok_ = false;
};
