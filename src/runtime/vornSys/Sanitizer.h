// Marks free pool blocks unaddressable under AddressSanitizer, so a pool
// block used after Free is still caught although the pool keeps its memory.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VORN_ASAN)
#define VORN_ASAN 1
#endif

#if defined(VORN_ASAN)
#include <sanitizer/asan_interface.h>
#define VORN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VORN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VORN_POISON(p, n) ((void)(p), (void)(n))
#define VORN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
