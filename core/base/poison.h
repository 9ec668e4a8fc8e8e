// Storage that is given back is marked unreadable in the address-sanitizer
// build, so that a use after it is freed is reported where it happens; in
// other builds the marks cost nothing.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NYRA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NYRA_ASAN 1
#endif
#ifdef NYRA_ASAN
#include <sanitizer/asan_interface.h>
#endif

inline void poison_region([[maybe_unused]] const volatile void* p, [[maybe_unused]] std::size_t n) {
#ifdef NYRA_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}

inline void unpoison_region([[maybe_unused]] const volatile void* p, [[maybe_unused]] std::size_t n) {
#ifdef NYRA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}
