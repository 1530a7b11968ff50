// Thin owners of Win32 handles. They keep the Win32 vocabulary: each call
// returns the raw code of the API it wraps, and the handle is closed on every
// path out of the scope that holds it. None of them can be copied.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cwchar>

namespace win {

// A registry key. The predefined roots (HKEY_LOCAL_MACHINE...) are never
// held by it; only keys it opened or created.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // On failure the key held before is already closed and none is held.
    LONG Open(HKEY parent, const WCHAR* name, REGSAM access = KEY_READ) {
        Close();
        return RegOpenKeyExW(parent, name, 0, access, &key_);
    }
    LONG Create(HKEY parent, const WCHAR* name, REGSAM access = KEY_ALL_ACCESS) {
        Close();
        return RegCreateKeyExW(parent, name, 0, nullptr, 0, access, nullptr, &key_, nullptr);
    }
    LONG Close() {
        LONG res = ERROR_SUCCESS;
        if (key_) {
            res = RegCloseKey(key_);
            key_ = nullptr;
        }
        return res;
    }
    // Gives up ownership without closing.
    HKEY Detach() {
        HKEY k = key_;
        key_ = nullptr;
        return k;
    }
    HKEY Get() const { return key_; }
    operator HKEY() const { return key_; }
    bool IsOpen() const { return key_ != nullptr; }
    // For APIs that open a key into an out parameter (RegOpenKeyW...).
    HKEY* Receive() {
        Close();
        return &key_;
    }

    // A string value (REG_SZ or REG_EXPAND_SZ, not expanded) into a buffer
    // of capacity characters, always NUL-terminated inside the buffer, also
    // when the stored data is not. A value that does not fit with its
    // terminator is not read (ERROR_MORE_DATA), another type gives
    // ERROR_INVALID_DATATYPE. Unless the result is ERROR_SUCCESS, the buffer
    // holds an empty text.
    LONG QueryString(const WCHAR* name, WCHAR* buffer, DWORD capacity) const {
        if (capacity == 0) return ERROR_INSUFFICIENT_BUFFER;
        buffer[0] = 0;
        DWORD type = 0, bytes = capacity * sizeof(WCHAR);
        LONG res =
            RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        if (res == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
            res = ERROR_INVALID_DATATYPE;
        // Stored strings need not end with a NUL, nor have an even size.
        DWORD chars = bytes / sizeof(WCHAR);
        if (res == ERROR_SUCCESS && (chars == 0 || buffer[chars - 1] != 0)) {
            if (chars < capacity)
                buffer[chars] = 0;
            else
                res = ERROR_MORE_DATA;  // no room left for the terminator
        }
        if (res != ERROR_SUCCESS) buffer[0] = 0;
        return res;
    }
    // A REG_DWORD of exactly four bytes; any other type or size gives
    // ERROR_INVALID_DATATYPE. Unless the result is ERROR_SUCCESS, *value is
    // not changed.
    LONG QueryDword(const WCHAR* name, DWORD* value) const {
        DWORD read = 0, type = 0, bytes = sizeof read;
        LONG res =
            RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &bytes);
        if (res == ERROR_SUCCESS && (type != REG_DWORD || bytes != sizeof read))
            res = ERROR_INVALID_DATATYPE;
        if (res == ERROR_SUCCESS) *value = read;
        return res;
    }
    // A REG_SZ with its terminating NUL counted in its size.
    LONG SetString(const WCHAR* name, const WCHAR* value) const {
        DWORD bytes = DWORD((wcslen(value) + 1) * sizeof(WCHAR));
        return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    }
    LONG SetDword(const WCHAR* name, DWORD value) const {
        return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof value);
    }
    // A value of any type as it is stored, for a copy that is put back
    // later: with data null, bytes receives the size it needs.
    LONG QueryRaw(const WCHAR* name, DWORD* type, BYTE* data, DWORD* bytes) const {
        return RegQueryValueExW(key_, name, nullptr, type, data, bytes);
    }
    LONG SetRaw(const WCHAR* name, DWORD type, const BYTE* data, DWORD bytes) const {
        return RegSetValueExW(key_, name, 0, type, data, bytes);
    }
    LONG DeleteValue(const WCHAR* name) const { return RegDeleteValueW(key_, name); }

private:
    HKEY key_ = nullptr;
};

// A kernel handle closed with CloseHandle: file, process, thread, event,
// mutex. Both null and INVALID_HANDLE_VALUE count as "none", because
// CreateFileW reports failure with the second and most others with the first.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void Attach(HANDLE h) {
        Close();
        h_ = h;
    }
    HANDLE Detach() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    bool Close() {
        bool ok = true;
        if (IsValid()) ok = CloseHandle(h_) != FALSE;
        h_ = nullptr;
        return ok;
    }
    HANDLE Get() const { return h_; }
    operator HANDLE() const { return h_; }
    bool IsValid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = nullptr;
};

// A FindFirstFileW search; closed with FindClose, never CloseHandle.
class FindHandle {
public:
    FindHandle() = default;
    ~FindHandle() { Close(); }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    // True when something matched; data then holds the first match.
    bool FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
        Close();
        h_ = FindFirstFileW(pattern, data);
        return IsValid();
    }
    bool FindNext(WIN32_FIND_DATAW* data) { return IsValid() && FindNextFileW(h_, data) != FALSE; }
    bool Close() {
        bool ok = true;
        if (IsValid()) ok = FindClose(h_) != FALSE;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }
    bool IsValid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A module from LoadLibrary*, freed with FreeLibrary unless detached.
class Module {
public:
    Module() = default;
    ~Module() { Free(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void Attach(HMODULE m) {
        Free();
        module_ = m;
    }
    HMODULE Detach() {
        HMODULE m = module_;
        module_ = nullptr;
        return m;
    }
    void Free() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    HMODULE Get() const { return module_; }
    operator HMODULE() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

// COM for the calling thread. Uninitialises only when the initialisation
// succeeded (S_FALSE included: that call must be balanced too).
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED)
        : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComInit() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

// A COM interface pointer, released when the holder goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Release(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    void Release() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // For APIs that return the interface through an out parameter.
    T** Receive() {
        Release();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace win
