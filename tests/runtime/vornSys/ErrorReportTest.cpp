/*
 * Checks how an error report words its question and what follows each answer. On Windows the
 * report blocks in a message box, so a test first starts a watcher thread that finds the box,
 * reads it and presses a button, and joins that thread before looking at what it recorded. A
 * vectored exception handler counts the breakpoint that answering No raises and lets the test go
 * on. On other platforms the same texts are looked for in captured stderr. The tests with changed
 * allocator settings reach the report through CheckAllocGlobals.
 */
#include "vornSys/ErrorReport.h"

#include <gtest/gtest.h>

#include <string>

#include "vornSys/Allocator.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <thread>
#endif

using namespace vorn;

#if defined(_WIN32)

namespace {

// Filled by the watcher thread without a lock, so a test may read it only after joining that
// thread.
struct SeenBox {
    std::string caption;
    std::string text;
    bool hasYes = false;
    bool hasNo = false;
    bool hasOk = false;
};

// Callback for EnumWindows: TRUE goes on to the next window, FALSE stops at the first match.
// "#32770" is the window class of dialogs, and the process check keeps the box of another program
// from being answered.
BOOL CALLBACK MatchOwnMessageBox(HWND hwnd, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32];
    if (pid != GetCurrentProcessId() || !IsWindowVisible(hwnd) ||
        GetClassNameA(hwnd, cls, sizeof(cls)) == 0 || std::string(cls) != "#32770")
        return TRUE;
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
}

HWND FindOwnMessageBox() {
    HWND found = nullptr;
    // EnumWindows also returns FALSE when the callback stops it, so its result says nothing about
    // success; a null `found` means that no box is up yet.
    EnumWindows(MatchOwnMessageBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits for the box, records what it shows and presses `button`.
std::thread AnswerBox(SeenBox* seen, int button, std::atomic<bool>* answered) {
    // The capture copies the pointers, not what they point to, so the caller's box and flag must
    // live until the thread is joined.
    return std::thread([=] {
        // 1000 tries with 10 ms between them give up after about ten seconds; without a limit, a
        // report that shows no box would leave the join waiting forever.
        for (int i = 0; i < 1000 && !*answered; ++i) {
            HWND box = FindOwnMessageBox();
            if (box == nullptr) {
                Sleep(10);
                continue;
            }
            char buffer[2048];
            GetWindowTextA(box, buffer, sizeof(buffer));
            seen->caption = buffer;
            GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));  // the message's static control
            seen->text = buffer;
            seen->hasYes = GetDlgItem(box, IDYES) != nullptr;
            seen->hasNo = GetDlgItem(box, IDNO) != nullptr;
            seen->hasOk = GetDlgItem(box, IDOK) != nullptr;
            // Sends the dialog what a click on the button would send. Posting does not wait for
            // the box to handle it.
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
            *answered = true;
        }
    });
}

std::atomic<int> g_breaks;

// Handles breakpoints only and passes other exceptions on. It uses Eip, so it builds for 32-bit
// x86 only, and moves it only while it still points at the breakpoint, so an instruction is not
// skipped twice.
LONG CALLBACK SkipBreakpoint(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_CONTINUE_SEARCH;
    ++g_breaks;
    // Step over the int3 so that the caller can go on.
    if (info->ContextRecord->Eip ==
        reinterpret_cast<DWORD>(info->ExceptionRecord->ExceptionAddress))
        info->ContextRecord->Eip += 1;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

TEST(ErrorReport, YesShowsTheQuestionAndReturns) {
    SeenBox seen;
    std::atomic<bool> answered(false);
    std::thread watcher = AnswerBox(&seen, IDYES, &answered);
    g_breaks = 0;
    PVOID handler = AddVectoredExceptionHandler(1, SkipBreakpoint);
    ErrorReport("value %d out of range in %s", 42, "pool");
    RemoveVectoredExceptionHandler(handler);
    watcher.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.text, "Error: value 42 out of range in pool\nContinue?");
    EXPECT_TRUE(seen.hasYes);
    EXPECT_TRUE(seen.hasNo);
    EXPECT_FALSE(seen.hasOk);
    EXPECT_EQ(g_breaks, 0);
}

TEST(ErrorReport, NoStopsInABreakpoint) {
    SeenBox seen;
    std::atomic<bool> answered(false);
    std::thread watcher = AnswerBox(&seen, IDNO, &answered);
    g_breaks = 0;
    PVOID handler = AddVectoredExceptionHandler(1, SkipBreakpoint);
    // Without the handler the breakpoint would go unhandled and end the test program.
    ErrorReport("Mismatching allocator settings! Check compile flags!");
    RemoveVectoredExceptionHandler(handler);
    watcher.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(seen.text, "Error: Mismatching allocator settings! Check compile flags!\nContinue?");
    EXPECT_EQ(g_breaks, 1);
}

TEST(ErrorReport, ForeignSettingsObjectIsReported) {
    SeenBox seen;
    std::atomic<bool> answered(false);
    std::thread watcher = AnswerBox(&seen, IDYES, &answered);
    AllocGlobals* foreign = GetAllocGlobals();
    uint32_t saved = foreign->structSize_;
    foreign->structSize_ = saved + 8;  // as if built with other options
    bool matched = CheckAllocGlobals(foreign);
    // This is the object that GetAllocGlobals hands out, not a copy, so its size is put back
    // before any expectation can fail.
    foreign->structSize_ = saved;
    watcher.join();
    EXPECT_FALSE(matched);
    EXPECT_EQ(seen.text, "Error: Mismatching allocator settings! Check compile flags!\nContinue?");
}

#else

TEST(ErrorReport, WithoutATerminalWritesTheQuestionAndReturns) {
    testing::internal::CaptureStderr();
    ErrorReport("value %d out of range in %s", 42, "pool");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: value 42 out of range in pool\nContinue?"), std::string::npos)
        << err;
}

TEST(ErrorReport, ForeignSettingsObjectIsReported) {
    AllocGlobals* foreign = GetAllocGlobals();
    uint32_t saved = foreign->structSize_;
    foreign->structSize_ = saved + 8;  // as if built with other options
    testing::internal::CaptureStderr();
    bool matched = CheckAllocGlobals(foreign);
    std::string err = testing::internal::GetCapturedStderr();
    foreign->structSize_ = saved;
    EXPECT_FALSE(matched);
    EXPECT_NE(err.find("Error: Mismatching allocator settings! Check compile flags!"),
              std::string::npos)
        << err;
}

#endif

// The two searches pin the cut from both sides: 1023 of the 3000 letters must be there, and 1024
// in a row must not. The whole text is 7 + 1023 + 10 = 1040 characters, which fits the watcher's
// 2048-byte buffer.
TEST(ErrorReport, LongTextsAreCut) {
#if defined(_WIN32)
    SeenBox seen;
    std::atomic<bool> answered(false);
    std::thread watcher = AnswerBox(&seen, IDYES, &answered);
    std::string longText(3000, 'z');
    ErrorReport("%s", longText.c_str());
    watcher.join();
    std::string text = seen.text;
#else
    std::string longText(3000, 'z');
    testing::internal::CaptureStderr();
    ErrorReport("%s", longText.c_str());
    std::string text = testing::internal::GetCapturedStderr();
#endif
    EXPECT_NE(text.find("Error: " + std::string(1023, 'z') + "\nContinue?"), std::string::npos);
    EXPECT_EQ(text.find(std::string(1024, 'z')), std::string::npos);
}
