#include <windows.h>

#include <cstring>
#include <new>

#include "services/Registry.h"
#include "services/Win32Handles.h"

namespace {

// RegEnumKeyW names are at most this long, terminator included.
constexpr DWORD kKeyNameChars = MAX_PATH;

// The names of one level's subkeys, kept until the enumeration is over.
// Packed one after another, each with its terminator; grows without limit
// because a key may have any number of subkeys.
class NameList {
public:
    ~NameList() { delete[] data_; }
    bool Add(const WCHAR* name) {
        size_t len = wcslen(name) + 1;
        if (used_ + len > size_) {
            size_t newSize = size_ ? size_ * 2 : 16 * kKeyNameChars;
            while (newSize < used_ + len) newSize *= 2;
            WCHAR* bigger = new (std::nothrow) WCHAR[newSize];
            if (!bigger) return false;
            if (used_) memcpy(bigger, data_, used_ * sizeof(WCHAR));
            delete[] data_;
            data_ = bigger;
            size_ = newSize;
        }
        memcpy(data_ + used_, name, len * sizeof(WCHAR));
        used_ += len;
        return true;
    }
    // Calls fn for each name in the order added.
    template <class Fn>
    void ForEach(Fn fn) const {
        for (size_t at = 0; at < used_; at += wcslen(data_ + at) + 1) fn(data_ + at);
    }

private:
    WCHAR* data_ = nullptr;
    size_t used_ = 0;
    size_t size_ = 0;
};

// Deletes everything below parent\name, leaving the key itself.
void DeleteSubkeys(HKEY parent, const WCHAR* name) {
    win::RegKey key;
    if (RegOpenKeyW(parent, name, key.Receive()) != ERROR_SUCCESS) return;

    // Deleting while enumerating would shift the indexes, so the names are
    // collected first and deleted after the enumeration.
    NameList names;
    WCHAR sub[kKeyNameChars];
    for (DWORD index = 0;; ++index) {
        LONG res = RegEnumKeyW(key, index, sub, kKeyNameChars);
        if (res == ERROR_NO_MORE_ITEMS) break;
        if (res != ERROR_SUCCESS) break;  // any other error would repeat at every index
        DeleteSubkeys(key, sub);
        // Out of memory: the key stays, which a tree deletion may leave.
        names.Add(sub);
    }
    names.ForEach([&](const WCHAR* n) { RegDeleteKeyW(key, n); });
}

}  // namespace

void DeleteRegistryTree(HKEY root, const WCHAR* name) {
    DeleteSubkeys(root, name);
    RegDeleteKeyW(root, name);
}
