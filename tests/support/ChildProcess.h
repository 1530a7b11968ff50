// Starts a child program for a test and collects its exit code. A child
// still running when the holder goes is ended, so no test leaves one behind.
#pragma once

#include <windows.h>

#include <string>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // exe is a full path; args is appended to its quoted name as given.
    bool Start(const std::wstring& exe, const std::wstring& args);
    DWORD Pid() const { return pid_; }
    // Waits for the end; false (and the child ended) on timeout.
    bool Wait(DWORD timeoutMs, DWORD* exitCode);

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// Start, wait, exit code: false when it did not start or did not end in time.
bool RunChildProcess(const std::wstring& exe, const std::wstring& args, DWORD timeoutMs,
                     DWORD* exitCode);

// The folder of the running test program, with a trailing backslash: helper
// programs are built next to the tests.
std::wstring TestProgramFolder();
