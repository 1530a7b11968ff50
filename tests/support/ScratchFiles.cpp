/*
 * Makes and removes scratch folders and reads and writes whole files through Win32 calls.
 * MakeScratchFolder runs RemoveTree first, so a name used again in the same process does not
 * inherit old files. The folder functions ignore failures, while the file functions report them
 * through their results.
 */
#include "ScratchFiles.h"

#include <windows.h>

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same folder or climb to its
            // parent.
            if (name == L"." || name == L"..") continue;
            std::wstring full = path + L"\\" + name;
            // DeleteFileW refuses read-only files. The folder test below uses the attributes found
            // earlier, so this reset does not disturb it.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileW(full.c_str());
        } while (FindNextFileW(find, &data));
        // The search handle is closed first because it can keep the folder from being removed.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

std::wstring MakeScratchFolder(const std::wstring& name) {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs that run at once in one prefix
    // (and so one temporary folder) out of each other's scratch folders.
    std::wstring path =
        std::wstring(temp) + L"orvane-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    RemoveTree(path);
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure.
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(file, &bytes[0], DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    // A failed read leaves got at 0 and gives an empty string, not the marker.
    bytes.resize(got);
    return bytes;
}
