/*
 * Hands out fixed-size blocks carved from slabs. take pops the free list of a size class and, when
 * that list is empty, first carves a new slab into it. give pushes the block back, with the link
 * and the handle stored in the block's own bytes. Slabs stay with the pool until trim finds no
 * block in use. Every change to the lists and counters happens under the mutex; address reads the
 * slab table without it.
 */
#include "output/BlockPool.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {
// Blocks of classes below this size are carved from slabs of this size.
constexpr size_t slabBytes = size_t{256} * 1024;
}  // namespace

BlockPool& BlockPool::shared() {
    // Never destroyed: a history torn down at exit gives its blocks back.
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// A linear scan of the doubling sizes: 300 bytes skips 128 and 256 and gets class 2, whose blocks
// are 512 bytes.
size_t BlockPool::classFor(size_t bytes) {
    for (size_t c = 0; c < classes; ++c)
        if (bytesOf(c) >= bytes) return c;
    throw std::length_error("a recorded history entry of " + std::to_string(bytes) + " bytes is too large");
}

void BlockPool::SlabDeleter::operator()(std::byte* slab) const {
    ::operator delete(slab, std::align_val_t{BlockPool::smallest});
}

void BlockPool::grow(size_t sizeClass) {
    // Every block's place in its slab fits its handle.
    static_assert(slabBytes / smallest <= placeMask + 1);
    // Classes up to 11 share 256 KiB slabs (class 0 gives 2048 blocks of 128 bytes, class 11
    // exactly one block). Larger classes get a slab of one block each.
    const size_t block = bytesOf(sizeClass);
    const size_t slab = block < slabBytes ? slabBytes : block;
    // Checked before allocating, so the throw leaves the pool as it was.
    if (slabCount_ == maxSlabs) throw std::length_error("the recorded history takes more blocks than a pool holds");
    std::unique_ptr<std::byte, SlabDeleter> memory(
        static_cast<std::byte*>(::operator new(slab, std::align_val_t{smallest})));
    // Reserved before the free list points into the slab, so that push_back cannot throw after the
    // list already refers to memory the unique_ptr would then free.
    owned_.reserve(owned_.size() + 1);
    const uint32_t number = static_cast<uint32_t>(slabCount_);
    std::unique_ptr<SlabPage>& page = slabs_[number >> 8];
    if (!page) page = std::make_unique<SlabPage>();
    (*page)[number & 0xff] = memory.get();
    // Carved from the end, so that the list hands the blocks out in address order.
    for (size_t at = slab; at >= block; at -= block) {
        Free* free = reinterpret_cast<Free*>(memory.get() + at - block);
        free->next = free_[sizeClass];
        // Slab 3, byte 1024 of it, class 2 gives (3 << 16) | (8 << 5) | 2.
        free->handle = (number << slabShift) | (static_cast<uint32_t>((at - block) / smallest) << classBits) |
                       static_cast<uint32_t>(sizeClass);
        free_[sizeClass] = free;
    }
    owned_.push_back(std::move(memory));
    ++slabCount_;
    held_ += slab;
}

BlockPool::Handle BlockPool::take(size_t sizeClass) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_[sizeClass]) grow(sizeClass);
    Free* block = free_[sizeClass];
    free_[sizeClass] = block->next;
    inUse_ += bytesOf(sizeClass);
    return block->handle;
}

void BlockPool::give(Handle block) {
    // Read before locking: the slab pages never move, and the caller still holds the block.
    std::byte* at = address(block);
    const size_t sizeClass = classOf(block);
    std::lock_guard<std::mutex> lock(mutex_);
    Free* free = reinterpret_cast<Free*>(at);
    free->next = free_[sizeClass];
    free->handle = block;
    free_[sizeClass] = free;
    inUse_ -= bytesOf(sizeClass);
}

size_t BlockPool::bytesInUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inUse_;
}

size_t BlockPool::bytesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void BlockPool::trim() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Some slab still has a live block, so nothing is released.
    if (inUse_ != 0) return;
    free_.fill(nullptr);
    owned_.clear();
    owned_.shrink_to_fit();
    for (std::unique_ptr<SlabPage>& page : slabs_) page.reset();
    slabCount_ = 0;
    held_ = 0;
}
