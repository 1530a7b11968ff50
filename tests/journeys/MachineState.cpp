/*
 * Reads, writes and deletes folders, files and registry keys for the tests, and turns whole trees
 * into sorted maps that can be compared. A folder snapshot walks the tree and hashes its files; a
 * registry snapshot walks the keys and keeps type and raw bytes. Taken before and after a run, two
 * such maps show what changed. Failures come back as false, an empty string or an empty map, and
 * no state is kept between calls apart from the hash's read buffer.
 */
#include "MachineState.h"

#include <wincrypt.h>

#include <cstdio>

namespace {

// Adds the content of root\rel to the map and calls itself for subfolders. Paths are kept relative
// to root, so snapshots of different roots can be compared. A folder that cannot be listed adds
// nothing below its own entry.
void WalkFolder(const std::wstring& root, const std::wstring& rel, FolderSnapshot* out) {
    WIN32_FIND_DATAW fd;
    std::wstring pattern = root + (rel.empty() ? L"" : L"\\" + rel) + L"\\*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring sub = rel.empty() ? name : rel + L"\\" + name;
        // The folder gets an entry of its own before its content is walked, so an empty folder
        // that appears or vanishes is also seen as a difference.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*out)[sub] = "<folder>";
            WalkFolder(root, sub, out);
        } else {
            // A file that cannot be hashed still gets an entry, so a comparison does not report it
            // as gone.
            std::string hash = HashFile(root + L"\\" + sub);
            (*out)[sub] = hash.empty() ? "<unreadable>" : hash;
        }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
}

// Two digits a byte, high half first: 0xA5 gives "a5".
std::wstring Hex(const BYTE* p, size_t n) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Records the key's values first, then descends into its subkeys. The map key is the path, a
// backslash and the value name, so Version in the top key becomes "\Version", and the default
// value of DefaultIcon, whose name is empty, becomes "DefaultIcon\".
void WalkKey(HKEY key, const std::wstring& rel, RegistrySnapshot* out) {
    DWORD values = 0, subkeys = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // Without this entry a key that holds no values would leave no trace. It cannot collide with a
    // default value, which ends in the same backslash, because it is written only when the key has
    // no value at all.
    if (values == 0) (*out)[rel + L"\\"] = RegValue();
    for (DWORD i = 0;; ++i) {
        // A value name can have 16383 characters, plus the terminator.
        WCHAR name[16384];
        DWORD nameLen = 16384, type = 0, size = 0;
        LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) break;
        RegValue v;
        v.type = type;
        v.data.resize(size);
        // The first call replaced nameLen with the length of the name it found, without the
        // terminator. Left like that, the second call would find the buffer too small and fail.
        nameLen = 16384;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, size ? v.data.data() : nullptr,
                          &size) != ERROR_SUCCESS)
            break;
        // The second call reports the bytes it really delivered, so the vector is cut to that
        // size.
        v.data.resize(size);
        (*out)[rel + L"\\" + name] = v;
    }
    for (DWORD i = 0;; ++i) {
        // Key names are limited to 255 characters, plus the terminator.
        WCHAR name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY sub;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        WalkKey(sub, rel.empty() ? name : rel + L"\\" + name, out);
        RegCloseKey(sub);
    }
}

}  // namespace

// Sharing for reading and writing lets a file be hashed while another program has it open for
// writing, provided that program shares it for reading. An empty file still gives the hash of zero
// bytes, so an empty result stands for failure.
std::string HashFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string result;
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which plain hashing does not need. The
    // AES provider type is named because the older base provider has no SHA-256.
    if (CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(prov, CALG_SHA_256, 0, 0, &hash)) {
        // The 64 KB buffer is static to keep it off the stack, so calls share it and must not run
        // on two threads at once.
        static BYTE buf[1 << 16];
        DWORD got = 0;
        bool ok = true;
        while (ok && ReadFile(file, buf, sizeof(buf), &got, nullptr) && got > 0)
            ok = CryptHashData(hash, buf, got, 0) != FALSE;
        BYTE digest[32];
        DWORD len = sizeof(digest);
        if (ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &len, 0)) {
            std::wstring hex = Hex(digest, len);
            // Hex digits are plain ASCII, so narrowing them loses nothing: 32 bytes become 64
            // characters.
            result.assign(hex.begin(), hex.end());
        }
    }
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    CloseHandle(file);
    return result;
}

FolderSnapshot SnapshotFolder(const std::wstring& root) {
    FolderSnapshot out;
    WalkFolder(root, L"", &out);
    return out;
}

// The first pass finds what is gone or changed, the second what is new, each in path order. A file
// replaced by a folder of the same name counts as changed, because the hash gives way to the
// folder marker.
std::vector<std::wstring> CompareSnapshots(const FolderSnapshot& before,
                                           const FolderSnapshot& after) {
    std::vector<std::wstring> diff;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        if (a == after.end())
            diff.push_back(L"- " + b.first);
        else if (a->second != b.second)
            diff.push_back(L"~ " + b.first);
    }
    for (const auto& a : after)
        if (!before.count(a.first)) diff.push_back(L"+ " + a.first);
    return diff;
}

RegistrySnapshot SnapshotRegistry(HKEY root, const std::wstring& path) {
    RegistrySnapshot out;
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    WalkKey(key, L"", &out);
    RegCloseKey(key);
    return out;
}

// Asks for the size first and then for the data. An empty name reads the key's default value.
bool ReadRegValue(HKEY root, const std::wstring& path, const std::wstring& name, RegValue* out) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        out->type = type;
        out->data.resize(size);
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, size ? out->data.data() : nullptr,
                              &size);
        out->data.resize(size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool ReadRegString(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring* out,
                   DWORD* type) {
    RegValue v;
    if (!ReadRegValue(root, path, name, &v)) return false;
    // The type is handed out before it is judged, so a caller can report what was found even when
    // the value is not a string.
    if (type) *type = v.type;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
    // The size is in bytes and may or may not include a terminator. "1.2" stored with one has 8
    // bytes, gives 4 characters and keeps 3 once the trailing zeros are removed.
    out->assign(reinterpret_cast<const wchar_t*>(v.data.data()), v.data.size() / sizeof(wchar_t));
    while (!out->empty() && out->back() == 0) out->pop_back();
    return true;
}

bool ReadRegDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD* out) {
    RegValue v;
    if (!ReadRegValue(root, path, name, &v) || v.type != REG_DWORD || v.data.size() != 4)
        return false;
    memcpy(out, v.data.data(), 4);
    return true;
}

bool WriteRegString(HKEY root, const std::wstring& path, const std::wstring& name,
                    const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The byte count includes the terminator: "EMBER_INTL" is written as (10 + 1) * 2 = 22 bytes.
    LONG rc =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

bool WriteRegDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// RegDeleteKeyW refuses a key that has subkeys, so the children go first. A key that does not
// exist counts as removed.
bool DeleteRegTree(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return true;
    for (;;) {
        WCHAR name[256];
        DWORD len = 256;
        // Index 0 is asked for each time because every deletion moves the remaining subkeys up. A
        // child that cannot be deleted must end the loop, or it would be found again forever.
        if (RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (!DeleteRegTree(key, name)) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS;
}

// Results of the single deletions are not collected: whatever stays behind keeps its parent folder
// from being removed, and the last line notices that. A path that never existed gives true.
bool RemoveFolderTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring sub = path + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(sub);
            } else {
                // DeleteFileW refuses read-only files, such as those copied from a disc, so the
                // attributes are reset first.
                SetFileAttributesW(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(sub.c_str());
            }
        } while (FindNextFileW(find, &fd));
        // The search handle has to be closed before the folder is removed, since an open one keeps
        // the folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool MakeFolderTree(const std::wstring& path) {
    // Starts behind the drive root and creates each prefix in turn: "C:\A\B" gives "C:\A" at 4 and
    // the whole path at 6. Folders that already exist make CreateDirectoryW fail harmlessly; the
    // attribute check at the end decides and also rejects a file of that name.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may reach the disc only then.
    return fclose(f) == 0 && ok;
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    bytes->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes->append(buf, n);
    fclose(f);
    return true;
}
