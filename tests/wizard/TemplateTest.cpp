// Every dialog template linked from the resource script, read back from the
// executable and compared with the table the pages are designed from.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>
#include <vector>

namespace {

// Parses the dialog templates out of the running executable's own resources and compares them with
// a table of expected sizes, styles and controls. Reader walks the raw bytes, ReadDialog uses it
// to fill a Dialog with its Controls, and the test sets that beside the Expected entry from Table.
// Controls are matched by position, not by id, so the rows must stand in the template's order. A
// last test checks the width of the program's icon.
struct Control {
    int id;  // -1: none
    std::wstring cls;
    int x, y, w, h;
    DWORD style;
};

// Sizes are in dialog units, not pixels. The font fields are filled only when the style has
// DS_SETFONT.
struct Dialog {
    int w, h;
    DWORD style;
    std::wstring font;
    int pointSize;
    std::vector<Control> controls;
};

// A template of the DIALOGEX layout.
class Reader {
public:
    // The start is kept because alignment is counted from the beginning of the template.
    explicit Reader(const BYTE* p) : p_(p), start_(p) {}
    WORD Word() {
        WORD v;
        // Copied rather than read through a cast pointer, so the position needs no particular
        // alignment.
        memcpy(&v, p_, 2);
        p_ += 2;
        return v;
    }
    DWORD Dword() {
        DWORD v;
        memcpy(&v, p_, 4);
        p_ += 4;
        return v;
    }
    // Stops after the terminating zero, so an empty string still uses up one word.
    std::wstring Text() {
        std::wstring s;
        for (WORD c; (c = Word()) != 0;) s += wchar_t(c);
        return s;
    }
    // A name or an ordinal: predefined classes come back by name.
    std::wstring NameOrOrdinal() {
        WORD first;
        // Looks at the first word without moving on, because for a string it is already the first
        // character and Text must read it again. A first word of 0 gives an empty string, which is
        // how an absent menu, class or title is stored.
        memcpy(&first, p_, 2);
        if (first != 0xFFFF) return Text();
        Word();
        WORD ordinal = Word();
        static const wchar_t* names[] = {L"Button",  L"Edit",      L"Static",
                                         L"ListBox", L"ScrollBar", L"ComboBox"};
        // The six predefined classes have the ordinals 0x80 to 0x85; 0x85 gives index 5, ComboBox.
        if (ordinal >= 0x80 && ordinal <= 0x85) return names[ordinal - 0x80];
        // Other ordinals, such as a resource number in place of a title, come back as text: 180
        // becomes "#180".
        return L"#" + std::to_wstring(ordinal);
    }
    void AlignDword() {
        while ((p_ - start_) % 4) ++p_;
    }
    void Skip(size_t n) { p_ += n; }

private:
    const BYTE* p_;
    const BYTE* start_;
};

// Returns false when the template is missing or is not in the extended layout. The fields carry no
// tags, so even those the test ignores have to be read in order; leaving one out would shift
// everything after it.
bool ReadDialog(int id, Dialog* out) {
    // A null module means the executable itself, and type 5 is RT_DIALOG.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
    if (!found) return false;
    // The pointer leads into the loaded module's image, so there is nothing to free.
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    Reader r(bytes);
    // The || operator fixes the order of the two reads: version first, then signature.
    if (r.Word() != 1 || r.Word() != 0xFFFF) return false;  // DIALOGEX only
    r.Dword();                                              // help id
    r.Dword();                                              // extended style
    out->style = r.Dword();
    WORD count = r.Word();
    // The dialog's own x and y, which the table does not cover.
    r.Word();
    r.Word();
    // Stored as signed 16-bit values; without the cast, 0xFFFF would come out as 65535 instead of
    // -1.
    out->w = short(r.Word());
    out->h = short(r.Word());
    r.NameOrOrdinal();  // menu
    r.NameOrOrdinal();  // class
    r.Text();           // caption
    // These fields exist only with DS_SETFONT. Reading them without it would consume the start of
    // the first control.
    if (out->style & DS_SETFONT) {
        out->pointSize = r.Word();
        // The weight, then one byte each for italic and character set.
        r.Word();
        r.Skip(2);
        out->font = r.Text();
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, but the strings before it end on any WORD: from
        // offset 70 this moves on to 72.
        r.AlignDword();
        Control c;
        // Help id and extended style, which come before the style in this layout.
        r.Dword();
        r.Dword();
        c.style = r.Dword();
        c.x = short(r.Word());
        c.y = short(r.Word());
        c.w = short(r.Word());
        c.h = short(r.Word());
        c.id = int(LONG(r.Dword()));
        c.cls = r.NameOrOrdinal();
        // The title, as text or as a resource ordinal.
        r.NameOrOrdinal();
        // The word read here is the length of the creation data that follows it, so the two moves
        // together step over the whole block.
        r.Skip(r.Word());
        out->controls.push_back(c);
    }
    return true;
}

// One row: the control's id, class, rectangle, the style bits it must have
// and those it must not.
struct Row {
    int id;
    const wchar_t* cls;
    int x, y, w, h;
    // For buttons and combo boxes the low bits hold a kind that is compared as a number, so
    // leaving it out still asks for kind 0. Button 1006 lists only WS_DISABLED and must therefore
    // be a plain push button.
    DWORD must;
    DWORD mustNot;
};

struct Expected {
    int dialog;
    int w, h;
    DWORD must;
    DWORD mustNot;
    std::vector<Row> rows;
};

const DWORD kBs = 0x0F;  // the button type nibble is checked through the class's own values

std::vector<Expected> Table() {
    const DWORD page = WS_CHILD | DS_SETFONT;
    // Pages must not be visible from the template. The same holds for the host, 102, which the
    // wizard program shows itself once the start-up checks have passed.
    const DWORD pageNot = WS_CAPTION | WS_BORDER | WS_VISIBLE;
    return {
        {102,
         319,
         196,
         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT,
         WS_VISIBLE,
         {{1008, L"Button", 56, 176, 50, 14, BS_PUSHBUTTON, WS_DISABLED | BS_DEFPUSHBUTTON},
          {1006, L"Button", 111, 176, 50, 14, WS_DISABLED, BS_DEFPUSHBUTTON},
          {1007, L"Button", 168, 176, 50, 14, BS_DEFPUSHBUTTON, WS_DISABLED},
          {1009, L"Button", 226, 176, 50, 14, WS_DISABLED, BS_DEFPUSHBUTTON},
          {-1, L"Button", 7, 7, 305, 164, BS_GROUPBOX, 0}}},
        {177,
         292,
         150,
         page | WS_CLIPCHILDREN,
         pageNot,
         {{1085, L"Static", 162, 59, 123, 12, SS_CENTER, 0},
          {1087, L"ComboBox", 160, 74, 128, 86, CBS_DROPDOWNLIST | WS_VSCROLL, CBS_SORT},
          {1094, L"Static", 3, 3, 133, 147, 0, SS_TYPEMASK}}},
        {109,
         296,
         147,
         page,
         pageNot,
         {{1035, L"Button", 8, 123, 270, 10, BS_AUTORADIOBUTTON, 0},
          {1036, L"Button", 8, 136, 270, 10, BS_AUTORADIOBUTTON, 0},
          {1041, L"RICHEDIT", 5, 5, 288, 110, ES_READONLY | ES_MULTILINE | WS_BORDER | WS_VSCROLL,
           0}}},
        {105,
         281,
         142,
         page | WS_CLIPCHILDREN,
         pageNot,
         {{1020, L"Static", 19, 21, 260, 22, SS_CENTER, 0},
          {1021, L"Static", 15, 50, 264, 29, SS_CENTER, 0},
          {1090, L"Button", 15, 105, 258, 18, BS_AUTORADIOBUTTON | BS_MULTILINE, 0},
          {1089, L"Button", 15, 127, 250, 10, BS_AUTORADIOBUTTON, 0}}},
        {106,
         300,
         155,
         page | WS_CLIPCHILDREN,
         pageNot,
         {{1022, L"Static", 7, 7, 176, 72, SS_LEFT, SS_CENTER},
          {1098, L"Static", 8, 85, 83, 8, SS_LEFT, SS_CENTER},
          {1097, L"ComboBox", 7, 101, 171, 14, CBS_DROPDOWNLIST, CBS_SORT},
          {-1, L"Button", 5, 121, 288, 29, BS_GROUPBOX, 0},
          {1000, L"Edit", 11, 130, 222, 14, WS_BORDER | ES_AUTOHSCROLL, ES_MULTILINE | ES_READONLY},
          {1001, L"Button", 240, 130, 47, 14, BS_PUSHBUTTON, BS_DEFPUSHBUTTON},
          {1096, L"Static", 190, 7, 103, 107, 0, SS_TYPEMASK}}},
        {110,
         281,
         142,
         page,
         pageNot,
         {{1072, L"Static", 5, 5, 270, 8, SS_LEFT, SS_CENTER},
          {1062, L"Static", 17, 16, 260, 8, SS_CENTER, 0},
          {1070, L"Edit", 15, 30, 264, 14, ES_READONLY | WS_BORDER, 0},
          {1000, L"Static", 17, 51, 260, 8, SS_CENTER, 0},
          {1069, L"Edit", 15, 65, 264, 14, ES_READONLY | WS_BORDER, 0},
          {1064, L"Static", 17, 89, 260, 8, SS_CENTER, 0},
          {1068, L"Edit", 15, 102, 264, 14, ES_READONLY | WS_BORDER, 0},
          {1067, L"Static", 5, 130, 270, 8, SS_CENTER, 0}}},
        {107,
         295,
         150,
         page,
         pageNot,
         {{1093, L"Static", 7, 7, 166, 111, 0, SS_TYPEMASK},
          {1018, L"Static", 193, 14, 80, 100, SS_LEFT, SS_CENTER},
          {1013, L"msctls_progress32", 7, 129, 281, 14, PBS_SMOOTH | WS_BORDER, 0}}},
        {108,
         295,
         150,
         page | WS_CLIPCHILDREN,
         pageNot,
         {{1019, L"Static", 5, 9, 177, 30, SS_LEFT, SS_CENTER},
          {1014, L"Button", 7, 55, 160, 22, BS_AUTOCHECKBOX | BS_MULTILINE, 0},
          {1039, L"Button", 7, 80, 160, 23, BS_AUTOCHECKBOX, 0},
          {1040, L"Button", 7, 105, 160, 21, BS_AUTOCHECKBOX, 0},
          {1042, L"Button", 7, 136, 115, 10, BS_AUTOCHECKBOX, WS_VISIBLE},
          {1095, L"Static", 187, 7, 101, 136, 0, SS_TYPEMASK}}},
    };
}

TEST(TemplateTest, EveryTemplateHasTheDesignedControls) {
    for (const Expected& e : Table()) {
        SCOPED_TRACE("template " + std::to_string(e.dialog));
        Dialog d;
        // Fatal, so a template that cannot be read ends the test and the entries after it are not
        // compared.
        ASSERT_TRUE(ReadDialog(e.dialog, &d));
        EXPECT_EQ(d.w, e.w);
        EXPECT_EQ(d.h, e.h);
        EXPECT_EQ(d.style & e.must, e.must);
        EXPECT_EQ(d.style & e.mustNot, 0u);
        EXPECT_EQ(d.font, L"Tahoma");
        EXPECT_EQ(d.pointSize, 8);
        // Has to be fatal: the loop below uses one index for both lists.
        ASSERT_EQ(d.controls.size(), e.rows.size());
        for (size_t i = 0; i < e.rows.size(); ++i) {
            const Row& row = e.rows[i];
            const Control& c = d.controls[i];
            SCOPED_TRACE("control " + std::to_string(row.id));
            // An id of -1 may be stored as a 16-bit 0xFFFF or as a full DWORD; both count as
            // "none".
            EXPECT_EQ(c.id == 0xFFFF ? -1 : c.id, row.id);
            // Window class names ignore case, so the comparison does too.
            EXPECT_EQ(_wcsicmp(c.cls.c_str(), row.cls), 0)
                << std::string(c.cls.begin(), c.cls.end());
            EXPECT_EQ(c.x, row.x);
            EXPECT_EQ(c.y, row.y);
            EXPECT_EQ(c.w, row.w);
            EXPECT_EQ(c.h, row.h);
            // Button kinds and combo kinds are numbers in the low bits, not flags.
            DWORD kindMask = row.cls == std::wstring(L"Button")     ? kBs
                             : row.cls == std::wstring(L"ComboBox") ? 0x3u
                                                                    : 0u;
            if (kindMask) {
                // Bit tests would let wrong kinds through: BS_AUTOCHECKBOX is 3 and BS_OWNERDRAW
                // is 11, and 11 & 3 is 3. Comparing the whole number tells them apart.
                EXPECT_EQ(c.style & kindMask, row.must & kindMask);
                EXPECT_EQ(c.style & (row.must & ~kindMask), row.must & ~kindMask);
                EXPECT_EQ(c.style & (row.mustNot & ~kindMask), 0u);
                // A barred kind is a number as well, so it is compared only when the row names
                // one. BS_DEFPUSHBUTTON is 1; kind 0 cannot be barred this way.
                if (row.mustNot & kindMask) {
                    EXPECT_NE(c.style & kindMask, row.mustNot & kindMask);
                }
            } else {
                // SS_LEFT is 0 and asks for nothing here, which is why rows for left-aligned text
                // bar SS_CENTER instead. Barring SS_TYPEMASK requires all the type bits to be 0.
                EXPECT_EQ(c.style & row.must, row.must);
                EXPECT_EQ(c.style & row.mustNot, 0u);
            }
        }
    }
}

TEST(TemplateTest, TheIconGroupIsThere) {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(180));
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm = {};
    // A monochrome icon has no colour bitmap. Its mask then holds two images, one above the other,
    // so the height would be doubled but the width still holds.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    // GetIconInfo creates new bitmaps that the caller must delete. The icon from LoadIconW is
    // shared and is not destroyed.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

}  // namespace
