#include "output/BlockChain.h"

#include <utility>

namespace {
// Where groups of no bytes point: never read.
alignas(8) std::byte nothing[8];
}  // namespace

BlockChain::BlockChain(BlockChain&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      last_(other.last_),
      used_(other.used_),
      lastBytes_(other.lastBytes_),
      class_(other.class_) {
    other.blocks_.clear();
    other.last_ = nullptr;
    other.used_ = other.lastBytes_ = other.class_ = 0;
}

BlockChain& BlockChain::operator=(BlockChain&& other) noexcept {
    if (this != &other) {
        clear();
        blocks_.swap(other.blocks_);
        last_ = std::exchange(other.last_, nullptr);
        used_ = std::exchange(other.used_, 0);
        lastBytes_ = std::exchange(other.lastBytes_, 0);
        class_ = std::exchange(other.class_, 0);
    }
    return *this;
}

std::byte* BlockChain::append(size_t bytes, size_t align, Place* place) {
    if (bytes == 0) {
        if (place) *place = Place{blocks_.empty() ? 0 : static_cast<uint32_t>(blocks_.size() - 1), used_};
        return nothing;
    }
    // The blocks taken next suit the group (and it stays so for a stretch of
    // groups of its size: the class never shrinks).
    if (bytes != askedBytes_) {
        askedClass_ = static_cast<uint8_t>(suitedClass(bytes));
        askedBytes_ = static_cast<uint32_t>(bytes);
    }
    if (askedClass_ > class_) class_ = askedClass_;
    size_t offset = (static_cast<size_t>(used_) + align - 1) & ~(align - 1);
    if (last_ == nullptr || offset + bytes > lastBytes_) {
        const BlockPool::Handle block = BlockPool::shared().take(class_);
        blocks_.push_back(block);
        last_ = BlockPool::shared().address(block);
        lastBytes_ = static_cast<uint32_t>(BlockPool::bytesOf(class_));
        offset = 0;
    }
    used_ = static_cast<uint32_t>(offset + bytes);
    if (place) *place = Place{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(offset)};
    return last_ + offset;
}

size_t BlockChain::suitedClass(size_t bytes) {
    // The smallest class that holds the group, or a larger one (up to four
    // times) while the room a block of groups of this size leaves unused is
    // more than a sixteenth of it and shrinks.
    size_t best = BlockPool::classFor(bytes);
    const size_t first = best;
    auto unused = [bytes](size_t c) { return BlockPool::bytesOf(c) % bytes; };
    for (size_t c = first + 1; c <= first + 2 && c < BlockPool::classes; ++c) {
        if (16 * unused(best) <= BlockPool::bytesOf(best)) break;
        // Compared as shares of the block: unused(c) / size(c) < unused(best) / size(best).
        if (unused(c) * BlockPool::bytesOf(best) < unused(best) * BlockPool::bytesOf(c)) best = c;
    }
    return best;
}

BlockChain::Stretch BlockChain::stretchFrom(Place first, size_t bytes) const {
    Stretch stretch;
    stretch.first = first;
    stretch.bytes = static_cast<uint32_t>(bytes);
    if (bytes > 0) {
        stretch.inFirst = static_cast<uint32_t>((lastBytes_ - first.offset) / bytes);
        stretch.perBlock = static_cast<uint32_t>(BlockPool::bytesOf(class_) / bytes);
    }
    return stretch;
}

const std::byte* BlockChain::locate(const Stretch& stretch, size_t j) const {
    if (stretch.bytes == 0) return nothing;
    if (j < stretch.inFirst) return blockAt(stretch.first.block) + stretch.first.offset + j * stretch.bytes;
    const size_t later = j - stretch.inFirst;
    return blockAt(stretch.first.block + 1 + later / stretch.perBlock) + (later % stretch.perBlock) * stretch.bytes;
}

void BlockChain::clear() {
    BlockPool& pool = BlockPool::shared();
    for (BlockPool::Handle block : blocks_) pool.give(block);
    blocks_.clear();
    last_ = nullptr;
    used_ = lastBytes_ = class_ = 0;
}

size_t BlockChain::bytesHeld() const {
    size_t bytes = 0;
    for (BlockPool::Handle block : blocks_) bytes += BlockPool::bytesOf(BlockPool::classOf(block));
    return bytes;
}
