// The full-screen main window behind the wizard and its background picture:
// the choice among the script's JPEG candidates, the picture scaled to the
// window once per size, and the window procedure of the class "INSTALL".
#pragma once

#include <windows.h>

#include <cstdint>

#include "image/Image.h"

// The chosen picture for the whole run; pixels are null without one.
struct BackgroundImage {
    uint32_t* pixels;  // width * height values, 0xFFRRGGBB, rows top to bottom
    uint32_t width;
    uint32_t height;
};
extern BackgroundImage g_Background;

// The picture at the size last painted. Rebuilt only when a paint needs
// another size; bitmap and bits are null when there is none.
struct ScaledBackground {
    HBITMAP bitmap;
    void* bits;
    int width;
    int height;
    BITMAPINFO info;
};
extern ScaledBackground g_ScaledBackground;
// How many times the picture was resampled; a paint at an unchanged size
// does not add to it.
extern uint32_t g_ScaledBackgroundBuilds;

// Painted wherever there is no picture.
constexpr COLORREF kBackgroundFillColour = RGB(32, 96, 128);
// How far apart (per cent) the window's and the picture's shapes may be for
// the picture to be stretched over the whole window.
constexpr float kStretchTolerancePercent = 10.0f;

// Fills g_Background with the loadable candidate ("Setup/BackgroundImage",
// then the Name of each child of "Setup/BackgroundImages") whose shape is
// closest to the screen's; a tie keeps the earlier one.
void ChooseBackgroundImage();

// Where the picture goes in a client area of cw x ch: the whole area when
// the shapes are within the tolerance, else the largest size of the
// picture's shape that fits, centred. A zero size means nothing is drawn.
struct BackgroundPlacement {
    int x;
    int y;
    int width;
    int height;
};
BackgroundPlacement PlaceBackground(int cw, int ch, uint32_t iw, uint32_t ih);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PaintBackground(HDC dc, const RECT& client, const RECT& update);
// False when there is no picture or the DIB section cannot be made; then
// no scaled picture exists.
bool PrepareScaledBackground(HDC dc, int width, int height);

// Decodes the FILESYS file of that name; null when it is missing or does not
// decode. The image is locked for reading; free it with FreeJpegImage.
ISMIMAGE* LoadJpegFromArchive(const wchar_t* name, uint32_t* width, uint32_t* height,
                              uint32_t** pixels);
