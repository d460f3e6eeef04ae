#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/BlockPool.h"

// The storage of one recorded series: groups of bytes (a table, a snapshot,
// a generation's values) appended one after the other into blocks taken from
// the shared BlockPool as they fill, each group whole in one block, so that
// it reads as a plain array. The blocks never move: a pointer to a group
// stays valid until the chain is emptied. Emptying gives every block back to
// the pool. The list of blocks keeps its room, so a chain refilled period
// after period allocates nothing. Move-only; owned by its series.
class BlockChain {
public:
    // Where a group lies: its block (in chain order) and its offset there.
    struct Place {
        uint32_t block = 0;
        uint32_t offset = 0;
    };
    // A stretch of consecutive groups of one size, found by their number
    // without keeping a place per group: the first lies at `first`, the
    // first block holds `inFirst` of them and every later block `perBlock`.
    struct Stretch {
        Place first;
        uint32_t bytes = 0;
        uint32_t inFirst = 0;
        uint32_t perBlock = 0;
    };

    BlockChain() = default;
    ~BlockChain() { clear(); }
    BlockChain(BlockChain&& other) noexcept;
    BlockChain& operator=(BlockChain&& other) noexcept;
    BlockChain(const BlockChain&) = delete;
    BlockChain& operator=(const BlockChain&) = delete;

    // Room for a group of `bytes` bytes (a multiple of `align`, a power of
    // two up to 8), after the last one; `place` (when given) receives where.
    // A group of no bytes takes no room and gets a valid pointer all the same.
    std::byte* append(size_t bytes, size_t align, Place* place = nullptr);
    // The stretch whose first group, of `bytes` bytes, is the group just
    // appended at `first`; the groups appended next (all of that size, with
    // nothing between them) are its later ones.
    Stretch stretchFrom(Place first, size_t bytes) const;
    // Group j of a stretch.
    const std::byte* locate(const Stretch& stretch, size_t j) const;

    // Where the next group goes if it fits in the last block (null when
    // there is no block): for asking for that memory ahead.
    const std::byte* nextAt() const { return last_ ? last_ + used_ : nullptr; }

    // Gives every block back to the pool (the list of blocks keeps its room).
    void clear();
    bool empty() const { return blocks_.empty(); }
    // The size class of blocks for groups of `bytes` bytes (more than 0): the
    // smallest that holds one, or a larger one whose blocks leave less room
    // unused.
    static size_t suitedClass(size_t bytes);
    // Number of blocks held, and their bytes.
    size_t blockCount() const { return blocks_.size(); }
    size_t bytesHeld() const;

private:
    // Where block b of the chain lies.
    std::byte* blockAt(size_t b) const { return BlockPool::shared().address(blocks_[b]); }

    // The blocks in chain order, as the pool names them (four bytes each).
    std::vector<BlockPool::Handle> blocks_;
    // The last block (null when there is none): appending reads no list.
    std::byte* last_ = nullptr;
    // Bytes used in the last block, and its size.
    uint32_t used_ = 0;
    uint32_t lastBytes_ = 0;
    // The group size last appended (groups of one size follow each other,
    // and working the class out divides).
    uint32_t askedBytes_ = 0;
    // The size class that suits the group size last appended.
    uint8_t askedClass_ = 0;
    // The size class of the blocks taken next: the smallest, or larger once
    // a group was better served by larger blocks (see suitedClass; it never
    // shrinks until the chain is emptied, so that the blocks a stretch takes
    // after its first are all of one size).
    uint8_t class_ = 0;
};
