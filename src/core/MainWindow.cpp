#include "core/MainWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "config/Archives.h"
#include "config/ScriptReaders.h"
#include "config/SetupScript.h"
#include "services/GdiHandles.h"
#include "image/JpegDecode.h"
#include "image/Resample.h"
#include "vornXML/XMLTree.h"
#include "wizardbase/WizardFramework.h"

BackgroundImage g_Background = {nullptr, 0, 0};
ScaledBackground g_ScaledBackground = {};
uint32_t g_ScaledBackgroundBuilds = 0;

// The three outputs are written only on success. The pixels come from the locked image, so a
// caller that needs them longer must copy them before FreeJpegImage.
ISMIMAGE* LoadJpegFromArchive(const wchar_t* name, uint32_t* width, uint32_t* height,
                              uint32_t** pixels) {
    if (!g_FileSysFs || !name || !*name) return nullptr;
    FSFILE* file = g_FileSysFs->OpenFile(name);
    if (!file) return nullptr;
    const uint32_t size = file->GetSize();
    // An empty file, a failed allocation and a failed read all leave got at 0, so they share the
    // null return below.
    uint8_t* data = size ? new (std::nothrow) uint8_t[size] : nullptr;
    uint32_t got = data ? file->Read(data, size) : 0;
    file->Close();
    JPEGIMAGE* image = got ? DecodeJpeg(data, got) : nullptr;
    delete[] data;
    if (!image) return nullptr;
    ImageDesc desc = image->Lock(kImageLockRead);
    *width = desc.width;
    *height = desc.height;
    *pixels = desc.pixels;
    return image;
}

namespace {

// Keeps the candidate when its shape is strictly closer to the screen's.
void ConsiderCandidate(const wchar_t* name, float screen, float* best) {
    uint32_t w = 0, h = 0;
    uint32_t* pixels = nullptr;
    ISMIMAGE* image = LoadJpegFromArchive(name, &w, &h, &pixels);
    if (!image) return;
    // Rounded to single precision before it is compared: with the x87's
    // wider registers an equal shape would otherwise look closer than the
    // stored one, and a later candidate of the same shape would win.
    volatile float rounded = static_cast<float>(w) / static_cast<float>(h);
    const float shape = rounded;
    // Distance counts in both directions. On a 1920 x 1200 screen (1.6), a 4:3 picture is 0.267
    // away and a 16:9 one 0.178, so the 16:9 picture wins whichever comes first.
    if (std::fabs(*best - screen) > std::fabs(shape - screen)) {
        const size_t count = static_cast<size_t>(w) * h;
        // The decoded image is freed below, so the winner needs its own copy. If this allocation
        // fails, the previous picture and its score stay, and later candidates are still measured
        // against them.
        uint32_t* copy = static_cast<uint32_t*>(malloc(count * 4));
        if (copy) {
            memcpy(copy, pixels, count * 4);
            free(g_Background.pixels);
            g_Background = {copy, w, h};
            *best = shape;
        }
    }
    FreeJpegImage(image);
}

}  // namespace

void ChooseBackgroundImage() {
    const int sw = GetSystemMetrics(SM_CXMAXIMIZED);
    const int sh = GetSystemMetrics(SM_CYMAXIMIZED);
    // The same metrics size the main window in RunSetup. A height of zero would divide by zero, so
    // 4:3 is assumed.
    const float screen = sh == 0 ? 4.0f / 3.0f : static_cast<float>(sw) / static_cast<float>(sh);
    // Further from the screen's shape than a real picture, so the first candidate that loads is
    // taken.
    float best = 9999999.0f;

    OwnedWideString first = GetScriptValue("Setup/BackgroundImage");
    ConsiderCandidate(first.Get(), screen, &best);

    const vorn::XMLTreeNode* root = GetScriptRoot();
    const vorn::XMLTreeNode* list = root ? root->FindNode("Setup/BackgroundImages") : nullptr;
    const uint32_t count = list ? list->GetChildCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        OwnedWideString name;
        ReadWideText(list->GetChild(i), "Name", &name);
        ConsiderCandidate(name.Get(), screen, &best);
    }
}

BackgroundPlacement PlaceBackground(int cw, int ch, uint32_t iw, uint32_t ih) {
    BackgroundPlacement place = {0, 0, 0, 0};
    if (cw <= 0 || ch <= 0 || iw == 0 || ih == 0) return place;
    const float fcw = static_cast<float>(cw), fch = static_cast<float>(ch);
    const float fiw = static_cast<float>(iw), fih = static_cast<float>(ih);
    // The difference is relative to the picture's shape. A 1280 x 1024 window (1.25) with a 4:3
    // picture gives 6.25, so it is stretched; a 1920 x 1080 window with a 1600 x 1000 picture
    // gives about 11.1, so it is fitted.
    const float r = std::fabs((fcw / fch) / (fiw / fih) - 1.0f) * 100.0f;
    int w, h;
    if (r < kStretchTolerancePercent) {
        w = cw, h = ch;
    } else {
        // The smaller factor keeps both sides inside. For 1600 x 1000 in 1920 x 1080 the factors
        // are 1.2 and 1.08; 1.08 gives 1728 x 1080, placed at x = 96, y = 0.
        const float k = fcw / fiw < fch / fih ? fcw / fiw : fch / fih;
        w = static_cast<int>(fiw * k);
        h = static_cast<int>(fih * k);
        // Rounding must never push the picture past the window.
        if (w > cw) w = cw;
        if (h > ch) h = ch;
    }
    // A very flat picture can truncate to nothing: 1000 x 1 in a 500 x 500 window gets a height of
    // 0.5, hence 0. The placement then stays all zero.
    if (w <= 0 || h <= 0) return place;
    place = {(cw - w) / 2, (ch - h) / 2, w, h};
    return place;
}

bool PrepareScaledBackground(HDC dc, int width, int height) {
    ScaledBackground& s = g_ScaledBackground;
    // Only the size is compared, so g_Background must not change once a scaled copy exists, or the
    // old picture would still be shown.
    if (s.bitmap && s.width == width && s.height == height) return true;
    // The old bitmap goes first, and the new one is stored only when complete. A failure in
    // between therefore leaves an empty cache, never a half-filled one.
    if (s.bitmap) DeleteObject(s.bitmap);
    s.bitmap = nullptr;
    s.bits = nullptr;
    s.width = s.height = 0;
    if (!g_Background.pixels || width <= 0 || height <= 0) return false;

    BITMAPINFOHEADER& h = s.info.bmiHeader;
    h = {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = -height;  // rows top to bottom
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biXPelsPerMeter = 1;
    h.biYPelsPerMeter = 1;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &s.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    // The resampler writes straight into the DIB section's memory. Rows of 32-bit pixels need no
    // padding, so a row is exactly width * 4 bytes.
    if (!ResampleImage(static_cast<uint32_t*>(bits), width, height, width * 4, g_Background.pixels,
                       g_Background.width, g_Background.height, g_Background.width * 4)) {
        DeleteObject(bitmap);
        return false;
    }
    s.bitmap = bitmap;
    s.bits = bits;
    s.width = width;
    s.height = height;
    ++g_ScaledBackgroundBuilds;
    return true;
}

namespace {

// WM_DPICHANGED (Windows 8.1 and later); older headers lack it.
constexpr UINT kDpiChanged = 0x02E0;

void FillWithBackgroundColour(HDC dc, const RECT& rect) {
    win::GdiObject<HBRUSH> brush(CreateSolidBrush(kBackgroundFillColour));
    if (brush.Get()) FillRect(dc, &rect, brush);
}

}  // namespace

void PaintBackground(HDC dc, const RECT& client, const RECT& update) {
    if (!g_Background.pixels) {
        FillWithBackgroundColour(dc, update);
        return;
    }
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    // A minimised window has no area: there is nothing to scale to.
    const BackgroundPlacement place =
        PlaceBackground(cw, ch, g_Background.width, g_Background.height);
    if (place.width <= 0 || place.height <= 0) return;
    if (!PrepareScaledBackground(dc, place.width, place.height)) {
        FillWithBackgroundColour(dc, update);
        return;
    }
    // Only the overlap of the update area and the picture is copied. The strips beside a fitted
    // picture are left as the window class's black brush erased them.
    RECT r = update;
    if (r.top < place.y) r.top = place.y;
    if (r.bottom > place.y + place.height) r.bottom = place.y + place.height;
    if (r.left < place.x) r.left = place.x;
    if (r.right > place.x + place.width) r.right = place.x + place.width;
    if (r.right <= r.left || r.bottom <= r.top) return;
    // The source y is counted from the picture's bottom edge: with a height of 1080 at y = 0, an
    // update of rows 100 to 300 gives 780.
    SetDIBitsToDevice(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left - place.x,
                      place.y + place.height - r.bottom, 0, place.height, g_ScaledBackground.bits,
                      &g_ScaledBackground.info, DIB_RGB_COLORS);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_CLOSE:
        case WM_DESTROY:
            // Closing the main window is the wizard's Close: it asks the quit
            // question and never closes the window itself.
            if (g_WizardWnd) SendMessageW(g_WizardWnd, WM_COMMAND, kHostCloseButton, 0);
            return 0;
        case kDpiChanged: {
            // Moved to a screen of another scale: cover the rectangle the
            // system suggests, in that screen's real pixels; the next paint
            // resamples the picture to the new client size.
            const RECT* r = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_PAINT: {
            RECT update;
            if (GetUpdateRect(window, &update, FALSE)) {
                RECT client;
                GetClientRect(window, &client);
                win::PaintDC paint(window);
                if (paint.Get()) PaintBackground(paint.Get(), client, update);
            }
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
