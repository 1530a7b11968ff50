// Picture controls: STATIC controls that show a bitmap from the payload,
// owning it ("hbitmap" property) and painting it themselves. At 100 % the
// control takes the bitmap's size; at other scales (pixels per inch other
// than 96) its size times the scale, with the file's pixels ("picturesource"
// property) resampled to it, again when the window's scale changes.
#pragma once

#include <windows.h>

#include "config/MemFileSystem.h"

// Cursor of the slide show over SCREENSHOTS; empty restarts it.
extern char g_SlideCursor[kSfxiNameSize];

// Shows the FILESYS file named by the script value key ("Section/Attr").
// A missing file leaves the control as it is.
void LoadPicture(HWND control, const char* key);
// Replaces the control's bitmap with the BMP read from file, at the
// control's scale; null, or a file that is not an acceptable BMP, only
// removes the old one.
void SetPictureBitmap(HWND control, FSFILE* file);
LRESULT CALLBACK PictureWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// Pixels of the page's layout at the control's scale: pixels at 100 %
// times its pixels per inch / 96.
int ScaleToPicture(HWND control, int pixels);
// The next "*.bmp" of SCREENSHOTS after g_SlideCursor; nothing at the end.
void ShowNextSlide(HWND control);
