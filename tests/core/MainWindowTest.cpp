// The main window's picture: where it goes, what a paint leaves on the
// screen (read back from the window), the fill colour, the cached scaling,
// and the choice among the candidates on virtual desktops of given sizes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "config/Archives.h"
#include "core/MainWindow.h"

namespace {

// Quadrants of distinct colours, so that a read-back pixel tells which part
// of the picture landed where.
constexpr uint32_t kTopLeft = 0xFFC00000, kTopRight = 0xFF00C000, kBottomLeft = 0xFF0000C0,
                   kBottomRight = 0xFFC0C000;

// Owns the pixels that g_Background points to, so it must not be resized or cleared while that
// picture is in use.
std::vector<uint32_t> g_Pixels;

void UseQuadrantPicture(uint32_t w, uint32_t h) {
    g_Pixels.assign(static_cast<size_t>(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            g_Pixels[y * w + x] = y < h / 2 ? (x < w / 2 ? kTopLeft : kTopRight)
                                            : (x < w / 2 ? kBottomLeft : kBottomRight);
    // Set after the fill, because assign may move the vector's storage and leave an earlier
    // pointer dangling.
    g_Background = {g_Pixels.data(), w, h};
}

void UseNoPicture() {
    g_Background = {nullptr, 0, 0};
}

// 0xRRGGBB of a pixel of a 32-bit top-down capture.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Drops the top byte, which carries no colour in a BI_RGB bitmap. The caller must keep x and y
    // inside the capture, as there is no range check.
    uint32_t At(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
};

// What the window shows, read from its own device context.
Capture CaptureWindow(HWND window) {
    RECT rc;
    GetClientRect(window, &rc);
    Capture c;
    c.width = rc.right, c.height = rc.bottom;
    c.pixels.assign(static_cast<size_t>(c.width) * c.height, 0);
    HDC wdc = GetDC(window);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO bi = {};
    // The negative height makes the bitmap top-down, so row 0 is the top row as At expects. At 32
    // bits a pixel the rows have no padding, which lets a single memcpy take them all.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.width, -c.height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, c.width, c.height, wdc, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the flush completes the blit before the bits are
    // read directly.
    GdiFlush();
    memcpy(c.pixels.data(), bits, c.pixels.size() * 4);
    // A bitmap cannot be deleted properly while it is selected into a device context, so the old
    // one goes back in first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(window, wdc);
    return c;
}

// Allows 8 steps in each colour channel, for the small shifts that scaling and JPEG coding cause,
// and ignores the top byte. 0xC00000 matches 0xC80000 but not 0xC90000.
bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8) {
        int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
        if (d < -8 || d > 8) return false;
    }
    return true;
}

class MainWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc = {};
        // With these styles a change of size invalidates the whole client area. The test of the
        // cached scaling relies on this when it resizes the window and expects a repaint.
        wc.style = CS_VREDRAW | CS_HREDRAW;
        wc.lpfnWndProc = MainWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        // Black is the colour the far-shape test expects in the bands, which PaintBackground
        // itself leaves undrawn.
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"INSTALL";
        RegisterClassW(&wc);
    }

    // A captionless window whose client area is exactly w x h, painted.
    HWND Show(int w, int h) {
        // WS_POPUP without a border style has no frame, so the window size is the client size.
        // Topmost keeps ordinary windows from covering the pixels that are read back.
        HWND window =
            CreateWindowExW(WS_EX_TOPMOST, L"INSTALL", L"main", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        Pump();
        return window;
    }
    // Empties the queue five times with 20 ms between, so messages that arrive shortly after the
    // first round are handled too.
    static void Pump() {
        MSG msg;
        for (int i = 0; i < 5; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(20);
        }
    }
    void TearDown() override { UseNoPicture(); }
};

// Close shapes are stretched over the whole client area; others are fitted and centred. 1024 x 768
// in 1920 x 1050 keeps the full height, takes 1050 * 1024 / 768 = 1400 in width and starts at
// (1920 - 1400) / 2 = 260. In the last row the fitted height would be 3 / 1000 of a pixel, so
// nothing is placed.
TEST(PlaceBackground, StretchesNearShapesAndFitsOthers) {
    struct Case {
        int cw, ch;
        uint32_t iw, ih;
        BackgroundPlacement expected;
    } cases[] = {
        {1024, 740, 1024, 768, {0, 0, 1024, 740}},      // 3.8 % apart: covered, squeezed
        {1920, 1050, 1024, 768, {260, 0, 1400, 1050}},  // 37 % apart: bands left and right
        {1024, 1000, 1280, 720, {0, 212, 1024, 576}},   // bands above and below
        {1280, 720, 1280, 720, {0, 0, 1280, 720}},
        {1120, 1000, 1000, 1000, {60, 0, 1000, 1000}},  // 12 % apart: fitted
        {0, 740, 1024, 768, {0, 0, 0, 0}},              // minimised: nothing
        {1024, 0, 1024, 768, {0, 0, 0, 0}},
        {3, 1000, 1000, 1},  // picture thinner than a pixel
    };
    // Index 7 is the row without an expected placement; a row inserted before it would shift this
    // index.
    cases[7].expected = {0, 0, 0, 0};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cw << "x" << k.ch << " / " << k.iw << "x" << k.ih);
        BackgroundPlacement p = PlaceBackground(k.cw, k.ch, k.iw, k.ih);
        EXPECT_EQ(p.x, k.expected.x);
        EXPECT_EQ(p.y, k.expected.y);
        EXPECT_EQ(p.width, k.expected.width);
        EXPECT_EQ(p.height, k.expected.height);
    }
}

TEST_F(MainWindow, ANearShapeCoversTheWholeWindow) {
    UseQuadrantPicture(1024, 768);
    HWND window = Show(1024, 740);
    Capture c = CaptureWindow(window);
    EXPECT_TRUE(Near(c.At(0, 0), kTopLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(1023, 0), kTopRight & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(0, 739), kBottomLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(1023, 739), kBottomRight & 0xFFFFFF));
    // The squeeze keeps the halves where they were: the colour changes at
    // the middle of each direction.
    EXPECT_TRUE(Near(c.At(510, 100), kTopLeft & 0xFFFFFF));
    // The picture's halves meet at column 512 and, squeezed from 768 to 740 rows, at row 370. The
    // samples stay two or three pixels away from these edges, where scaling blends the colours.
    EXPECT_TRUE(Near(c.At(514, 100), kTopRight & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(100, 367), kTopLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(100, 373), kBottomLeft & 0xFFFFFF));
    DestroyWindow(window);
}

TEST_F(MainWindow, AFarShapeKeepsItsProportionsBetweenBlackBands) {
    // 1920 x 1050 as 640 x 350 (the same shape), so that it fits the screen:
    // about 466 x 350, centred.
    UseQuadrantPicture(1024, 768);
    // The exact width is 350 * 1024 / 768 = 466.67, so the bounds accept rounding either way.
    BackgroundPlacement p = PlaceBackground(640, 350, 1024, 768);
    ASSERT_GE(p.width, 465);
    ASSERT_LE(p.width, 467);
    ASSERT_GE(p.height, 349);
    ASSERT_EQ(p.x, (640 - p.width) / 2);
    HWND window = Show(640, 350);
    Capture c = CaptureWindow(window);
    const int right = p.x + p.width - 1, bottom = p.y + p.height - 1;
    EXPECT_EQ(c.At(0, 0), 0u);
    // The columns directly beside the picture must already be black, which catches a placement
    // that is off by one pixel.
    EXPECT_EQ(c.At(p.x - 1, bottom), 0u);
    EXPECT_EQ(c.At(right + 1, 0), 0u);
    EXPECT_EQ(c.At(639, 349), 0u);
    EXPECT_TRUE(Near(c.At(p.x, p.y), kTopLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(right, p.y), kTopRight & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(p.x, bottom), kBottomLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(c.At(right, bottom), kBottomRight & 0xFFFFFF));
    DestroyWindow(window);
}

TEST_F(MainWindow, TheExactSizesOfTheFitCaseInAMemoryPicture) {
    // 1920 x 1050 does not fit the test screen; PaintBackground draws into
    // a device context of that size instead.
    UseQuadrantPicture(1024, 768);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1920, -1050, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    uint32_t* px = static_cast<uint32_t*>(bits);
    // Magenta does not occur in the picture, so a pixel that still has it was not drawn.
    for (int i = 0; i < 1920 * 1050; ++i) px[i] = 0x00FF00FF;
    RECT client = {0, 0, 1920, 1050};
    PaintBackground(mem, client, client);
    GdiFlush();
    auto at = [&](int x, int y) { return px[y * 1920 + x] & 0xFFFFFF; };
    // The picture covers columns 260 to 1659. Columns 259 and 1660 keep the marker, which shows
    // that PaintBackground does not fill the bands.
    EXPECT_EQ(at(259, 0), 0xFF00FFu);
    EXPECT_EQ(at(1660, 1049), 0xFF00FFu);
    EXPECT_TRUE(Near(at(260, 0), kTopLeft & 0xFFFFFF));
    EXPECT_TRUE(Near(at(1659, 1049), kBottomRight & 0xFFFFFF));
    // Only the update rectangle is drawn.
    for (int i = 0; i < 1920 * 1050; ++i) px[i] = 0x00FF00FF;
    // The right and bottom edges of a RECT are exclusive: (399, 9) is the last pixel inside, while
    // (400, 9) and (300, 10) lie just outside.
    RECT update = {0, 0, 400, 10};
    PaintBackground(mem, client, update);
    GdiFlush();
    EXPECT_TRUE(Near(at(399, 9), kTopLeft & 0xFFFFFF));
    EXPECT_EQ(at(400, 9), 0xFF00FFu);
    EXPECT_EQ(at(300, 10), 0xFF00FFu);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

TEST_F(MainWindow, NoPictureShowsTheFillColour) {
    UseNoPicture();
    HWND window = Show(300, 200);
    Capture c = CaptureWindow(window);
    EXPECT_EQ(c.At(0, 0), 0x206080u);  // RGB (32, 96, 128)
    EXPECT_EQ(c.At(299, 199), 0x206080u);
    DestroyWindow(window);
}

TEST_F(MainWindow, ASecondPaintAtTheSameSizeReusesTheScaledPicture) {
    UseQuadrantPicture(64, 48);
    HWND window = Show(320, 240);
    // Show has already painted once and built the scaled picture, so the count taken here is the
    // baseline.
    const uint32_t builds = g_ScaledBackgroundBuilds;
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    EXPECT_EQ(g_ScaledBackgroundBuilds, builds);
    // 330 x 240 is still within the stretching range of a 64 x 48 picture, so the scaled width
    // changes with the window and exactly one new build is due.
    SetWindowPos(window, nullptr, 0, 0, 330, 240, SWP_NOZORDER);
    UpdateWindow(window);
    EXPECT_EQ(g_ScaledBackgroundBuilds, builds + 1);
    DestroyWindow(window);
}

TEST_F(MainWindow, AMinimisedWindowPaintsNothing) {
    UseQuadrantPicture(64, 48);
    const uint32_t builds = g_ScaledBackgroundBuilds;
    HDC screen = GetDC(nullptr);
    RECT empty = {0, 0, 0, 0}, update = {0, 0, 10, 10};
    PaintBackground(screen, empty, update);
    // One zero side is enough to count as minimised. The update rectangle is not empty, so it is
    // the client size that must stop the work before a build is counted.
    RECT flat = {0, 0, 500, 0};
    PaintBackground(screen, flat, update);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(g_ScaledBackgroundBuilds, builds);
}

TEST_F(MainWindow, ABitmapThatCannotBeMadeLeavesTheFillColour) {
    // A client area whose scaled picture would need 14 GB: no DIB section.
    UseQuadrantPicture(64, 64);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The client area is square like the picture, so the scaled copy would need all 60000 x 60000
    // pixels at 4 bytes each. The small update rectangle matches the 16 x 16 bitmap that is drawn
    // into.
    RECT client = {0, 0, 60000, 60000}, update = {0, 0, 16, 16};
    PaintBackground(mem, client, update);
    GdiFlush();
    EXPECT_EQ(static_cast<uint32_t*>(bits)[0] & 0xFFFFFF, 0x206080u);
    EXPECT_EQ(static_cast<uint32_t*>(bits)[255] & 0xFFFFFF, 0x206080u);
    // After the failure no bitmap may be left recorded as the cached one.
    EXPECT_EQ(g_ScaledBackground.bitmap, nullptr);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// --- The choice on virtual desktops -----------------------------------------

// Run inside `explorer /desktop=...`: choose and write the result.
TEST(BackgroundChoiceChild, Report) {
    // The variable tells the child process from an ordinary run of all tests, where this test
    // skips itself.
    const char* out = getenv("ORVANE_CORE_CHOICE_OUT");
    if (!out) GTEST_SKIP() << "runs only as the child of BackgroundChoice";
    ASSERT_TRUE(MountArchives(GetModuleHandleW(nullptr)));
    ChooseBackgroundImage();
    FILE* f = fopen(out, "w");
    ASSERT_NE(f, nullptr);
    uint32_t centre =
        g_Background.pixels
            ? g_Background
                  .pixels[g_Background.height / 2 * g_Background.width + g_Background.width / 2]
            : 0;
    // ChooseOnDesktop reads these five fields back in the same order, so both formats have to
    // change together.
    fprintf(f, "%d %d %u %u %06x\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
            g_Background.width, g_Background.height, centre & 0xFFFFFF);
    fclose(f);
}

// The zeros remain when the child never reports, and then the caller's size checks fail.
struct Chosen {
    int screenWidth = 0, screenHeight = 0;
    unsigned width = 0, height = 0, colour = 0;
};

// Starts this test program again inside a virtual desktop of the given size and reads its choice
// from a file. The file's name travels in an environment variable, which the child inherits
// through explorer; it is set before the start and cleared right after.
Chosen ChooseOnDesktop(int w, int h) {
    char out[MAX_PATH];
    snprintf(out, sizeof(out), "C:\\orvane-core-choice-%lu-%dx%d.txt", GetCurrentProcessId(), w, h);
    DeleteFileA(out);
    SetEnvironmentVariableA("ORVANE_CORE_CHOICE_OUT", out);
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // For process 1234 and 1920 x 1080 this gives /desktop=core1234x1920,1920x1080, then the
    // quoted program path and the filter. The width in the desktop's name keeps the two cases on
    // separate desktops.
    std::wstring args = L"/desktop=core" + std::to_wstring(GetCurrentProcessId()) + L"x" +
                        std::to_wstring(w) + L"," + std::to_wstring(w) + L"x" + std::to_wstring(h) +
                        L" \"" + self + L"\" --gtest_filter=BackgroundChoiceChild.*";
    ChildProcess explorer;
    Chosen chosen;
    EXPECT_TRUE(explorer.Start(L"C:\\windows\\explorer.exe", args));
    SetEnvironmentVariableA("ORVANE_CORE_CHOICE_OUT", nullptr);
    // Waits up to about 30 seconds. The file can be opened before the child has finished writing
    // it, so fewer than five fields means trying again.
    for (int i = 0; i < 300; ++i) {
        Sleep(100);
        FILE* f = fopen(out, "r");
        if (!f) continue;
        int n = fscanf(f, "%d %d %u %u %x", &chosen.screenWidth, &chosen.screenHeight,
                       &chosen.width, &chosen.height, &chosen.colour);
        fclose(f);
        if (n == 5) break;
    }
    DWORD code;
    explorer.Wait(10000, &code);
    DeleteFileA(out);
    return chosen;
}

// 1920 x 1080 has the 16:9 shape of the blue candidate. 1600 x 1200 is 4:3 like both the red and
// the lime one, and red must win because it comes first.
TEST(BackgroundChoice, TheClosestShapeWinsAndEqualShapesKeepTheFirst) {
    // Candidates: 1024 x 768 red, then 1280 x 720 blue, a missing file and
    // 1024 x 768 lime (the shape of the first).
    struct Case {
        int w, h;
        unsigned width, height, colour;
    } cases[] = {
        {1920, 1080, 1280, 720, 0x0000FE},
        {1600, 1200, 1024, 768, 0xFE0000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
        Chosen c = ChooseOnDesktop(k.w, k.h);
        EXPECT_EQ(c.screenWidth, k.w);
        EXPECT_EQ(c.screenHeight, k.h);
        EXPECT_EQ(c.width, k.width);
        EXPECT_EQ(c.height, k.height);
        EXPECT_TRUE(Near(c.colour, k.colour)) << std::hex << c.colour;
    }
}

}  // namespace
