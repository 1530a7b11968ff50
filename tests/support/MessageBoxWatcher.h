// Answers the message boxes of one process the way a user would, from a
// thread of its own: finds each box (class "#32770") of that process,
// records its caption, text and buttons, and presses the button asked for.
//
//   MessageBoxWatcher w(GetCurrentProcessId());
//   w.Expect(IDYES);                 // answer for the next box
//   int r = MessageBoxW(nullptr, L"Go on?", L"Setup", MB_YESNO);
//   auto boxes = w.Seen();           // caption, text, buttons, pressed
//
// Boxes shown by the test's own thread are modal there, so the answering
// has to happen on this other thread. A box that finds no answer queued is
// answered with the fallback (IDCANCEL, else the only button), so a test
// never hangs on an unexpected box.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SeenButton {
    int id;
    std::wstring text;
};

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    std::vector<SeenButton> buttons;
    int pressed = 0;  // the id the watcher sent
    HWND owner = nullptr;
    std::wstring ownerClass;  // read while the owner still exists
    int defaultButton = 0;    // the button drawn as the default one

    bool HasButton(int id) const;
};

class MessageBoxWatcher {
public:
    // Watches the boxes of process pid until destroyed or Stop().
    explicit MessageBoxWatcher(DWORD pid);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // Queues the answer to the next box without one.
    void Expect(int buttonId);
    // The answer used once the queue is empty (default IDCANCEL).
    void SetFallback(int buttonId);

    // Waits until count boxes were answered in all; false on timeout.
    bool WaitForBoxes(size_t count, DWORD timeoutMs = 10000);
    // The boxes answered so far, in order.
    std::vector<SeenBox> Seen();

    void Stop();

private:
    void Run();
    void Poll();
    static void Answer(HWND box, int id);

    DWORD pid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> answers_;
    int fallback_ = IDCANCEL;
    std::vector<SeenBox> seen_;
    // Boxes already answered and still open.
    struct Pending {
        HWND box;
        DWORD pressedAt;  // tick of the last press
        int answer;
    };
    std::vector<Pending> pending_;
    bool stop_ = false;
    std::thread thread_;
};

// Reads the visible parts of one message box window.
SeenBox ReadMessageBox(HWND box);
