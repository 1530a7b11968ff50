#include "RegistrySandbox.h"
#include "services/Registry.h"

#include <cwchar>

RegistrySandbox::RegistrySandbox() {
    base_ = L"Software\\OrvaneTests\\Sandbox" + std::to_wstring(GetCurrentProcessId());
    DeleteRegistryTree(HKEY_CURRENT_USER, base_.c_str());
    std::wstring m = base_ + L"\\machine", u = base_ + L"\\user";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &machine_, nullptr) != ERROR_SUCCESS)
        return;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &user_, nullptr) != ERROR_SUCCESS)
        return;
    ok_ = RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_) == ERROR_SUCCESS &&
          RegOverridePredefKey(HKEY_CURRENT_USER, user_) == ERROR_SUCCESS;
}

RegistrySandbox::~RegistrySandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (machine_) RegCloseKey(machine_);
    if (user_) RegCloseKey(user_);
    DeleteRegistryTree(HKEY_CURRENT_USER, base_.c_str());
}

bool RegistrySandbox::SetRaw(HKEY root, const WCHAR* subkey, const WCHAR* name, DWORD type,
                             const void* data, DWORD bytes) {
    HKEY key;
    if (RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG res = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes);
    RegCloseKey(key);
    return res == ERROR_SUCCESS;
}

bool RegistrySandbox::SetString(HKEY root, const WCHAR* subkey, const WCHAR* name,
                                const WCHAR* value) {
    return SetRaw(root, subkey, name, REG_SZ, value, DWORD((wcslen(value) + 1) * sizeof(WCHAR)));
}
