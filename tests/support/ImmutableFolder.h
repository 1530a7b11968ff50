// Makes a folder refuse new entries with ERROR_ACCESS_DENIED. Wine runs as
// root here, so file modes deny nothing; the immutable attribute of the
// host's file system does, and Wine can start the host's chattr for it.
// Only for tests running under Wine.
#pragma once

#include <windows.h>

#include <string>

class ImmutableFolder {
public:
    // path must be an existing, empty folder.
    explicit ImmutableFolder(const std::wstring& path);
    // Clears the attribute again, so the folder can be removed.
    ~ImmutableFolder();
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;

    // True once creating an entry in the folder is refused.
    bool Locked() const { return locked_; }
    // Why it could not be locked, for the test's message.
    const std::string& Problem() const { return problem_; }

private:
    bool SetImmutable(bool on);

    std::wstring path_;
    std::wstring unixPath_;
    bool locked_ = false;
    bool started_ = false;  // chattr +i was run: undo it whatever happened
    int probes_ = 0;
    std::string problem_;
};
