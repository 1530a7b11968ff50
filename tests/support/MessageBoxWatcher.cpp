#include "MessageBoxWatcher.h"

#include <chrono>
#include <cwchar>

namespace {

// How often the desktop is scanned, and how long an answered box may stay
// open before the press is sent again (a box still initialising can drop it).
constexpr DWORD kPollMs = 20;
constexpr DWORD kRepressMs = 1000;

// Message boxes give their text control this id on Windows and on Wine.
constexpr int kMessageTextId = 0xFFFF;


std::wstring WindowText(HWND hwnd) {
    int len = GetWindowTextLengthW(hwnd);
    if (len <= 0) return std::wstring();
    std::wstring s(size_t(len) + 1, L'\0');
    int got = GetWindowTextW(hwnd, &s[0], len + 1);
    s.resize(got > 0 ? size_t(got) : 0);
    return s;
}

bool HasClass(HWND hwnd, const WCHAR* name) {
    WCHAR cls[64];
    return GetClassNameW(hwnd, cls, 64) > 0 && _wcsicmp(cls, name) == 0;
}

struct Scan {
    DWORD pid;
    std::vector<HWND> boxes;
};

struct BoxParts {
    int buttons = 0;
    bool messageText = false;
};

BOOL CALLBACK CountParts(HWND child, LPARAM param) {
    BoxParts* parts = reinterpret_cast<BoxParts*>(param);
    if (HasClass(child, L"Button") && IsWindowVisible(child)) parts->buttons += 1;
    if (HasClass(child, L"Static") && GetDlgCtrlID(child) == kMessageTextId)
        parts->messageText = true;
    return TRUE;
}

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    Scan* scan = reinterpret_cast<Scan*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != scan->pid || !HasClass(hwnd, L"#32770") || !IsWindowVisible(hwnd)) return TRUE;
    // Only once its buttons exist is the box ready to be read and answered.
    // The text control tells a message box from the process's other dialogs
    // (a wizard is a dialog with buttons too).
    BoxParts parts;
    EnumChildWindows(hwnd, CountParts, reinterpret_cast<LPARAM>(&parts));
    if (parts.buttons > 0 && parts.messageText) scan->boxes.push_back(hwnd);
    return TRUE;
}

BOOL CALLBACK ReadChild(HWND child, LPARAM param) {
    SeenBox* box = reinterpret_cast<SeenBox*>(param);
    if (HasClass(child, L"Button")) {
        if (IsWindowVisible(child))
            box->buttons.push_back({GetDlgCtrlID(child), WindowText(child)});
        if ((GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            box->defaultButton = GetDlgCtrlID(child);
    } else if (HasClass(child, L"Static")) {
        // The icon is a static control too; the text control has its own id,
        // and otherwise the first static with text is taken.
        std::wstring text = WindowText(child);
        if (GetDlgCtrlID(child) == kMessageTextId || (box->text.empty() && !text.empty()))
            box->text = text;
    }
    return TRUE;
}

}  // namespace

bool SeenBox::HasButton(int id) const {
    for (const SeenButton& b : buttons)
        if (b.id == id) return true;
    return false;
}

SeenBox ReadMessageBox(HWND box) {
    SeenBox seen;
    seen.caption = WindowText(box);
    seen.owner = GetWindow(box, GW_OWNER);
    WCHAR ownerClass[64] = {};
    if (seen.owner) GetClassNameW(seen.owner, ownerClass, 64);
    seen.ownerClass = ownerClass;
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&seen));
    return seen;
}

MessageBoxWatcher::MessageBoxWatcher(DWORD pid) : pid_(pid) {
    thread_ = std::thread([this] { Run(); });
}

MessageBoxWatcher::~MessageBoxWatcher() {
    Stop();
}

void MessageBoxWatcher::Expect(int buttonId) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(buttonId);
}

void MessageBoxWatcher::SetFallback(int buttonId) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = buttonId;
}

bool MessageBoxWatcher::WaitForBoxes(size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return seen_.size() >= count; });
}

std::vector<SeenBox> MessageBoxWatcher::Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void MessageBoxWatcher::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MessageBoxWatcher::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return stop_; }))
                return;
        }
        Poll();
    }
}

void MessageBoxWatcher::Poll() {
    Scan scan{pid_, {}};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&scan));

    std::vector<HWND> fresh;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Forget answered boxes that have gone.
        for (size_t i = 0; i < pending_.size();) {
            if (!IsWindow(pending_[i].box))
                pending_.erase(pending_.begin() + long(i));
            else
                ++i;
        }
        for (HWND box : scan.boxes) {
            bool known = false;
            for (Pending& p : pending_) {
                if (p.box != box) continue;
                known = true;
                if (GetTickCount() - p.pressedAt >= kRepressMs) {
                    p.pressedAt = GetTickCount();
                    Answer(box, p.answer);
                }
            }
            if (!known) fresh.push_back(box);
        }
    }

    for (HWND box : fresh) {
        // Read without the lock: reading sends messages to the box's thread,
        // which may be a test thread about to call into this watcher.
        SeenBox seen = ReadMessageBox(box);
        std::lock_guard<std::mutex> lock(mutex_);
        int answer = fallback_;
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        } else if (!seen.HasButton(answer) && seen.buttons.size() == 1) {
            answer = seen.buttons[0].id;
        }
        seen.pressed = answer;
        seen_.push_back(seen);
        pending_.push_back({box, GetTickCount(), answer});
        Answer(box, answer);
        changed_.notify_all();
    }
}

void MessageBoxWatcher::Answer(HWND box, int id) {
    // Posted, not sent: the box's thread may be the one waiting on us.
    HWND button = GetDlgItem(box, id);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}
