// The block storage of the recorded history: the shared pool of blocks and
// the chains of groups that the series keep in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "output/BlockChain.h"
#include "output/BlockPool.h"

namespace {

TEST(BlockPoolTest, SizeClassesDoubleFromTheSmallestBlock) {
    ASSERT_EQ(BlockPool::smallest, 128u);
    struct Case {
        size_t bytes;
        size_t sizeClass;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {128, 0}, {129, 1}, {256, 1}, {257, 2}, {2048, 4}, {2049, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(BlockPool::classFor(c.bytes), c.sizeClass);
        EXPECT_GE(BlockPool::bytesOf(c.sizeClass), c.bytes);
    }
    EXPECT_THROW(BlockPool::classFor(BlockPool::bytesOf(BlockPool::classes - 1) + 1), std::length_error);
}

TEST(BlockChainTest, GroupsGetBlocksThatLeaveLittleRoomUnused) {
    // The smallest class holding a group, or up to two classes larger while
    // the unused rest is more than a sixteenth of the block and its share
    // shrinks; worked out by hand.
    struct Case {
        size_t bytes;
        size_t sizeClass;
    };
    const Case cases[] = {
        {4, 0},    // 128 bytes, nothing unused
        {12, 0},   // 128 % 12 = 8: a sixteenth
        {56, 2},   // 128: 16 unused (1/8), 256: 32 (1/8), 512: 8
        {100, 2},  // 128: 28, 256: 56 (the same share), 512: 12
        {129, 3},  // 256: 127, 512: 125, 1024: 121
        {200, 3},  // 256: 56, 512: 112 (the same share), 1024: 24
        {300, 3},  // 512: 212, 1024: 124, 2048: 248 (the same share)
        {1000, 3}, // 1024: 24, a sixteenth at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(BlockChain::suitedClass(c.bytes), c.sizeClass);
    }
}

TEST(BlockPoolTest, BlocksGivenBackAreTakenAgainWithoutNewMemory) {
    BlockPool pool;
    EXPECT_EQ(pool.bytesHeld(), 0u);
    std::vector<BlockPool::Handle> blocks;
    for (int b = 0; b < 3; ++b) blocks.push_back(pool.take(0));
    BlockPool::Handle large = pool.take(3);
    EXPECT_EQ(pool.bytesInUse(), 3 * 128u + 1024u);
    EXPECT_EQ(BlockPool::classOf(blocks[0]), 0u);
    EXPECT_EQ(BlockPool::classOf(large), 3u);
    const size_t held = pool.bytesHeld();
    EXPECT_GE(held, pool.bytesInUse());
    // Distinct, aligned blocks that can be written whole.
    for (size_t b = 0; b < blocks.size(); ++b) {
        std::byte* at = pool.address(blocks[b]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % BlockPool::smallest, 0u);
        std::memset(at, int(b), 128);
        for (size_t c = 0; c < b; ++c) EXPECT_NE(at, pool.address(blocks[c]));
    }
    std::memset(pool.address(large), 7, 1024);
    for (size_t b = 0; b < blocks.size(); ++b) EXPECT_EQ(pool.address(blocks[b])[127], std::byte(b));

    for (BlockPool::Handle block : blocks) pool.give(block);
    pool.give(large);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    // The next period takes the same memory, under the same names.
    const std::vector<BlockPool::Handle> before = blocks;
    for (int b = 0; b < 3; ++b) blocks[size_t(b)] = pool.take(0);
    large = pool.take(3);
    EXPECT_EQ(pool.bytesHeld(), held);
    for (BlockPool::Handle block : blocks) EXPECT_NE(std::find(before.begin(), before.end(), block), before.end());
    // Trimming keeps memory in use; with none in use it lets everything go.
    pool.trim();
    EXPECT_EQ(pool.bytesHeld(), held);
    for (BlockPool::Handle block : blocks) pool.give(block);
    pool.give(large);
    pool.trim();
    EXPECT_EQ(pool.bytesHeld(), 0u);
    const BlockPool::Handle again = pool.take(0);
    EXPECT_NE(pool.address(again), nullptr);
    pool.give(again);
}

TEST(BlockPoolTest, EveryBlockOfSlabsOfEveryClassHasItsOwnPlace) {
    // Blocks of small classes fill slabs of 256 KiB (2048 of the smallest),
    // the largest ones take a slab each: every handle names a distinct,
    // aligned stretch of memory that holds what is written there.
    BlockPool pool;
    struct Case {
        size_t sizeClass;
        size_t count;
    };
    const Case cases[] = {{0, 2 * 2048 + 3}, {4, 200}, {11, 2}, {12, 2}};
    std::vector<BlockPool::Handle> taken;
    for (const Case& c : cases)
        for (size_t b = 0; b < c.count; ++b) taken.push_back(pool.take(c.sizeClass));
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    for (size_t b = 0; b < taken.size(); ++b) {
        std::byte* at = pool.address(taken[b]);
        const size_t bytes = BlockPool::bytesOf(BlockPool::classOf(taken[b]));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(at) % BlockPool::smallest, 0u);
        at[0] = std::byte(b & 0xff);
        at[bytes - 1] = std::byte((b >> 8) & 0xff);
        spans.emplace_back(reinterpret_cast<uintptr_t>(at), reinterpret_cast<uintptr_t>(at) + bytes);
    }
    for (size_t b = 0; b < taken.size(); ++b) {
        const std::byte* at = pool.address(taken[b]);
        const size_t bytes = BlockPool::bytesOf(BlockPool::classOf(taken[b]));
        EXPECT_EQ(at[0], std::byte(b & 0xff));
        EXPECT_EQ(at[bytes - 1], std::byte((b >> 8) & 0xff));
    }
    std::sort(spans.begin(), spans.end());
    for (size_t b = 1; b < spans.size(); ++b) EXPECT_LE(spans[b - 1].second, spans[b].first);
    for (BlockPool::Handle block : taken) pool.give(block);
    EXPECT_EQ(pool.bytesInUse(), 0u);
}

TEST(BlockPoolTest, ThreadsTakingAndGivingAtOnceLoseNoBlock) {
    BlockPool pool;
    auto work = [&pool]() {
        std::vector<BlockPool::Handle> mine;
        for (int round = 0; round < 200; ++round) {
            for (int b = 0; b < 20; ++b) mine.push_back(pool.take(size_t(b % 2)));
            for (BlockPool::Handle block : mine) pool.give(block);
            mine.clear();
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(pool.bytesInUse(), 0u);
}

// Writes `bytes` bytes of a pattern that identifies group g.
void fill(std::byte* at, size_t bytes, size_t g) {
    for (size_t i = 0; i < bytes; ++i) at[i] = std::byte((g * 31 + i) & 0xff);
}
bool holds(const std::byte* at, size_t bytes, size_t g) {
    for (size_t i = 0; i < bytes; ++i)
        if (at[i] != std::byte((g * 31 + i) & 0xff)) return false;
    return true;
}

TEST(BlockChainTest, GroupsStayWholeAndAlignedAndStretchesFindEveryGroup) {
    // Groups after a lead-in of 4 bytes (in a block of 128) that leaves an
    // odd offset: 12-byte groups of floats, 24-byte groups of doubles
    // (aligned to 8 after the lead-in), 56-byte groups (in blocks of 512,
    // see suitedClass), groups larger than the lead-in's block (the chain
    // takes larger blocks from then on), groups after a lead-in of 100 bytes
    // (a block of 512) and empty groups.
    struct Case {
        size_t leadIn;
        size_t bytes;
        size_t align;
        size_t count;
        // Groups in the first block, and per later block, worked out by hand.
        size_t inFirst;
        size_t perBlock;
    };
    const Case cases[] = {
        {4, 12, 4, 100, 10, 10},   // (128 - 4) / 12, 128 / 12
        {4, 24, 8, 100, 5, 5},     // the first at 8: (128 - 8) / 24
        {0, 56, 8, 30, 9, 9},      // 512 / 56
        {4, 300, 4, 7, 3, 3},      // a fresh block of 1024: 1024 / 300
        {100, 200, 8, 9, 2, 5},    // the first at 104 of 512; then blocks of 1024
        {4, 0, 4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("groups of " + std::to_string(c.bytes));
        BlockChain chain;
        if (c.leadIn > 0) fill(chain.append(c.leadIn, 4), c.leadIn, 999);
        std::vector<std::byte*> groups;
        BlockChain::Stretch stretch;
        for (size_t g = 0; g < c.count; ++g) {
            BlockChain::Place place;
            std::byte* at = chain.append(c.bytes, c.align, &place);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % c.align, 0u);
            fill(at, c.bytes, g);
            groups.push_back(at);
            if (g == 0) stretch = chain.stretchFrom(place, c.bytes);
        }
        if (c.bytes > 0) {
            EXPECT_EQ(stretch.inFirst, c.inFirst);
            EXPECT_EQ(stretch.perBlock, c.perBlock);
        }
        for (size_t g = 0; g < c.count; ++g) {
            SCOPED_TRACE(g);
            EXPECT_EQ(chain.locate(stretch, g), groups[g]);
            EXPECT_TRUE(holds(groups[g], c.bytes, g));
        }
        if (c.leadIn > 0) {
            EXPECT_TRUE(holds(chain.locate(BlockChain::Stretch{{0, 0}, 4, 1, 1}, 0), c.leadIn, 999));
        }
    }
}

TEST(BlockChainTest, EmptyingGivesEveryBlockBackAndAMoveTakesTheBlocksAlong) {
    BlockPool& pool = BlockPool::shared();
    const size_t before = pool.bytesInUse();
    BlockChain chain;
    for (size_t g = 0; g < 40; ++g) fill(chain.append(32, 8), 32, g);  // 4 per block: 10 blocks
    chain.append(1000, 8);  // a 1024-byte block
    EXPECT_EQ(chain.blockCount(), 11u);
    EXPECT_EQ(chain.bytesHeld(), 10 * 128u + 1024u);
    EXPECT_EQ(pool.bytesInUse(), before + chain.bytesHeld());

    BlockChain moved(std::move(chain));
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(moved.blockCount(), 11u);
    EXPECT_TRUE(holds(moved.locate(BlockChain::Stretch{{0, 0}, 32, 4, 4}, 39), 32, 39));
    BlockChain assigned;
    assigned.append(8, 8);
    assigned = std::move(moved);
    EXPECT_EQ(pool.bytesInUse(), before + 10 * 128u + 1024u);

    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(assigned.bytesHeld(), 0u);
    EXPECT_EQ(pool.bytesInUse(), before);
    // Emptied, the chain starts again with the smallest blocks.
    assigned.append(32, 8);
    EXPECT_EQ(assigned.bytesHeld(), 128u);
}

}  // namespace
