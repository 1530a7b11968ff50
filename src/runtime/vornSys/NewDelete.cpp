// Global operator new and delete, every form, through the default allocator.
// A failed allocation gives null instead of throwing; the code base is built
// with -fcheck-new so that new-expressions test for it.
#include <new>

#include "vornSys/Allocator.h"

namespace {

inline void* Allocate(std::size_t size) {
    return vorn::GetDefaultAllocator()->Alloc(size, vorn::kTagMisc);
}

inline void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    std::size_t a = static_cast<std::size_t>(alignment);
    if (a <= vorn::GetDefaultAllocator()->GetAlignment()) return Allocate(size);
    return vorn::GetHeapAllocator()->AllocAligned(a, size, vorn::kTagMisc);
}

// The heap allocator's Free reads the block's distance from its header, so
// aligned blocks go back the same way as plain ones.
inline void Release(void* p) {
    vorn::GetDefaultAllocator()->Free(p);
}

}  // namespace

namespace vorn {
// Referenced from the initialisation so that this file is always linked: the
// run-time library's own (or a sanitizer's weak) operator new must not win.
void LinkGlobalNewDelete() {}
}  // namespace vorn

#if defined(__clang__)
// Clang declares the throwing forms never-null; null is our contract.
#define VORN_MAY_RETURN_NULL __attribute__((no_sanitize("returns-nonnull-attribute")))
#else
#define VORN_MAY_RETURN_NULL
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wnew-returns-null"
#endif

VORN_MAY_RETURN_NULL void* operator new(std::size_t size) {
    return Allocate(size);
}
VORN_MAY_RETURN_NULL void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
VORN_MAY_RETURN_NULL void* operator new(std::size_t size, std::align_val_t a) {
    return AllocateAligned(size, a);
}
VORN_MAY_RETURN_NULL void* operator new[](std::size_t size, std::align_val_t a) {
    return AllocateAligned(size, a);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}

void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
