// What a setup leaves on the machine, captured so that two moments can be
// compared: a folder as relative path -> content hash, a registry tree as
// value path -> type and bytes.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// Relative path (backslashes, as found on disc) -> SHA-256 in hex of the
// file's bytes; folders appear as "<folder>". A missing root gives an empty
// map.
typedef std::map<std::wstring, std::string> FolderSnapshot;
FolderSnapshot SnapshotFolder(const std::wstring& root);
// SHA-256 of a file's bytes in hex, through the system's CryptoAPI; empty
// when the file cannot be read.
std::string HashFile(const std::wstring& path);

// The differences between two snapshots, one line each ("+ new", "- gone",
// "~ changed"): empty when they are equal.
std::vector<std::wstring> CompareSnapshots(const FolderSnapshot& before,
                                           const FolderSnapshot& after);

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
};

// Every value below root\path: "sub\key\\name" -> value; keys without
// values appear as "sub\key\\" with type REG_NONE. A missing key gives an
// empty map.
typedef std::map<std::wstring, RegValue> RegistrySnapshot;
RegistrySnapshot SnapshotRegistry(HKEY root, const std::wstring& path);

// One value; false when the key or value is missing.
bool ReadRegValue(HKEY root, const std::wstring& path, const std::wstring& name, RegValue* out);
// Convenience for the two types the setup writes most.
bool ReadRegString(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring* out,
                   DWORD* type = nullptr);
bool ReadRegDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD* out);

bool WriteRegString(HKEY root, const std::wstring& path, const std::wstring& name,
                    const std::wstring& value);
bool WriteRegDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD value);
// Removes a key with everything below it; true when it is gone.
bool DeleteRegTree(HKEY root, const std::wstring& path);

// Folder helpers for preparing the machine.
bool RemoveFolderTree(const std::wstring& path);
bool MakeFolderTree(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool ReadFileBytes(const std::wstring& path, std::string* bytes);
