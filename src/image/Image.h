// The image interface of the setup's pictures and the JPEG image behind it.
// Pixels are 32-bit 0xFFRRGGBB values (bytes blue, green, red, 255 in
// memory), rows top to bottom. Win32-free.
#pragma once

#include <cstdint>

struct ImageDesc {
    uint32_t width;
    uint32_t height;
    uint32_t* pixels;   // null unless Lock was asked for access
    uint32_t reserved;  // always 0
};

constexpr uint32_t kImageLockRead = 1;
constexpr uint32_t kImageLockWrite = 2;

// The virtual operations are declared in their fixed slot order; do not
// reorder them. The object is freed by Release, never by delete.
class ISMIMAGE {
public:
    virtual void Reserved(uint32_t a, uint32_t b) = 0;                  // slot 0
    virtual ImageDesc Lock(uint32_t access) = 0;                        // slot 1
    virtual void Unlock() = 0;                                          // slot 2
    virtual uint32_t GetChangeCount() = 0;                              // slot 3
    virtual void SetPixel(uint32_t x, uint32_t y, uint32_t value) = 0;  // slot 4
    virtual uint32_t GetPixel(uint32_t x, uint32_t y) = 0;              // slot 5
    virtual void FreePixels() = 0;                                      // slot 6
    virtual void Release() = 0;                                         // slot 7

protected:
    ~ISMIMAGE() = default;
};

// SetPixel and GetPixel do not check their coordinates: callers keep them
// inside the image.
class JPEGIMAGE final : public ISMIMAGE {
public:
    // Null when there is no memory.
    static JPEGIMAGE* Create();

    void Reserved(uint32_t a, uint32_t b) override;
    ImageDesc Lock(uint32_t access) override;
    void Unlock() override;
    uint32_t GetChangeCount() override;
    void SetPixel(uint32_t x, uint32_t y, uint32_t value) override;
    uint32_t GetPixel(uint32_t x, uint32_t y) override;
    void FreePixels() override;
    void Release() override;

    // Takes a buffer from malloc of width * height values; the image frees it.
    void AdoptPixels(uint32_t* pixels, uint32_t width, uint32_t height);

private:
    JPEGIMAGE() = default;
    ~JPEGIMAGE() = default;

    uint32_t* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t changeCount_ = 0;
};

// Unlock, then Release. A null image is ignored.
void FreeJpegImage(ISMIMAGE* image);
