// The sample disc served by held-disc.py (run-with-fixtures.sh --held-disc):
// the test names a disc file and an offset, and the setup's first read that
// reaches it waits until the test lets it go. The copy then stands at that
// point however fast the machine is.
#pragma once

#include <windows.h>

#include <string>

class HeldDisc {
public:
    // Without the served disc (the test program run on its own) the
    // folder is empty and every call fails.
    HeldDisc();
    // Lets go of a read still held, so that no setup waits for ever.
    ~HeldDisc();
    HeldDisc(const HeldDisc&) = delete;
    HeldDisc& operator=(const HeldDisc&) = delete;

    static bool Available();
    // The disc's root, for the setup's current folder.
    std::wstring Folder() const { return folder_; }

    // Holds the first read of path (relative to the disc, with "\") that
    // reaches offset. One hold at a time.
    bool Hold(const std::wstring& path, unsigned offset);
    // True once the setup's read waits at the hold.
    bool WaitUntilHeld(DWORD timeoutMs);
    bool Held() const;
    // Lets the held read go on.
    void Release();

private:
    std::wstring folder_, control_;
    int id_ = 0;
    bool released_ = true;
};
