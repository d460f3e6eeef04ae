#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Fixed-size blocks of memory for the recorded history, shared by the
// period being recorded and the period being written: the writer gives a
// site's blocks back as soon as its files are written, and the recording
// takes them again, so the two periods alive at once do not each hold a whole
// period. Blocks come in sizes of `smallest` bytes times a power of two (a
// size class), are carved from larger slabs and kept once taken from the
// system, so that recording allocates nothing once a period has been held.
// Safe to use from several threads at once. One pool serves the process
// (see shared); it is never destroyed, so that storage freed at exit still
// finds it.
class BlockPool {
public:
    // The smallest block; every block is aligned to it.
    static constexpr size_t smallest = 128;
    // Number of size classes: blocks of up to smallest << (classes - 1) bytes.
    static constexpr size_t classes = 24;

    // The pool of the process.
    static BlockPool& shared();

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The size class whose blocks hold `bytes` (the smallest one that does).
    // Throws std::length_error beyond the largest class.
    static size_t classFor(size_t bytes);
    static size_t bytesOf(size_t sizeClass) { return smallest << sizeClass; }

    // A block of the size class (aligned to `smallest`), owned by the caller
    // until it is given back with the same class.
    std::byte* take(size_t sizeClass);
    void give(std::byte* block, size_t sizeClass);

    // Bytes in blocks taken and not given back.
    size_t bytesInUse() const;
    // Bytes taken from the system (in use or free in the pool).
    size_t bytesHeld() const;
    // Gives every slab back to the system when no block is in use (at the
    // end of a run); otherwise does nothing.
    void trim();

private:
    // A free block holds the next free block of its class.
    struct Free {
        Free* next;
    };
    // Carves a new slab into free blocks of the class (mutex held).
    void grow(size_t sizeClass);

    mutable std::mutex mutex_;
    std::array<Free*, classes> free_{};
    // Slabs are allocated with this alignment.
    struct SlabDeleter {
        void operator()(std::byte* slab) const;
    };
    std::vector<std::unique_ptr<std::byte, SlabDeleter>> slabs_;
    size_t inUse_ = 0;
    size_t held_ = 0;
};
