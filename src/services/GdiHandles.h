// Thin owners of GDI objects and device contexts, in the manner of
// services/Win32Handles.h: a GDI leak shows nowhere under Wine, so every
// object is released on every path out of the scope that holds it.
#pragma once

#include <windows.h>

namespace win {

// A pen, brush, bitmap, font or region, freed with DeleteObject.
template <class T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T object) : object_(object) {}
    ~GdiObject() { Delete(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    void Attach(T object) {
        Delete();
        object_ = object;
    }
    T Detach() {
        T o = object_;
        object_ = nullptr;
        return o;
    }
    bool Delete() {
        bool ok = true;
        if (object_) ok = DeleteObject(object_) != FALSE;
        object_ = nullptr;
        return ok;
    }
    T Get() const { return object_; }
    operator T() const { return object_; }

private:
    T object_ = nullptr;
};

// BeginPaint and EndPaint around one WM_PAINT.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window) { dc_ = BeginPaint(window, &paint_); }
    ~PaintDC() { EndPaint(window_, &paint_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_ = {};
    HDC dc_ = nullptr;
};

// GetDC and ReleaseDC.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace win
