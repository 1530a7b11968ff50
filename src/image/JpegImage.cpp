/*
 * Keeps one buffer of 32-bit pixels with its width, height and a count of changes. AdoptPixels
 * hands the buffer over, Lock and the pixel calls reach into it, and Release frees both the buffer
 * and the object.
 */
#include "image/Image.h"

#include <cstdlib>
#include <new>

JPEGIMAGE* JPEGIMAGE::Create() {
    return new (std::nothrow) JPEGIMAGE();
}

void JPEGIMAGE::Reserved(uint32_t, uint32_t) {}

ImageDesc JPEGIMAGE::Lock(uint32_t access) {
    ImageDesc desc = {width_, height_, nullptr, 0};
    // Access with neither flag still reports the size, with null pixels.
    if (access & (kImageLockRead | kImageLockWrite)) desc.pixels = pixels_;
    if (access & kImageLockWrite) ++changeCount_;
    return desc;
}

void JPEGIMAGE::Unlock() {}

uint32_t JPEGIMAGE::GetChangeCount() {
    return changeCount_;
}

void JPEGIMAGE::SetPixel(uint32_t x, uint32_t y, uint32_t value) {
    pixels_[static_cast<size_t>(y) * width_ + x] = value;
    ++changeCount_;
}

uint32_t JPEGIMAGE::GetPixel(uint32_t x, uint32_t y) {
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void JPEGIMAGE::FreePixels() {
    free(pixels_);
    pixels_ = nullptr;
}

void JPEGIMAGE::Release() {
    FreePixels();
    delete this;
}

// Takes ownership: FreePixels uses free(), so the buffer must come from malloc or its kin.
void JPEGIMAGE::AdoptPixels(uint32_t* pixels, uint32_t width, uint32_t height) {
    FreePixels();
    pixels_ = pixels;
    width_ = width;
    height_ = height;
}

void FreeJpegImage(ISMIMAGE* image) {
    if (!image) return;
    image->Unlock();
    image->Release();
}
