/*
 * Checks the path of a trace message: an id names up to three channels, their levels decide
 * whether it is written, and the text gets a prefix, escaped line feeds and a length limit before
 * it reaches the backend. Most tests read the result through a TraceCapture installed as the
 * backend. The channel table, the standard channels and the backend are global, so a test that
 * changes levels or fills slots has to put them back for the tests after it.
 */
#include "vornSys/Trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vornSys/Allocator.h"
#include "vornSys/Option.h"
#include "TraceCapture.h"

using namespace vorn;

TEST(Trace, StandardChannelsExistFromStaticInitialisation) {
    TraceChannel* root = GetRootTraceChannel();
    TraceChannel* alloc = GetAllocatorTraceChannel();
    TraceChannel* options = &GetOptionRegistry()->channel;
    EXPECT_STREQ(root->GetName(), "");
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetLevel(), kTraceLevelOn);
    EXPECT_STREQ(alloc->GetName(), "Allocator");
    EXPECT_STREQ(options->GetName(), "Options");
    for (TraceChannel* c : {alloc, options}) {
        EXPECT_EQ(c->GetParent(), root);
        // These channels have no level of their own; the effective level they show comes from the
        // root.
        EXPECT_EQ(c->GetLevel(), kTraceLevelNone);
        EXPECT_EQ(c->GetEffectiveLevel(), kTraceLevelOn);
        EXPECT_EQ(GetTraceChannelAt(c->GetSlot()), c);
    }
    // A lower bound only, since other static channels may be linked into the program.
    EXPECT_GE(GetLiveTraceChannelCount(), 3u);
}

TEST(Trace, PrefixAndLevels) {
    TraceCapture capture;
    TraceChannel* root = GetRootTraceChannel();
    TraceChannel* options = &GetOptionRegistry()->channel;
    // A slot number by itself is a valid id that names one channel.
    uint32_t id = options->GetSlot();

    Trace(id, "value %d", 7);
    EXPECT_EQ(capture.Take(), "[Options] value 7\n");

    SetChannelLevel(options, kTraceLevelOff);
    Trace(id, "hidden");
    EXPECT_EQ(capture.Take(), "");

    // An explicit level wins over the parent's.
    SetChannelLevel(options, kTraceLevelOn);
    SetChannelLevel(root, kTraceLevelOff);
    Trace(id, "kept");
    EXPECT_EQ(capture.Take(), "[Options] kept\n");

    // Without its own level a channel follows the parent, also later changes.
    SetChannelLevel(options, kTraceLevelNone);
    EXPECT_EQ(options->GetEffectiveLevel(), kTraceLevelOff);
    Trace(id, "hidden");
    EXPECT_EQ(capture.Take(), "");
    SetChannelLevel(root, kTraceLevelOn);
    // This also leaves both global channels at the levels they started with, which later tests
    // rely on.
    EXPECT_EQ(options->GetEffectiveLevel(), kTraceLevelOn);

    // The unnamed root writes no prefix.
    Trace(root->GetSlot(), "plain");
    EXPECT_EQ(capture.Take(), "plain\n");
    Trace(0, "no channel");
    EXPECT_EQ(capture.Take(), "");
}

TEST(Trace, LevelsPropagateDownATree) {
    TraceCapture capture;
    // Each channel is declared after its parent and so destroyed before it; no child is left
    // pointing to a dead parent.
    TraceChannel parent("Parent", GetRootTraceChannel(), kTraceLevelNone);
    TraceChannel child("Child", &parent, kTraceLevelNone);
    TraceChannel grandchild("Grand", &child, kTraceLevelNone);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), kTraceLevelOn);
    SetChannelLevel(&parent, kTraceLevelOff);
    EXPECT_EQ(child.GetEffectiveLevel(), kTraceLevelOff);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), kTraceLevelOff);
    // Its own level cuts the child off from the parent's, and the grandchild follows the nearest
    // ancestor that has one.
    SetChannelLevel(&child, kTraceLevelOn);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), kTraceLevelOn);
    EXPECT_EQ(parent.GetEffectiveLevel(), kTraceLevelOff);
}

TEST(Trace, NestedIds) {
    TraceCapture capture;
    TraceChannel outer("Outer", GetRootTraceChannel(), kTraceLevelNone);
    TraceChannel inner("Inner", GetRootTraceChannel(), kTraceLevelNone);
    // Without a parent and without a level it has nothing to inherit, so it is neither on nor off.
    TraceChannel quiet("Quiet", nullptr, kTraceLevelNone);
    uint32_t o = outer.GetSlot(), i = inner.GetSlot(), root = GetRootTraceChannel()->GetSlot();

    // The prefix lists the channels in the order of the arguments; the empty group in the middle
    // leaves no gap.
    Trace(MakeTraceId(o, 0, i), "x");
    EXPECT_EQ(capture.Take(), "[Outer|Inner] x\n");
    Trace(MakeTraceId(o, root, i), "y");  // unnamed channels add nothing
    EXPECT_EQ(capture.Take(), "[Outer|Inner] y\n");

    // One group switched off silences the id, whichever group it is.
    SetChannelLevel(&outer, kTraceLevelOff);
    Trace(MakeTraceId(o, 0, i), "hidden");
    SetChannelLevel(&outer, kTraceLevelNone);
    SetChannelLevel(&inner, kTraceLevelOff);
    Trace(MakeTraceId(o, 0, i), "hidden");
    // Covers both hidden messages above, as nothing was taken in between.
    EXPECT_EQ(capture.Take(), "");

    // A channel with no level anywhere is not on by itself, but rides along.
    EXPECT_FALSE(IsTraceEnabled(quiet.GetSlot()));
    // An id is enabled when at least one of its channels is on and none is off; the quiet one does
    // not count either way.
    EXPECT_TRUE(IsTraceEnabled(MakeTraceId(quiet.GetSlot(), 0, o)));
    // Only the low 30 bits count.
    EXPECT_TRUE(IsTraceEnabled(0xC0000000u | o));
    EXPECT_FALSE(IsTraceEnabled(0xC0000000u));
}

// A line feed inside the message gets a backslash before it, while one at the very end closes the
// line as it is, and is added if absent. So in "two\n\n" only the first feed is escaped, and an
// empty message still writes a line.
TEST(Trace, LineFeedsAreEscaped) {
    TraceCapture capture;
    uint32_t id = GetRootTraceChannel()->GetSlot();
    struct Case {
        const char* message;
        const char* written;
    };
    const Case cases[] = {
        {"a\nb\n", "a\\\nb\n"},   {"one\n", "one\n"},           {"\n", "\n"},
        {"two\n\n", "two\\\n\n"}, {"x\ny\nz", "x\\\ny\\\nz\n"}, {"", "\n"},
    };
    for (const Case& c : cases) {
        Trace(id, "%s", c.message);
        EXPECT_EQ(capture.Take(), c.written) << c.message;
    }
}

// A written line has at most 2048 characters with its line feed. 2047 letters just fit; of 5000,
// 2044 are kept, and with the three dots and the line feed they make 2048 again.
TEST(Trace, LongMessagesAreCut) {
    TraceCapture capture;
    uint32_t id = GetRootTraceChannel()->GetSlot();

    std::string exact(2047, 'e');
    Trace(id, "%s", exact.c_str());
    EXPECT_EQ(capture.Take(), exact + "\n");

    std::string longer(5000, 'l');
    Trace(id, "%s", longer.c_str());
    EXPECT_EQ(capture.Take(), std::string(2044, 'l') + "...\n");

    // Escaping can push a text that fitted over the limit.
    std::string feeds(2000, 'f');
    // Puts 100 line feeds into 2000 characters. Their backslashes bring the text to 2100, so the
    // limit has to be applied to the escaped text.
    for (int i = 0; i < 100; ++i) feeds[i * 20] = '\n';
    Trace(id, "%s", feeds.c_str());
    std::string out = capture.Take();
    EXPECT_LE(out.size(), 2048u);
    EXPECT_EQ(out.substr(out.size() - 4), "...\n");

    // The raw call has the same limit of 2047 but adds no line feed.
    TracePrintf("%s", longer.c_str());
    EXPECT_EQ(capture.Take(), std::string(2044, 'l') + "...");
}

// TracePrintf asks no channel: it writes even with the root off, and adds neither prefix nor line
// end.
TEST(Trace, TracePrintfIsRaw) {
    TraceCapture capture;
    SetChannelLevel(GetRootTraceChannel(), kTraceLevelOff);
    TracePrintf("%s=%d\n", "n", 3);
    TracePrintf("no line end");
    SetChannelLevel(GetRootTraceChannel(), kTraceLevelOn);
    EXPECT_EQ(capture.Take(), "n=3\nno line end");
}

// The exact slots expected here hold only if no slot above the live count is taken, so channels
// made by earlier tests must be gone.
TEST(Trace, SlotsAreTakenAfterTheLiveCountAndWrap) {
    uint32_t live = GetLiveTraceChannelCount();
    std::vector<std::unique_ptr<TraceChannel>> channels;
    channels.emplace_back(new TraceChannel("A", nullptr, kTraceLevelOn));
    channels.emplace_back(new TraceChannel("B", nullptr, kTraceLevelOn));
    EXPECT_EQ(channels[0]->GetSlot(), live + 1);
    EXPECT_EQ(channels[1]->GetSlot(), live + 2);

    // With A gone the count drops by one, so the next channel looks from B's
    // slot onwards and takes the one after it; A's slot stays free.
    uint32_t slotA = channels[0]->GetSlot();
    channels[0].reset();
    channels.emplace_back(new TraceChannel("C", nullptr, kTraceLevelOn));
    // With 3 live channels at the start, A gets slot 4 and B slot 5. Removing A leaves 4, so the
    // search begins at 5, finds B and gives C slot 6.
    EXPECT_EQ(channels.back()->GetSlot(), live + 3);
    EXPECT_EQ(GetTraceChannelAt(slotA), nullptr);

    // Fill the table up to the last slot; the next search wraps to the start
    // and finds the first free slot, skipping 0, which means "no channel".
    while (channels.back()->GetSlot() != kTraceSlots - 1 && channels.size() < 2 * kTraceSlots)
        channels.emplace_back(new TraceChannel("F", nullptr, kTraceLevelOn));
    // The loop also ends after twice the table size, so that it cannot run on if the last slot is
    // never handed out; this tells the two endings apart.
    ASSERT_EQ(channels.back()->GetSlot(), kTraceSlots - 1);
    channels.emplace_back(new TraceChannel("W", nullptr, kTraceLevelOn));
    uint32_t wrapped = channels.back()->GetSlot();
    EXPECT_GE(wrapped, 1u);
    // A's slot is still free, so the first free slot cannot lie beyond it.
    EXPECT_LE(wrapped, slotA);
    EXPECT_EQ(GetTraceChannelAt(wrapped), channels.back().get());
    EXPECT_EQ(GetTraceChannelAt(0), nullptr);
    // No free slot may lie below the one found, or it was not the first.
    for (uint32_t s = 1; s < wrapped; ++s) EXPECT_NE(GetTraceChannelAt(s), nullptr) << s;

    TraceCapture capture;
    Trace(wrapped, "after wrap");
    EXPECT_EQ(capture.Take(), "[W] after wrap\n");
    // Frees the filled table; the next tests need slots for their own channels.
    channels.clear();
    EXPECT_EQ(GetLiveTraceChannelCount(), live);
}

TEST(Trace, SetTraceBackendDeletesThePreviousOne) {
    int deletions = 0;
    // The backend belongs to the tracing code once installed, so the test learns of its deletion,
    // and of its text, only through pointers to its own variables.
    struct Counting : TraceBackend {
        int* deletions;
        std::string* sink;
        explicit Counting(int* d, std::string* s) : deletions(d), sink(s) {}
        ~Counting() override { ++*deletions; }
        void WriteText(const char* text) override { *sink += text; }
    };
    std::string first, second;
    TraceCapture outer;  // declared after what the backends point to
    SetTraceBackend(new Counting(&deletions, &first));
    TracePrintf("1");
    SetTraceBackend(new Counting(&deletions, &second));
    EXPECT_EQ(deletions, 1);
    TracePrintf("2");
    EXPECT_EQ(first, "1");
    EXPECT_EQ(second, "2");
    TraceBackend* current = GetTraceBackend();
    // If the old backend were deleted here as usual, the one being installed would be gone too.
    SetTraceBackend(current);  // installing the current one again keeps it
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(GetTraceBackend(), current);
    // outer's destructor puts a standard backend back and deletes this one.
}

TEST(Trace, StandardBackendIsMadeOnDemand) {
    // Null removes and deletes the current backend without a replacement; the next request makes a
    // standard one and keeps it, so the second call returns the same object.
    SetTraceBackend(nullptr);
    TraceBackend* made = GetTraceBackend();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<TraceBackend_Std*>(made), nullptr);
    EXPECT_EQ(GetTraceBackend(), made);
}
