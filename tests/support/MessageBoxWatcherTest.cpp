/*
 * Tests the message box watcher and the child process holder against real windows. A box opened by
 * the test's own thread blocks it until the watcher's thread presses a button, so answers are
 * queued beforehand and the return value of MessageBoxW shows which press arrived. The other box
 * tests start a helper program, watch it by process id and compare its exit code with the queued
 * answer.
 */
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

// False both when the id is missing and when its label differs. The & in an expected label marks
// the shortcut letter and is part of the window text.
bool ButtonNamed(const SeenBox& box, int id, const wchar_t* text) {
    for (const SeenButton& b : box.buttons)
        if (b.id == id) return b.text == text;
    return false;
}

TEST(MessageBoxWatcher, AnswersBoxesOfItsOwnProcessInOrder) {
    MessageBoxWatcher w(GetCurrentProcessId());
    w.Expect(IDYES);
    w.Expect(IDNO);
    int first =
        MessageBoxW(nullptr, L"Install now?", L"Setup question", MB_YESNO | MB_ICONQUESTION);
    int second = MessageBoxW(nullptr, L"Really?", L"Second", MB_YESNO);
    EXPECT_EQ(first, IDYES);
    EXPECT_EQ(second, IDNO);

    // No wait is needed here: the watcher records a box before it posts the press, so a box that
    // has closed is already in the list.
    std::vector<SeenBox> seen = w.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, L"Setup question");
    EXPECT_EQ(seen[0].text, L"Install now?");
    EXPECT_EQ(seen[0].pressed, IDYES);
    ASSERT_EQ(seen[0].buttons.size(), 2u);
    EXPECT_TRUE(ButtonNamed(seen[0], IDYES, L"&Yes"));
    EXPECT_TRUE(ButtonNamed(seen[0], IDNO, L"&No"));
    EXPECT_EQ(seen[1].caption, L"Second");
    EXPECT_EQ(seen[1].text, L"Really?");
    EXPECT_EQ(seen[1].pressed, IDNO);
}

TEST(MessageBoxWatcher, UnexpectedBoxGetsTheFallback) {
    MessageBoxWatcher w(GetCurrentProcessId());
    // No answer queued: an OK box has one button, which is pressed; a box
    // with Cancel gets Cancel.
    EXPECT_EQ(MessageBoxW(nullptr, L"Done.", L"Info", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"Retry?", L"Disc", MB_RETRYCANCEL), IDCANCEL);
    std::vector<SeenBox> seen = w.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].buttons.size(), 1u);
    EXPECT_TRUE(seen[1].HasButton(IDRETRY));
    EXPECT_TRUE(seen[1].HasButton(IDCANCEL));
}

TEST(MessageBoxWatcher, MultiLineTextIsReadWhole) {
    MessageBoxWatcher w(GetCurrentProcessId());
    w.Expect(IDOK);
    MessageBoxW(nullptr, L"Line one\nLine two", L"Caption", MB_OK | MB_ICONEXCLAMATION);
    std::vector<SeenBox> seen = w.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Line one\nLine two");
}

TEST(MessageBoxWatcher, IgnoresBoxesOfOtherProcesses) {
    // Watching a process id that owns no windows: the child's box must be
    // left alone by this watcher and answered by the child's own watcher.
    MessageBoxWatcher bystander(GetCurrentProcessId());
    ChildProcess child;
    ASSERT_TRUE(
        child.Start(TestProgramFolder() + L"orvane_msgbox_child.exe", L"\"Child\" \"Hello\" 4"));
    MessageBoxWatcher w(child.Pid());
    w.Expect(IDNO);
    // Shows that the child's box was found and answered before its exit code is looked at.
    ASSERT_TRUE(w.WaitForBoxes(1));
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(10000, &code));
    EXPECT_EQ(code, DWORD(IDNO));
    // Checked after the child has ended, so the bystander had the box's whole life in which to
    // pick it up wrongly.
    EXPECT_TRUE(bystander.Seen().empty());
}

struct ChildCase {
    int answer;
    const wchar_t* flags;  // MB_* in hex, as the child reads them
};

class ChildBoxes : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildBoxes, ChildExitsWithTheAnswer) {
    ChildProcess child;
    std::wstring args = std::wstring(L"\"Child caption\" \"Child text\" ") + GetParam().flags;
    ASSERT_TRUE(child.Start(TestProgramFolder() + L"orvane_msgbox_child.exe", args));
    MessageBoxWatcher w(child.Pid());
    w.Expect(GetParam().answer);
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(10000, &code));
    EXPECT_EQ(code, DWORD(GetParam().answer));
    // The child can only exit with the answer after the press, and the press follows the
    // recording, so the list is complete by now.
    std::vector<SeenBox> seen = w.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"Child caption");
    EXPECT_EQ(seen[0].text, L"Child text");
}

// The flags are MB_YESNO (4), MB_OK (0) and MB_OKCANCEL (1), and each answer must be a button its
// box has. In the second case IDNO is pressed, MessageBoxW returns 7 in the child and 7 is the
// exit code.
INSTANTIATE_TEST_SUITE_P(Answers, ChildBoxes,
                         ::testing::Values(ChildCase{IDYES, L"4"}, ChildCase{IDNO, L"4"},
                                           ChildCase{IDOK, L"0"}, ChildCase{IDCANCEL, L"1"}));

TEST(ChildProcess, TimeoutEndsTheChild) {
    // A box nobody answers: the wait gives up and the child is ended.
    ChildProcess child;
    ASSERT_TRUE(
        child.Start(TestProgramFolder() + L"orvane_msgbox_child.exe", L"\"Left\" \"Open\" 0"));
    // A marker value: Wait returns on timeout without touching it, which the last check confirms.
    DWORD code = 12345;
    EXPECT_FALSE(child.Wait(300, &code));
    EXPECT_EQ(code, 12345u);
}

TEST(MessageBoxWatcher, WaitTimesOutWhenNoBoxComes) {
    MessageBoxWatcher w(GetCurrentProcessId());
    EXPECT_FALSE(w.WaitForBoxes(1, 200));
}

TEST(ChildProcess, MissingProgramDoesNotStart) {
    DWORD code = 0;
    // The failed Start skips Wait, so the 1000 ms are not spent.
    EXPECT_FALSE(RunChildProcess(TestProgramFolder() + L"no_such_program.exe", L"", 1000, &code));
}

}  // namespace
