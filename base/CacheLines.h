#pragma once
#include <cstddef>
#include <cstdint>

// Asks for the cache lines of [first, first + bytes) ahead of their use, so
// that a later read finds them at hand. Changes nothing; results never
// depend on it. An instruction the optimiser keeps (a loop of nothing but
// prefetch builtins may be dropped as doing nothing).
inline void prefetchLines(const void* first, size_t bytes) {
    if (bytes == 0) return;
    constexpr uintptr_t line = 64;
    const uintptr_t end = reinterpret_cast<uintptr_t>(first) + bytes;
    for (uintptr_t at = reinterpret_cast<uintptr_t>(first) & ~(line - 1); at < end; at += line) {
        const char* address = reinterpret_cast<const char*>(at);
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*address));
#else
        __builtin_prefetch(address);
#endif
    }
}
