// Picture controls and the slide show.
#include "wizard/Pictures.h"

#include <memory>
#include <new>

#include "config/Archives.h"
#include "config/SetupScript.h"
#include "image/BitmapCheck.h"
#include "image/Resample.h"
#include "services/GdiHandles.h"

char g_SlideCursor[kSfxiNameSize] = {};

namespace {

constexpr WCHAR kBitmapProp[] = L"hbitmap";
constexpr WCHAR kOldProcProp[] = L"oldwndproc";
constexpr WCHAR kSourceProp[] = L"picturesource";
constexpr int kSlideNameChars = 260;
// The size pictures are drawn at one pixel per pixel of their file.
constexpr UINT kDesignDpi = 96;
// Sent to the children of a window that moved to a screen of another scale
// (Windows 10 1703 and later); older headers lack it.
constexpr UINT kDpiChangedAfterParent = 0x02E3;

// The file's pixels as the picture was read, kept so that a change of
// scale resamples from the file and not from an earlier scaled copy.
struct PictureSource {
    uint32_t width;
    uint32_t height;
    std::unique_ptr<uint32_t[]> pixels;  // 0xFFRRGGBB, rows top to bottom
};

PictureSource* SourceOf(HWND control) {
    return static_cast<PictureSource*>(GetPropW(control, kSourceProp));
}

void DropPicture(HWND control) {
    HBITMAP old = static_cast<HBITMAP>(GetPropW(control, kBitmapProp));
    if (old) DeleteObject(old);
    RemovePropW(control, kBitmapProp);
    delete SourceOf(control);
    RemovePropW(control, kSourceProp);
}

// The pixels per inch the control is shown at: its own where the system
// knows per-window scales (Windows 10 1607 and later), else the screen's.
UINT PictureDpi(HWND control) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = dpiForWindow ? dpiForWindow(control) : 0;
    if (dpi == 0) {
        win::WindowDC dc(GetDesktopWindow());
        if (dc.Get()) dpi = static_cast<UINT>(GetDeviceCaps(dc.Get(), LOGPIXELSY));
    }
    return dpi ? dpi : kDesignDpi;
}

int ScaledSide(uint32_t side, UINT dpi) {
    int scaled = MulDiv(static_cast<int>(side), static_cast<int>(dpi), kDesignDpi);
    return scaled < 1 ? 1 : scaled;
}

// A DIB section of width x height with the source resampled into it; null
// when either cannot be made.
HBITMAP ScaledBitmap(const PictureSource& source, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::WindowDC dc(GetDesktopWindow());
    HBITMAP bitmap = CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    if (!ResampleImage(static_cast<uint32_t*>(bits), width, height, width * 4, source.pixels.get(),
                       source.width, source.height, source.width * 4)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

// The bitmap's pixels as 32-bit values; null when GDI cannot give them.
PictureSource* ReadBackPixels(HBITMAP bitmap, int width, int height) {
    std::unique_ptr<PictureSource> source(new (std::nothrow) PictureSource);
    const size_t count = static_cast<size_t>(width) * height;
    if (!source) return nullptr;
    source->pixels.reset(new (std::nothrow) uint32_t[count]);
    if (!source->pixels) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    win::WindowDC dc(GetDesktopWindow());
    if (!dc.Get() ||
        GetDIBits(dc.Get(), bitmap, 0, height, source->pixels.get(), &info, DIB_RGB_COLORS) !=
            height)
        return nullptr;
    for (size_t i = 0; i < count; ++i) source->pixels[i] |= 0xFF000000u;
    source->width = static_cast<uint32_t>(width);
    source->height = static_cast<uint32_t>(height);
    return source.release();
}

// The file's bytes as a bitmap; null when they are not an acceptable BMP.
HBITMAP ReadBitmap(FSFILE* file, int* width, int* height) {
    uint32_t size = file->GetSize();
    std::unique_ptr<uint8_t[]> owned(new (std::nothrow) uint8_t[size ? size : 1]);
    uint8_t* bytes = owned.get();
    if (!bytes) return nullptr;
    HBITMAP bitmap = nullptr;
    BitmapLayout layout;
    if (file->Read(bytes, size) == size && IsBitmapAcceptable(bytes, size, &layout)) {
        const BITMAPINFOHEADER* info =
            reinterpret_cast<const BITMAPINFOHEADER*>(bytes + layout.infoOffset);
        win::WindowDC dc(GetDesktopWindow());
        if (dc.Get())
            bitmap = CreateDIBitmap(dc.Get(), info, CBM_INIT, bytes + layout.pixelOffset,
                                    reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
        *width = layout.width;
        *height = layout.height;  // positive for top-down files too
    }
    return bitmap;
}

// Shows the source at the control's scale: the control takes the scaled
// size, so that at 150 % the picture fills a frame 150 % as large, as the
// dialog's text does. False, changing nothing, when no bitmap could be made.
bool ShowAtScale(HWND control, const PictureSource& source) {
    const UINT dpi = PictureDpi(control);
    const int width = ScaledSide(source.width, dpi), height = ScaledSide(source.height, dpi);
    HBITMAP bitmap = ScaledBitmap(source, width, height);
    if (!bitmap) return false;
    HBITMAP old = static_cast<HBITMAP>(GetPropW(control, kBitmapProp));
    if (old) DeleteObject(old);
    SetPropW(control, kBitmapProp, bitmap);
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(control, nullptr, FALSE);
    return true;
}

}  // namespace

int ScaleToPicture(HWND control, int pixels) {
    return MulDiv(pixels, static_cast<int>(PictureDpi(control)), kDesignDpi);
}

void SetPictureBitmap(HWND control, FSFILE* file) {
    if (!control) return;
    DropPicture(control);
    if (file) {
        int width = 0, height = 0;
        HBITMAP bitmap = ReadBitmap(file, &width, &height);
        PictureSource* source = bitmap ? ReadBackPixels(bitmap, width, height) : nullptr;
        if (source && !SetPropW(control, kSourceProp, source)) {
            delete source;
            source = nullptr;
        }
        const UINT dpi = PictureDpi(control);
        const bool unscaled =
            ScaledSide(uint32_t(width), dpi) == width && ScaledSide(uint32_t(height), dpi) == height;
        // At 100 % the bitmap GDI made from the file is shown as it is.
        if (bitmap && (unscaled || !source || !ShowAtScale(control, *source))) {
            SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
            SetPropW(control, kBitmapProp, bitmap);
        } else if (bitmap) {
            DeleteObject(bitmap);
        }
    }
    if (!GetPropW(control, kOldProcProp)) {
        LONG_PTR previous = GetWindowLongPtrW(control, GWLP_WNDPROC);
        SetPropW(control, kOldProcProp, reinterpret_cast<HANDLE>(previous));
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureWndProc));
    }
    InvalidateRect(control, nullptr, FALSE);
}

LRESULT CALLBACK PictureWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(control, kOldProcProp));
    HBITMAP bitmap = static_cast<HBITMAP>(GetPropW(control, kBitmapProp));
    if (message == WM_DESTROY) {
        DropPicture(control);
    } else if (message == kDpiChangedAfterParent && SourceOf(control)) {
        // The page kept its layout; the picture is made again from the file
        // for the new scale, at the same place.
        ShowAtScale(control, *SourceOf(control));
    } else if (message == WM_PAINT && bitmap && GetUpdateRect(control, nullptr, TRUE)) {
        // Without a bitmap the control paints itself as a plain static.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(control, &ps);
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ before = SelectObject(memory, bitmap);
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
                   SRCCOPY);
            SelectObject(memory, before);
            DeleteDC(memory);
        }
        EndPaint(control, &ps);
    }
    if (!previous) return DefWindowProcW(control, message, wParam, lParam);
    return CallWindowProcW(previous, control, message, wParam, lParam);
}

void LoadPicture(HWND control, const char* key) {
    OwnedWideString name = GetScriptValue(key);
    if (!g_FileSysFs || name.IsEmpty()) return;
    FSFILE* file = g_FileSysFs->OpenFile(name.Get());
    if (!file) return;
    SetPictureBitmap(control, file);
    // The bitmap holds its own copy of the pixels, so the file need not stay open while it is
    // shown.
    file->Close();
}

void ShowNextSlide(HWND control) {
    if (!g_ScreenshotsFs || !g_ScreenshotsFs->FindFile("*.bmp", g_SlideCursor)) return;
    WCHAR name[kSlideNameChars] = {};
    // Zero means the name could not be converted or did not fit; the current picture then stays.
    if (!MultiByteToWideChar(CP_ACP, 0, g_SlideCursor, -1, name, kSlideNameChars)) return;
    FSFILE* file = g_ScreenshotsFs->OpenFile(name);
    if (!file) return;
    SetPictureBitmap(control, file);
    file->Close();
}
