/*
 * Holds a disc read by exchanging small files with the disc's server in a control folder named by
 * the environment: Hold places a request called hold, Held looks for reached- plus the id, and
 * Release writes release- plus the id. The id ties these files to one request, and released_ is
 * false while a request is outstanding, which makes Hold refuse a second one.
 */
#include "HeldDisc.h"

#include <cstdlib>

#include "HostSide.h"
#include "MachineState.h"
#include "UiDriver.h"

namespace {
std::wstring Env(const wchar_t* name) {
    const wchar_t* v = _wgetenv(name);
    return v ? v : L"";
}
}  // namespace

HeldDisc::HeldDisc()
    : folder_(Env(L"ORVANE_HELD_DISC")), control_(Env(L"ORVANE_HELD_DISC_CONTROL")) {}

HeldDisc::~HeldDisc() {
    Release();
    DeleteFileW((control_ + L"\\hold").c_str());
}

bool HeldDisc::Available() {
    return !Env(L"ORVANE_HELD_DISC").empty() && !Env(L"ORVANE_HELD_DISC_CONTROL").empty();
}

bool HeldDisc::Hold(const std::wstring& path, unsigned offset) {
    if (control_.empty() || !released_) return false;
    // Ids go on across the test programs' runs of the same control folder.
    static int next = GetTickCount() % 100000;
    id_ = ++next;
    std::string unixPath = Utf8(path);
    for (char& c : unixPath)
        if (c == '\\') c = '/';
    // Offset 4096 in Data\a.bin with id 42 gives "42 4096 Data/a.bin" and a line feed.
    std::string line = std::to_string(id_) + " " + std::to_string(offset) + " " + unixPath + "\n";
    // Written whole, then put in place, so that the disc never reads half.
    const std::wstring part = control_ + L"\\hold.part";
    if (!WriteFileBytes(part, line)) return false;
    if (!MoveFileExW(part.c_str(), (control_ + L"\\hold").c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    // Changed only after the rename, so a failed request leaves Hold free to be called again.
    released_ = false;
    return true;
}

bool HeldDisc::Held() const {
    return !released_ &&
           GetFileAttributesW((control_ + L"\\reached-" + std::to_wstring(id_)).c_str()) !=
               INVALID_FILE_ATTRIBUTES;
}

bool HeldDisc::WaitUntilHeld(DWORD timeoutMs) {
    return ui::WaitUntil([&] { return Held(); }, timeoutMs);
}

void HeldDisc::Release() {
    if (released_ || control_.empty()) return;
    WriteFileBytes(control_ + L"\\release-" + std::to_wstring(id_), "");
    released_ = true;
}
