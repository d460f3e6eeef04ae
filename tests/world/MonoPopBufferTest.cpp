#include <vector>

#include "support/TestSupport.h"
#include "world/MonoPopBuffer.h"

namespace {

Genotype record(double size, float n, float ch) {
    Genotype genotype;
    genotype.size = size;
    genotype.values[0] = {n};
    genotype.values[4] = {ch};
    return genotype;
}

class MonoPopBufferTest : public FreshWorldTest {};

TEST_F(MonoPopBufferTest, RecordsAreCopiedWithTheMovedSize) {
    MonoPopBuffer buffer(1, 2, 2);
    EXPECT_EQ(buffer.slotCount(), 2u);
    EXPECT_EQ(buffer.ssDelta(), std::vector<float>(2, 0.0f));
    const Genotype source = record(100.0, 1.0f, 0.5f);
    buffer.addIncoming(1, source, 7.0);
    buffer.addOutgoing(1, source, 3.0);
    buffer.addOutgoing(1, record(50.0, 2.0f, 0.5f), 1.0);
    ASSERT_EQ(buffer.incoming(1).size(), 1u);
    EXPECT_EQ(buffer.incoming(1)[0].size, 7.0);
    EXPECT_TRUE(buffer.incoming(1)[0].sameAlleles(source));
    ASSERT_EQ(buffer.outgoing(1).size(), 2u);
    EXPECT_EQ(buffer.outgoing(1)[0].size, 3.0);
    EXPECT_EQ(buffer.outgoing(1)[1].values[0], std::vector<float>{2.0f});
    EXPECT_TRUE(buffer.incoming(0).empty());
    // Beyond the slots: nothing kept, nothing returned.
    buffer.addIncoming(2, source, 1.0);
    EXPECT_TRUE(buffer.incoming(2).empty());
    EXPECT_TRUE(buffer.outgoing(2).empty());
}

TEST_F(MonoPopBufferTest, AddedSlotsHoldTheRecordsWithSizeZero) {
    MonoPopBuffer buffer(1, 1, 0);
    const std::vector<Genotype> records{record(60.0, 1.0f, 0.1f), record(40.0, 2.0f, 0.1f)};
    buffer.addSlot(records);
    ASSERT_EQ(buffer.slotCount(), 1u);
    ASSERT_EQ(buffer.incoming(0).size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(buffer.incoming(0)[r].size, 0.0);
        EXPECT_TRUE(buffer.incoming(0)[r].sameAlleles(records[r]));
    }
    EXPECT_TRUE(buffer.outgoing(0).empty());
}

TEST_F(MonoPopBufferTest, ResetGivesAFreshBuffer) {
    MonoPopBuffer buffer(1, 1, 1);
    buffer.nsDelta()[0] = 2.0f;
    buffer.ssStores()[0] = {1.0};
    buffer.addIncoming(0, record(1.0, 1.0f, 1.0f), 1.0);
    buffer.addOutgoing(0, record(1.0, 1.0f, 1.0f), 1.0);
    buffer.addSlot(std::vector<Genotype>{record(1.0, 3.0f, 1.0f)});
    buffer.reset(1, 0, 2);
    EXPECT_EQ(buffer.nsDelta(), std::vector<float>{0.0f});
    EXPECT_TRUE(buffer.ssDelta().empty());
    EXPECT_EQ(buffer.populationCount(), 2u);
    EXPECT_TRUE(buffer.ssStores()[0].empty());
    ASSERT_EQ(buffer.slotCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(buffer.incoming(i).empty());
        EXPECT_TRUE(buffer.outgoing(i).empty());
    }
}

}  // namespace
