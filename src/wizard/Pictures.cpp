// Picture controls and the slide show.
#include "wizard/Pictures.h"

#include <memory>
#include <new>

#include "config/Archives.h"
#include "config/SetupScript.h"
#include "wizard/BitmapCheck.h"

char g_SlideCursor[kSfxiNameSize] = {};

namespace {

// Each control's state is kept in window properties, so one window procedure can serve several
// picture controls without a table of them.
constexpr WCHAR kBitmapProp[] = L"hbitmap";
constexpr WCHAR kOldProcProp[] = L"oldwndproc";
constexpr int kSlideNameChars = 260;

// Desktop DC for CreateDIBitmap, released on every path.
class DesktopDC {
public:
    DesktopDC() : window_(GetDesktopWindow()), dc_(GetDC(window_)) {}
    ~DesktopDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    DesktopDC(const DesktopDC&) = delete;
    DesktopDC& operator=(const DesktopDC&) = delete;
    HDC Get() const { return dc_; }

private:
    // Must stay declared before dc_: members are initialized in declaration order, and dc_ is
    // obtained from window_.
    HWND window_;
    HDC dc_;
};

// The file's bytes as a bitmap; null when they are not an acceptable BMP.
HBITMAP ReadBitmap(FSFILE* file, int* width, int* height) {
    uint32_t size = file->GetSize();
    // An empty file still gets one byte, so a null pointer here means only that memory ran out.
    std::unique_ptr<uint8_t[]> owned(new (std::nothrow) uint8_t[size ? size : 1]);
    uint8_t* bytes = owned.get();
    if (!bytes) return nullptr;
    HBITMAP bitmap = nullptr;
    BitmapLayout layout;
    // The whole file must be read and accepted before the offsets in layout are used to reach the
    // header and the pixels.
    if (file->Read(bytes, size) == size && IsBitmapAcceptable(bytes, size, &layout)) {
        const BITMAPINFOHEADER* info =
            reinterpret_cast<const BITMAPINFOHEADER*>(bytes + layout.infoOffset);
        DesktopDC dc;
        // CreateDIBitmap copies the pixels into the new bitmap, so the file's bytes can be freed
        // on return.
        if (dc.Get())
            bitmap = CreateDIBitmap(dc.Get(), info, CBM_INIT, bytes + layout.pixelOffset,
                                    reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
        *width = layout.width;
        *height = layout.height;  // positive for top-down files too
    }
    return bitmap;
}

}  // namespace

void SetPictureBitmap(HWND control, FSFILE* file) {
    if (!control) return;
    HBITMAP old = static_cast<HBITMAP>(GetPropW(control, kBitmapProp));
    if (old) {
        // The control owns its bitmap, so the old one is deleted before the property that holds
        // the handle is dropped or replaced.
        DeleteObject(old);
        RemovePropW(control, kBitmapProp);
    }
    if (file) {
        int width = 0, height = 0;
        HBITMAP bitmap = ReadBitmap(file, &width, &height);
        if (bitmap) {
            // The control takes the bitmap's size and keeps its position; callers that align it
            // must do so afterwards.
            SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
            SetPropW(control, kBitmapProp, bitmap);
        }
    }
    // Subclassed once only. A second pass would store PictureWndProc as its own predecessor, and
    // forwarding a message would then never end.
    if (!GetPropW(control, kOldProcProp)) {
        LONG_PTR previous = GetWindowLongPtrW(control, GWLP_WNDPROC);
        // Stored before the procedure is switched, so that PictureWndProc finds its predecessor
        // from its first message on.
        SetPropW(control, kOldProcProp, reinterpret_cast<HANDLE>(previous));
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureWndProc));
    }
    InvalidateRect(control, nullptr, FALSE);
}

LRESULT CALLBACK PictureWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(control, kOldProcProp));
    HBITMAP bitmap = static_cast<HBITMAP>(GetPropW(control, kBitmapProp));
    if (message == WM_DESTROY && bitmap) {
        // The old procedure's property stays, because later messages such as WM_NCDESTROY are
        // still forwarded to it.
        DeleteObject(bitmap);
        RemovePropW(control, kBitmapProp);
    } else if (message == WM_PAINT && bitmap && GetUpdateRect(control, nullptr, TRUE)) {
        // Without a bitmap the control paints itself as a plain static.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(control, &ps);
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ before = SelectObject(memory, bitmap);
            // Only the area to repaint is copied. Source and target use the same coordinates, as
            // the bitmap starts at the control's top left corner.
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
                   SRCCOPY);
            // A bitmap must not stay selected in a DC that is being deleted, so the DC's first
            // bitmap is put back.
            SelectObject(memory, before);
            DeleteDC(memory);
        }
        // EndPaint validates the area, so the previous procedure, which gets the same WM_PAINT
        // below, has nothing left to draw over the picture.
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
