#include "ImmutableFolder.h"

namespace {

typedef char*(CDECL* UnixFileNameFn)(const WCHAR*);

const WCHAR kChattr[] = L"Z:\\usr\\bin\\chattr";

// Wine does not give the exit code of a host program, so the effect is
// watched for instead: whether a probe folder can be made. Each probe has a
// name of its own, because chattr may strike between making one and
// removing it, which leaves it behind until the folder is unlocked.
std::wstring ProbeName(const std::wstring& dir, int n) {
    return dir + L"\\probe" + std::to_wstring(n);
}

}  // namespace

ImmutableFolder::ImmutableFolder(const std::wstring& path) : path_(path) {
    auto unixName = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) {
        problem_ = "not running under Wine";
        return;
    }
    char* u = unixName(path.c_str());
    if (!u) {
        problem_ = "no host path for the folder";
        return;
    }
    int n = MultiByteToWideChar(CP_UTF8, 0, u, -1, nullptr, 0);
    if (n > 0) {
        unixPath_.resize(size_t(n));
        MultiByteToWideChar(CP_UTF8, 0, u, -1, &unixPath_[0], n);
        unixPath_.resize(size_t(n - 1));
    }
    HeapFree(GetProcessHeap(), 0, u);
    if (GetFileAttributesW(kChattr) == INVALID_FILE_ATTRIBUTES) {
        problem_ = "the host has no /usr/bin/chattr";
        return;
    }
    if (!SetImmutable(true)) return;
    locked_ = true;
}

ImmutableFolder::~ImmutableFolder() {
    if (!started_) return;
    SetImmutable(false);
    for (int i = 0; i < probes_; ++i) RemoveDirectoryW(ProbeName(path_, i).c_str());
}

bool ImmutableFolder::SetImmutable(bool on) {
    std::wstring cmd = std::wstring(L"chattr ") + (on ? L"+i" : L"-i") + L" \"" + unixPath_ + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(kChattr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        problem_ = "could not start chattr";
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    started_ = true;
    for (int i = 0; i < 100; ++i) {
        std::wstring probe = ProbeName(path_, probes_++);
        DWORD res = 0;
        if (CreateDirectoryW(probe.c_str(), nullptr))
            RemoveDirectoryW(probe.c_str());
        else
            res = GetLastError();
        if (on ? res == ERROR_ACCESS_DENIED : res == 0) return true;
        Sleep(50);
    }
    problem_ = on ? "the folder did not become immutable (file system without the attribute?)"
                  : "the folder stayed immutable";
    return false;
}
