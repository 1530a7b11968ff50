/*
 * Exercises the tree that ParseXmlTree builds: lookup by path, typed attribute reads, editing,
 * copying and the string storage below it. The path and attribute tests, and the one for copies,
 * each parse kScript afresh, so they share no tree. Where a whole tree matters it is flattened
 * with Describe and compared as one text. Parse errors go to a record outside the tree, which is
 * read through LastError after the call that set it. Raw node pointers taken from a tree are good
 * only while that tree lives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "XMLTestSupport.h"

using xmltest::Describe;
using xmltest::Parse;

namespace {

// Holds traps for the lookups: a second install element that differs only in case, and a "(null)"
// element whose nested Install must not turn up. Size has blanks around a hex number, and Yes
// holds a word that is not a boolean here.
const char kScript[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
    "<OrvaneSetup Default='root'>\n"
    "  <Setup Mutex=\"OrvaneSetupMutex\" MinWindows='5.0'/>\n"
    "  <Install GameExeName=\"game.exe\" Size=' 0x1A ' Neg=\"-5\" Flag=\"FALSE\" Yes='yes'>\n"
    "    <Files SKU=\"1\"><File Name=\"a.dat\"/><File Name=\"b.dat\"/></Files>\n"
    "  </Install>\n"
    "  <(null) Hidden='1'><Install GameExeName='wrong.exe'/></(null)>\n"
    "  <install GameExeName=\"second.exe\"/>\n"
    "</OrvaneSetup>\n";

std::unique_ptr<vorn::XMLTree> ParseScript() {
    return std::unique_ptr<vorn::XMLTree>(Parse(kScript));
}

TEST(XMLTree, BuildsNodesAttributesAndData) {
    std::unique_ptr<vorn::XMLTree> tree(
        Parse("<a z='1' B='2' b='3' A='4'>x <![CDATA[y z]]> w<c/><(NULL)><d/>t</(null)><e/></a>"));
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->GetName(), "$");
    EXPECT_EQ(tree->GetParent(), nullptr);
    // Map order ignores case; the first of a repeated name keeps its value;
    // "(null)" leaves its whole subtree out.
    EXPECT_EQ(Describe(tree.get()), "($ (a [A=4] [B=2] [z=1] {x} {y z} {w} (c) (e)))");
    // Borrowed from the tree, which stays the owner.
    vorn::XMLTreeNode* a = tree->GetChild(0);
    EXPECT_EQ(a->GetParent(), tree.get());
    EXPECT_EQ(a->GetChild(1)->GetRoot(), tree.get());
    EXPECT_STREQ(a->GetAttribute("b"), "2");
    // Building a tree from text does not count as editing it, so the flag starts out false after a
    // parse.
    EXPECT_FALSE(tree->IsModified());
    EXPECT_FALSE(a->IsModified());
    EXPECT_STREQ(vorn::GetLastXmlError(nullptr, nullptr), "");
}

TEST(XMLTree, ParseFailuresGiveNullAndTheRecord) {
    EXPECT_EQ(vorn::ParseXmlTree(nullptr, 10), nullptr);
    EXPECT_EQ(Parse("<a>\n<b>\n</a>"), nullptr);
    int32_t line = 0;
    // The end tag on the third line names a while b is still the innermost open element. The
    // message names the open tag, and the line is that of the end tag.
    EXPECT_EQ(xmltest::LastError(&line), "mismatching end tag for tag <b>\n");
    EXPECT_EQ(line, 3);
    // A document without a first element fails and leaves the record empty.
    EXPECT_EQ(Parse("just text"), nullptr);
    // The message and line of the failure before must be gone, or a caller would take them for
    // this one.
    EXPECT_EQ(xmltest::LastError(&line), "");
    EXPECT_EQ(line, 0);
    // Blank input is a success with an empty tree, unlike the stray text above, so callers must
    // check the child count before they use GetChild(0).
    std::unique_ptr<vorn::XMLTree> empty(Parse("  \n"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetChildCount(), 0u);
    // Constructing a document clears the record too.
    vorn::SetLastXmlError("old\n", "x", 9);
    vorn::XMLTree fresh;
    EXPECT_EQ(xmltest::LastError(&line), "");
}

TEST(XMLTree, FindsChildrenAndPaths) {
    auto tree = ParseScript();
    ASSERT_TRUE(tree);
    vorn::XMLTreeNode* root = tree->FindChild("orvanesetup");
    ASSERT_TRUE(root);
    vorn::XMLTreeNode* install = root->FindChild("install");
    ASSERT_TRUE(install);
    EXPECT_STREQ(install->GetName(), "Install");  // the first in document order
    // Names match over their full length: neither a shorter name nor a longer one finds Install.
    EXPECT_EQ(root->FindChild("Instal"), nullptr);
    EXPECT_EQ(root->FindChild("Install2"), nullptr);
    vorn::XMLTreeNode* file = install->FindNode("Files/File");
    ASSERT_TRUE(file);

    struct PathCase {
        const vorn::XMLTreeNode* from;
        const char* path;
        const vorn::XMLTreeNode* expected;
    };
    // A path that starts with a slash begins at the root, whatever node it is called on. A double
    // slash does the same halfway: from install, "Files" is found, then "/OrvaneSetup/Install"
    // restarts at the top and ends at install again. From file the first step already fails, so
    // the restart is not reached. A trailing slash or an empty path stays at the node reached so
    // far.
    const PathCase cases[] = {
        {tree.get(), "OrvaneSetup/Install", install},
        {file, "/OrvaneSetup/Install", install},
        {install, "/ORVANESETUP/INSTALL", install},
        {file, "Files//OrvaneSetup/Install", nullptr},  // File has no child Files
        {install, "Files//OrvaneSetup/Install", install},
        {tree.get(), "OrvaneSetup/Install/", install},
        {tree.get(), "", tree.get()},
        {tree.get(), "/", tree.get()},
        {tree.get(), "OrvaneSetup/Nothing", nullptr},
        {tree.get(), "OrvaneSetup/Instal", nullptr},
        {root, "Hidden", nullptr},
    };
    for (const PathCase& c : cases) EXPECT_EQ(c.from->FindNode(c.path), c.expected) << c.path;
}

// The part after the last slash is the attribute name and what comes before it is a node path,
// with the same rules for case and a leading slash as FindNode.
TEST(XMLTree, ReadsAttributesThroughPaths) {
    auto tree = ParseScript();
    ASSERT_TRUE(tree);
    const vorn::XMLTreeNode* root = tree->FindChild("OrvaneSetup");
    const vorn::XMLTreeNode* file = root->FindNode("Install/Files/File");
    EXPECT_STREQ(root->GetAttribute("Install/GameExeName"), "game.exe");
    EXPECT_STREQ(root->GetAttribute("install/gameexename"), "game.exe");
    EXPECT_STREQ(root->GetAttribute("Default"), "root");
    EXPECT_STREQ(file->GetAttribute("/OrvaneSetup/Setup/Mutex"), "OrvaneSetupMutex");
    EXPECT_STREQ(file->GetAttribute("Name"), "a.dat");
    EXPECT_EQ(root->GetAttribute("Install/Missing"), nullptr);
    EXPECT_EQ(root->GetAttribute("Nowhere/GameExeName"), nullptr);

    const char* value = "unchanged";
    EXPECT_TRUE(root->GetAttribute("Setup/MinWindows", &value));
    EXPECT_STREQ(value, "5.0");
    // A miss sets the pointer to null instead of leaving the old value. The integer form differs:
    // it leaves its output alone on failure, as the sentinel in ParsesIntegersByItsOwnRules shows.
    EXPECT_FALSE(root->GetAttribute("Setup/Absent", &value));
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(root->GetAttribute("Setup/Absent", "fallback"), "fallback");
    EXPECT_STREQ(root->GetAttribute("Setup/Mutex", "fallback"), "OrvaneSetupMutex");

    bool flag = true;
    EXPECT_TRUE(root->GetAttributeBool("Install/Flag", &flag));
    EXPECT_FALSE(flag);
    // The default is the opposite of the stored value, so this passes only if the attribute wins.
    EXPECT_TRUE(root->GetAttributeBool("Install/Flag", true) == false);
    // "yes" is present but not accepted as a boolean, so the read fails and the overload below
    // falls back to its default.
    EXPECT_FALSE(root->GetAttributeBool("Install/Yes", &flag));
    EXPECT_TRUE(root->GetAttributeBool("Install/Yes", true));
    EXPECT_FALSE(root->GetAttributeBool("Install/None", false));
    int32_t number = 0;
    EXPECT_TRUE(root->GetAttributeInt("Install/Size", &number));
    EXPECT_EQ(number, 26);
    EXPECT_EQ(root->GetAttributeInt("Install/Neg", 0), -5);
    // Text that is no number gets the default just as a missing attribute does, so a caller cannot
    // tell the two apart by this overload.
    EXPECT_EQ(root->GetAttributeInt("Install/GameExeName", 77), 77);
    EXPECT_EQ(root->GetAttributeInt("Install/None", 78), 78);
}

TEST(XMLTree, ParsesIntegersByItsOwnRules) {
    struct IntCase {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The digits must fit in 32 unsigned bits; the sign is applied after that and the result is
    // kept as a signed 32-bit value. So 4294967295 reads as -1, its negative as 1, and 2147483648
    // as INT32_MIN, while 4294967296 is refused. Blanks may stand before the sign, after it and at
    // the end, but not between digits.
    const IntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {" 0x1A ", true, 26},
        {"0X1a", true, 26},
        {"x1F", true, 31},
        {"1xff", true, 255},  // any one byte before the x makes a prefix
        {"-5", true, -5},
        {" \t\r\n- 7", true, -7},
        {"-0x10", true, -16},
        {"4294967295", true, -1},
        {"-4294967295", true, 1},
        {"2147483648", true, INT32_MIN},
        {"0xFFFFFFFF", true, -1},
        {"12 \t", true, 12},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"--5", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"0x", false, 0},
        {"0xG", false, 0},
        {"ab", false, 0},
        {"+5", false, 0},
        {"4294967296", false, 0},
        {"99999999999", false, 0},
        {"-4294967296", false, 0},
        {"0x100000000", false, 0},
        // Far past 64 bits: must not wrap around into a small number.
        {"18446744073709551617", false, 0},
        {"0x10000000000000001", false, 0},
    };
    for (const IntCase& c : cases) {
        // A new node for each case is needed, because AddAttribute keeps the first value of a name
        // and would ignore the later texts.
        vorn::XMLTreeNode node("n");
        node.AddAttribute("v", c.text);
        // A value no case expects, so that a failed read which still writes its output is noticed.
        int32_t value = 12345;
        EXPECT_EQ(node.GetAttributeInt("v", &value), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(value, 12345) << '"' << c.text << '"';
        EXPECT_EQ(node.GetAttributeInt("v", -99), c.ok ? c.value : -99) << '"' << c.text << '"';
    }
}

TEST(XMLTree, EditingMarksNodesModified) {
    vorn::XMLTreeNode root("root");
    EXPECT_FALSE(root.IsModified());
    vorn::XMLTreeNode* child = root.CreateChild("child");
    ASSERT_TRUE(child);
    EXPECT_TRUE(root.IsModified());
    EXPECT_EQ(child->GetParent(), &root);
    root.ClearModified();
    // The flag is set on the edited node alone and does not climb to the parent. To learn whether
    // a tree changed, one has to look at its nodes too.
    child->AddAttribute("k", "v");
    EXPECT_TRUE(child->IsModified());
    EXPECT_FALSE(root.IsModified());
    child->ClearModified();
    child->AddAttribute("K", "other");  // already there: no change
    EXPECT_FALSE(child->IsModified());
    EXPECT_STREQ(child->GetAttribute("k"), "v");
    child->AddData("piece");
    EXPECT_TRUE(child->IsModified());
    // Clearing does go down: called on root, it also resets the flag that AddData has just set on
    // child.
    root.ClearModified();
    EXPECT_FALSE(child->IsModified());
    // Null is ignored by both calls and does not count as a change.
    root.AddChild(nullptr);
    root.AddChildCopy(nullptr);
    EXPECT_FALSE(root.IsModified());
    // The destructor takes the node out of its parent's list, so root does not keep a dangling
    // pointer and will not touch the node again.
    delete child;  // unlinks itself
    EXPECT_TRUE(root.IsModified());
    EXPECT_EQ(root.GetChildCount(), 0u);
    root.ClearModified();
    // The node itself is linked in, not a copy, and the test does not delete it afterwards.
    // AddChildCopy is the call for a node that has to stay where it is.
    root.AddChild(new vorn::XMLTreeNode("adopted"));
    EXPECT_TRUE(root.IsModified());
    EXPECT_EQ(root.GetChild(0)->GetParent(), &root);
    root.ClearModified();
    // Drops the children but keeps the name, as the text below shows.
    root.Clear();
    EXPECT_TRUE(root.IsModified());
    EXPECT_EQ(Describe(&root), "(root)");
}

TEST(XMLTree, CopiesAreIndependent) {
    auto tree = ParseScript();
    ASSERT_TRUE(tree);
    // Taken now because the source tree is destroyed before the comparison.
    const std::string before = Describe(tree->FindChild("OrvaneSetup"));
    vorn::XMLTreeNode holder("holder");
    holder.AddChildCopy(tree->FindChild("OrvaneSetup"));
    // Copying a node brings its whole subtree, but not its place: the copy has no parent and
    // starts unmodified, though the original sits inside a tree.
    std::unique_ptr<vorn::XMLTreeNode> direct(
        new vorn::XMLTreeNode(*tree->FindNode("OrvaneSetup/Install")));
    EXPECT_EQ(direct->GetParent(), nullptr);
    EXPECT_FALSE(direct->IsModified());
    EXPECT_FALSE(tree->IsModified());
    EXPECT_EQ(tree->GetChildCount(), 1u);
    tree.reset();  // destroying the source leaves both copies whole
    ASSERT_EQ(holder.GetChildCount(), 1u);
    EXPECT_EQ(Describe(holder.GetChild(0)), before);
    EXPECT_EQ(holder.GetChild(0)->GetParent(), &holder);
    // Walks the copied links after the source is gone, so a pointer left aimed at the old tree
    // would show here.
    EXPECT_STREQ(holder.GetChild(0)->GetAttribute("Install/Files/File/Name"), "a.dat");
    EXPECT_EQ(Describe(direct.get()),
              "(Install [Flag=FALSE] [GameExeName=game.exe] [Neg=-5] [Size= 0x1A ] [Yes=yes] "
              "(Files [SKU=1] (File [Name=a.dat]) (File [Name=b.dat])))");
}

TEST(XMLTree, StringsReuseAndGrowTheirBlocks) {
    struct SizeCase {
        size_t length;
        uint32_t capacity;
        uint8_t pool;
    };
    // A text of n bytes (with its NUL) takes the first block larger than n.
    const SizeCase cases[] = {
        {0, 8, 0},   {6, 8, 0},   {7, 16, 1},  {15, 32, 2},
        {31, 64, 3}, {62, 64, 3}, {63, 64, 4}, {100, 101, 4},
    };
    for (const SizeCase& c : cases) {
        // Starts with no block, since Assign looks at the block already held to decide whether it
        // can be reused.
        vorn::XMLTreeString s = {};
        std::string text(c.length, 'q');
        ASSERT_TRUE(s.Assign(text.c_str()));
        EXPECT_EQ(s.capacity, c.capacity) << c.length;
        EXPECT_EQ(s.pool, c.pool) << c.length;
        EXPECT_EQ(std::string(s.Get()), text);
        s.Release();
        EXPECT_EQ(s.Get(), nullptr);
    }
    vorn::XMLTreeString s = {};
    ASSERT_TRUE(s.Assign("a fairly long text of thirty"));
    // The text takes 29 bytes with its NUL and so a block of 32. "short" needs 6 and would fit a
    // block of 8, but the larger one is kept rather than exchanged.
    char* block = s.text;
    ASSERT_TRUE(s.Assign("short"));
    EXPECT_EQ(s.text, block);  // fits: same block
    EXPECT_STREQ(s.Get(), "short");
    ASSERT_TRUE(s.Assign(std::string(200, 'z').c_str()));
    EXPECT_EQ(s.pool, vorn::XMLTreeString::kHeapPool);
    EXPECT_EQ(std::string(s.Get()), std::string(200, 'z'));
    // Assigning null leaves the string without text, as Release does in the loop above.
    ASSERT_TRUE(s.Assign(nullptr));
    EXPECT_EQ(s.Get(), nullptr);
}

}  // namespace
