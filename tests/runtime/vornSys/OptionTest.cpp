/*
 * Checks boolean options from registration through parsing to their texts, and the shared strings
 * those texts are returned in. An option holds a current and a stored value; the source kind given
 * to ParseValue decides which of them moves, and a validator can refuse the change. Options enter
 * a global registry when constructed and leave it when destroyed, so the tests keep them in local
 * scopes and undo what they set on the registry. The string tests follow reference counts and the
 * free count of the pool that the blocks come from.
 */
#include "vornSys/Option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vornSys/Allocator.h"
#include "TraceCapture.h"

using namespace vorn;

namespace {

// Options take the address of their default, so the defaults have static storage and outlive every
// option in these tests.
const bool kFalse = false;
const bool kTrue = true;

// The callbacks are plain functions without a context argument, so the count has to be global; a
// test resets it before use.
int g_changes;
void CountChange(OptionBase*) {
    ++g_changes;
}

// A validator returns whether the value may be set, so this one lets only false through.
bool RejectTrue(Option<bool>*, bool value) {
    return !value;
}
bool AcceptAll(Option<bool>*, bool) {
    return true;
}

std::string Text(const DebugString& s) {
    return s.c_str();
}

}  // namespace

TEST(Option, TheProgramsOptionIsRegistered) {
    OptionBase* found = FindOption("vornSys/Simple Memory Log");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &GetSimpleMemoryLogOption());
    EXPECT_STREQ(found->GetTypeName(), "bool");
    EXPECT_STREQ(found->GetHelpText(),
                 "Show pointer address only.  Avoids crash when reporting corrupted tags.");
    EXPECT_EQ(found->GetGroup(), 2u);
    EXPECT_EQ(found->GetRegistrationFlags(), 0u);
    EXPECT_FALSE(GetSimpleMemoryLogOption().Get());
    EXPECT_FALSE(found->IsChanged());
}

TEST(Option, RegistrationAndRemoval) {
    OptionRegistry* registry = GetOptionRegistry();
    {
        Option<bool> option("test/Registered", &kTrue, 5);
        EXPECT_EQ(FindOption("test/Registered"), &option);
        EXPECT_EQ(registry->head->option, &option);  // newest first
        EXPECT_TRUE(option.Get());
        EXPECT_EQ(option.GetRegistrationFlags(), 5u);
    }
    // The option's destructor took it out of the list; a lookup must not return the dead object,
    // and the options registered earlier must still be found.
    EXPECT_EQ(FindOption("test/Registered"), nullptr);
    EXPECT_TRUE(registry->anyRemoved);
    EXPECT_NE(FindOption("vornSys/Simple Memory Log"), nullptr);
}

// Letter case does not matter, but the whole text must match: "10" and "truex" begin with a valid
// word and are still refused. Each case gets a new option that starts at false, so no result
// carries over.
TEST(Option, BoolParsing) {
    struct Case {
        const char* text;
        bool value;
        const char* trace;
    };
    const Case cases[] = {
        {"True", true, "[Options] Read bool Opt -> true\n"},
        {"1", true, "[Options] Read bool Opt -> true\n"},
        {"FALSE", false, "[Options] Read bool Opt -> false\n"},
        {"0", false, "[Options] Read bool Opt -> false\n"},
        {"yes", false, "[Options] Invalid bool format (yes) for 'Opt'. Using false\n"},
        {"10", false, "[Options] Invalid bool format (10) for 'Opt'. Using false\n"},
        {"truex", false, "[Options] Invalid bool format (truex) for 'Opt'. Using false\n"},
        {nullptr, true, "[Options] Read bool Opt -> true\n"},  // a bare switch
    };
    TraceCapture capture;
    for (const Case& c : cases) {
        Option<bool> option("Opt", &kFalse, 0);
        option.ParseValue(c.text, "Opt", kOptionSourceBoth);
        EXPECT_EQ(option.Get(), c.value) << (c.text ? c.text : "(none)");
        EXPECT_EQ(option.GetStored(), c.value);
        // Take also empties the capture, so each case is compared with its own line only.
        EXPECT_EQ(capture.Take(), c.trace);
    }

    // An unreadable text takes the default, whatever it is.
    Option<bool> onByDefault("On", &kTrue, 0);
    onByDefault.ParseValue("maybe", "On", kOptionSourceBoth);
    EXPECT_TRUE(onByDefault.Get());
    EXPECT_EQ(capture.Take(), "[Options] Invalid bool format (maybe) for 'On'. Using true\n");

    // A preset replaces true for a bare switch.
    Option<bool> preset("Preset", &kTrue, 0);
    preset.SetPresetValue(false);
    preset.ParseValue(nullptr, "Preset", kOptionSourceBoth);
    EXPECT_FALSE(preset.Get());
    EXPECT_EQ(capture.Take(), "[Options] Read bool Preset -> false\n");
}

// Kind 1 moves the current value and kind 2 the stored one. Kind 2 moves the current value as
// well, but only as long as kind 1 has not set it.
TEST(Option, SourceKinds) {
    Option<bool> option("Kinds", &kFalse, 0);
    option.ParseValue("true", "Kinds", kOptionSourceCurrent);
    EXPECT_TRUE(option.Get());
    EXPECT_FALSE(option.GetStored());
    EXPECT_NE(option.GetFlags() & kOptionSetByKind1, 0u);

    // The stored value follows kind 2, the current one stays as kind 1 left it.
    option.ParseValue("false", "Kinds", kOptionSourceStored);
    option.ParseValue("true", "Kinds", kOptionSourceStored);
    option.ParseValue("false", "Kinds", kOptionSourceCurrent);
    option.ParseValue("true", "Kinds", kOptionSourceStored);
    EXPECT_FALSE(option.Get());
    EXPECT_TRUE(option.GetStored());
    // The current value is back at the default false and only the stored one differs, which is
    // enough to count as changed.
    EXPECT_TRUE(option.IsChanged());

    Option<bool> fresh("Fresh", &kFalse, 0);
    fresh.ParseValue("true", "Fresh", kOptionSourceStored);  // no kind 1 before: both move
    EXPECT_TRUE(fresh.Get());
    EXPECT_TRUE(fresh.GetStored());
    fresh.ParseValue("false", "Fresh", 3);  // unknown kinds are ignored
    fresh.ParseValue("false", "Fresh", 0);
    EXPECT_TRUE(fresh.Get());

    Option<bool> readOnly("ReadOnly", &kFalse, 0);
    readOnly.SetReadOnly(true);
    readOnly.ParseValue("true", "ReadOnly", kOptionSourceBoth);
    EXPECT_FALSE(readOnly.Get());
    EXPECT_FALSE(readOnly.GetStored());
}

TEST(Option, ValidatorAndCallbacks) {
    OptionRegistry* registry = GetOptionRegistry();
    g_changes = 0;
    registry->onChange = CountChange;
    Option<bool> option("Checked", &kFalse, 0);
    option.SetValidator(RejectTrue);
    // A refused value leaves the option as it was and calls nobody.
    option.ParseValue("true", "Checked", kOptionSourceBoth);
    EXPECT_FALSE(option.Get());
    EXPECT_EQ(g_changes, 0);

    option.SetChangeCallback(CountChange);
    // The option already holds false, so the callbacks follow every accepted value, not only one
    // that differs.
    option.ParseValue("0", "Checked", kOptionSourceBoth);
    EXPECT_EQ(g_changes, 2);  // the option's callback and the registry's
    // The registry outlives this test; left in place, the callback would also run for the options
    // of later tests.
    registry->onChange = nullptr;
}

// The result tells whether the step was taken: from false StepUp gives true, and at true it
// returns false and changes nothing. A step moves the current and the stored value together.
TEST(Option, StepUpAndDown) {
    Option<bool> plain("Plain", &kFalse, 0);
    EXPECT_TRUE(plain.StepUp());
    EXPECT_TRUE(plain.Get());
    EXPECT_TRUE(plain.GetStored());
    EXPECT_FALSE(plain.StepUp());  // true stays true without a validator
    EXPECT_TRUE(plain.Get());
    EXPECT_TRUE(plain.StepDown());
    EXPECT_FALSE(plain.Get());
    EXPECT_FALSE(plain.StepDown());
    EXPECT_FALSE(plain.Get());

    Option<bool> cycling("Cycling", &kFalse, 0);
    cycling.SetValidator(AcceptAll);
    EXPECT_TRUE(cycling.StepUp());
    EXPECT_TRUE(cycling.StepUp());  // with a validator it wraps round
    EXPECT_FALSE(cycling.Get());
    // Stepping down wraps too: the value is false here, so it becomes true.
    EXPECT_TRUE(cycling.StepDown());
    EXPECT_TRUE(cycling.Get());

    // A direct setting clears the kind-1 mark, so kind 2 moves the value again.
    Option<bool> marked("Marked", &kFalse, 0);
    marked.ParseValue("1", "Marked", kOptionSourceCurrent);
    EXPECT_TRUE(marked.StepDown());
    EXPECT_EQ(marked.GetFlags() & kOptionSetByKind1, 0u);
    marked.ParseValue("1", "Marked", kOptionSourceStored);
    EXPECT_TRUE(marked.Get());
}

TEST(Option, Texts) {
    Option<bool> option("Texts", &kTrue, 0);
    // Only the current value moves, so the value text and the stored text must differ and a mix-up
    // of the two would show.
    option.ParseValue("0", "Texts", kOptionSourceCurrent);
    DebugString value, stored, def, display;
    option.GetValueText(&value);
    option.GetStoredText(&stored);
    option.GetDefaultText(&def);
    option.GetDisplayText(&display);
    EXPECT_EQ(Text(value), "false");
    EXPECT_EQ(Text(stored), "true");
    EXPECT_EQ(Text(def), "true");
    EXPECT_EQ(Text(display), "false");

    const OptionValueName names[] = {{0, "off"}, {1, "on"}};
    // The last argument decides whether the display text uses the names: with true the current
    // value 0 reads "off", with false it reads "false" again.
    ASSERT_TRUE(option.SetValueNames(names, 2, true));
    option.GetDisplayText(&display);
    EXPECT_EQ(Text(display), "off");
    ASSERT_TRUE(option.SetValueNames(names, 2, false));
    option.GetDisplayText(&display);
    EXPECT_EQ(Text(display), "false");
}

TEST(DebugString, CopiesShareOneRepresentation) {
    DebugString empty1, empty2("");
    // All empty strings share one representation that is not counted, hence the count of 0 below.
    EXPECT_TRUE(empty1.SharesWith(empty2));
    EXPECT_STREQ(empty1.c_str(), "");
    EXPECT_EQ(empty1.GetRefCount(), 0);

    // The size is that of the block behind a five-letter text. The cast is unchecked, so this size
    // must stay small enough to be served by a fixed-size pool.
    Allocator* pool = GetFixedAllocator(5 + DebugString::kRepOverhead);
    uint32_t freeBefore = static_cast<FixedAllocator*>(pool)->GetFreeCount();
    {
        DebugString a("hello");
        EXPECT_EQ(static_cast<FixedAllocator*>(pool)->GetFreeCount(), freeBefore - 1);
        DebugString b(a);
        DebugString c;
        c = b;
        EXPECT_TRUE(a.SharesWith(b));
        EXPECT_TRUE(a.SharesWith(c));
        // The holders are a, b and c; copying and assigning took no further block.
        EXPECT_EQ(a.GetRefCount(), 3);
        EXPECT_TRUE(a == "hello");
        EXPECT_EQ(a.length(), 5u);
        c = c;  // self-assignment keeps the count
        EXPECT_EQ(a.GetRefCount(), 3);
        // Gives up b's share, so the count falls from 3 to 2. "other" also has five letters and
        // takes a second block from the same pool; both must be back after the scope.
        b = "other";
        EXPECT_EQ(a.GetRefCount(), 2);
        EXPECT_STREQ(b.c_str(), "other");
    }
    EXPECT_EQ(static_cast<FixedAllocator*>(pool)->GetFreeCount(), freeBefore);

    // Longer texts come from the default allocator, and go back there.
    std::string longText(200, 'q');
    DebugString big(longText.c_str());
    EXPECT_EQ(std::string(big.c_str()), longText);
    // With an explicit length the NUL is an ordinary character and does not end the text.
    DebugString embedded("a\0b", 3);
    EXPECT_EQ(embedded.length(), 3u);
}

// The count stops at 65535, the largest 16-bit value. A further copy gets its own representation,
// because a count that wrapped to 0 would free a block still in use.
TEST(DebugString, CountNeverWraps) {
    DebugString original("shared");
    std::vector<DebugString> copies;
    // Room for all copies up front: a vector that grows may copy its elements, and those temporary
    // holders would disturb the exact counts.
    copies.reserve(70000);
    for (int i = 0; i < 65534; ++i) copies.push_back(original);
    // The original and its 65534 copies.
    EXPECT_EQ(original.GetRefCount(), 65535);
    copies.push_back(original);  // the 65536th holder
    EXPECT_FALSE(copies.back().SharesWith(original));
    EXPECT_EQ(copies.back().GetRefCount(), 1);
    EXPECT_STREQ(copies.back().c_str(), "shared");
    EXPECT_EQ(original.GetRefCount(), 65535);
    copies.clear();
    // Of the 65535 strings cleared, 65534 shared this block and one had its own, so the original
    // is left alone with a count of 1.
    EXPECT_EQ(original.GetRefCount(), 1);
}
