/*
 * Runs one child process per object, from a quoted command line to its exit code, and kills it
 * when it outlasts its wait or its holder. Start stores the process handle that Wait and the
 * destructor work on; without one, Wait fails and the destructor does nothing.
 */
#include "ChildProcess.h"

#include <vector>

ChildProcess::~ChildProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        // TerminateProcess does not wait for the end, so up to five seconds are given for it.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool ChildProcess::Start(const std::wstring& exe, const std::wstring& args) {
    // The handle stays set after Wait, so an object starts one child at most.
    if (process_) return false;
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!args.empty()) cmd += L" " + args;
    std::vector<WCHAR> line(cmd.begin(), cmd.end());
    line.push_back(0);

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // The program is named in full, so no search path is involved.
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    return true;
}

bool ChildProcess::Wait(DWORD timeoutMs, DWORD* exitCode) {
    if (!process_) return false;
    if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
        return false;
    }
    // The caller's exitCode is written only on success.
    DWORD code = 0;
    if (!GetExitCodeProcess(process_, &code)) return false;
    if (exitCode) *exitCode = code;
    return true;
}

bool RunChildProcess(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs,
                     DWORD* exitCode) {
    ChildProcess child;
    return child.Start(exe, args) && child.Wait(timeoutMs, exitCode);
}

std::wstring TestProgramFolder() {
    WCHAR path[MAX_PATH];
    DWORD len = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut short.
    if (len == 0 || len >= MAX_PATH) return std::wstring();
    std::wstring s(path, len);
    size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : s.substr(0, slash + 1);
}
