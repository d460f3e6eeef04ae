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

size_t BlockPool::classFor(size_t bytes) {
    for (size_t c = 0; c < classes; ++c)
        if (bytesOf(c) >= bytes) return c;
    throw std::length_error("a recorded history entry of " + std::to_string(bytes) + " bytes is too large");
}

void BlockPool::SlabDeleter::operator()(std::byte* slab) const {
    ::operator delete(slab, std::align_val_t{BlockPool::smallest});
}

void BlockPool::grow(size_t sizeClass) {
    const size_t block = bytesOf(sizeClass);
    const size_t slab = block < slabBytes ? slabBytes : block;
    std::unique_ptr<std::byte, SlabDeleter> memory(
        static_cast<std::byte*>(::operator new(slab, std::align_val_t{smallest})));
    slabs_.reserve(slabs_.size() + 1);
    // Carved from the end, so that the list hands the blocks out in address order.
    for (size_t at = slab; at >= block; at -= block) {
        Free* free = reinterpret_cast<Free*>(memory.get() + at - block);
        free->next = free_[sizeClass];
        free_[sizeClass] = free;
    }
    slabs_.push_back(std::move(memory));
    held_ += slab;
}

std::byte* BlockPool::take(size_t sizeClass) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_[sizeClass]) grow(sizeClass);
    Free* block = free_[sizeClass];
    free_[sizeClass] = block->next;
    inUse_ += bytesOf(sizeClass);
    return reinterpret_cast<std::byte*>(block);
}

void BlockPool::give(std::byte* block, size_t sizeClass) {
    std::lock_guard<std::mutex> lock(mutex_);
    Free* free = reinterpret_cast<Free*>(block);
    free->next = free_[sizeClass];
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
    if (inUse_ != 0) return;
    free_.fill(nullptr);
    slabs_.clear();
    slabs_.shrink_to_fit();
    held_ = 0;
}
