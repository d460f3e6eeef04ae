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

    // A block as its holders keep it: four bytes naming its slab, its place
    // there and its size class (see address and classOf).
    using Handle = uint32_t;
    // A block of the size class (aligned to `smallest`), owned by the caller
    // until it is given back.
    Handle take(size_t sizeClass);
    void give(Handle block);
    // Where a block taken from this pool lies (valid until it is given back).
    std::byte* address(Handle block) const {
        const uint32_t slab = block >> slabShift;
        return (*slabs_[slab >> 8])[slab & 0xff] + ((block >> classBits) & placeMask) * smallest;
    }
    static size_t classOf(Handle block) { return block & classMask; }

    // Bytes in blocks taken and not given back.
    size_t bytesInUse() const;
    // Bytes taken from the system (in use or free in the pool).
    size_t bytesHeld() const;
    // Gives every slab back to the system when no block is in use (at the
    // end of a run); otherwise does nothing.
    void trim();

private:
    // A handle: the size class in the low bits, then the block's place in its
    // slab in units of `smallest` (a slab below the largest classes holds
    // 2048 of them), then the slab's number.
    static constexpr uint32_t classBits = 5;
    static constexpr uint32_t classMask = (1u << classBits) - 1;
    static constexpr uint32_t placeBits = 11;
    static constexpr uint32_t placeMask = (1u << placeBits) - 1;
    static constexpr uint32_t slabShift = classBits + placeBits;
    static constexpr size_t maxSlabs = size_t{1} << (32 - slabShift);
    static_assert(classes <= classMask + 1);
    // A free block holds the next free block of its class and its own handle.
    struct Free {
        Free* next;
        Handle handle;
    };
    // Carves a new slab into free blocks of the class (mutex held).
    void grow(size_t sizeClass);

    mutable std::mutex mutex_;
    std::array<Free*, classes> free_{};
    // Slabs are allocated with this alignment.
    struct SlabDeleter {
        void operator()(std::byte* slab) const;
    };
    std::vector<std::unique_ptr<std::byte, SlabDeleter>> owned_;
    // The slabs by number, in pages of 256 taken as the slabs come (a page
    // never moves, so that a block's address is read without the mutex by
    // the thread that holds the block).
    using SlabPage = std::array<std::byte*, 256>;
    std::array<std::unique_ptr<SlabPage>, maxSlabs / 256> slabs_;
    size_t slabCount_ = 0;
    size_t inUse_ = 0;
    size_t held_ = 0;
};
