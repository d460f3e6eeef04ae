/*
 * Checks MonoPopBuffer, which holds per-slot lists of incoming and outgoing genotype records
 * alongside the nsDelta and ssDelta vectors and ssStores. The first two constructor or reset
 * arguments size nsDelta and ssDelta, and the third sets the slot count. A slot index beyond that
 * count is ignored when adding and yields an empty list when reading. reset empties every list and
 * store and resizes the buffer, whatever was added before.
 */
#include <vector>

#include "support/TestSupport.h"
#include "world/MonoPopBuffer.h"

namespace {

class MonoPopBufferTest : public FreshWorldTest {};

TEST_F(MonoPopBufferTest, ArrivalsNameTheGenotypeIdOnlyWhenTheReceiverLacksIt) {
    // Arguments (1, 2, 2) give one nsDelta entry, two ssDelta entries and two slots; reset(1, 0,
    // 2) below confirms the same argument order.
    MonoPopBuffer buffer(1, 2, 2);
    EXPECT_EQ(buffer.slotCount(), 2u);
    EXPECT_EQ(buffer.ssDelta(), std::vector<float>(2, 0.0f));
    buffer.addIncoming(1, 3, 12, 7.0);   // the receiver holds genotype 12 at 3
    buffer.addIncoming(1, -1, 5, 2.5);   // the receiver lacks genotype 5
    const auto arrivals = buffer.incoming(1);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].position, 3);
    // A known position makes the genotype id redundant, so it is stored as -1; only an arrival
    // with position -1 keeps the id.
    EXPECT_EQ(arrivals[0].genotype, -1);
    EXPECT_EQ(arrivals[0].size, 7.0);
    EXPECT_EQ(arrivals[1].position, -1);
    EXPECT_EQ(arrivals[1].genotype, 5);
    EXPECT_EQ(arrivals[1].size, 2.5);
    EXPECT_TRUE(buffer.incoming(0).empty());
}

TEST_F(MonoPopBufferTest, DeparturesNameTheLeavingGenotype) {
    MonoPopBuffer buffer(1, 1, 1);
    buffer.addOutgoing(0, 2, 3.0);
    buffer.addOutgoing(0, 0, 1.5);
    const auto departures = buffer.outgoing(0);
    ASSERT_EQ(departures.size(), 2u);
    EXPECT_EQ(departures[0].position, 2);
    EXPECT_EQ(departures[0].size, 3.0);
    EXPECT_EQ(departures[1].position, 0);
    EXPECT_EQ(departures[1].size, 1.5);
    // Beyond the slots: nothing kept, nothing returned.
    buffer.addOutgoing(1, 0, 1.0);
    buffer.addIncoming(1, -1, 0, 1.0);
    EXPECT_TRUE(buffer.outgoing(1).empty());
    EXPECT_TRUE(buffer.incoming(1).empty());
}

TEST_F(MonoPopBufferTest, AddedSlotsReceiveEveryGenotypeWithSizeZero) {
    // Starting from zero slots, addSlot(2) appends one slot already holding an arrival of size 0
    // for each of the positions 0 and 1, and no departures.
    MonoPopBuffer buffer(1, 1, 0);
    buffer.addSlot(2);
    ASSERT_EQ(buffer.slotCount(), 1u);
    const auto arrivals = buffer.incoming(0);
    ASSERT_EQ(arrivals.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(arrivals[r].position, static_cast<int32_t>(r));
        EXPECT_EQ(arrivals[r].size, 0.0);
    }
    EXPECT_TRUE(buffer.outgoing(0).empty());
}

TEST_F(MonoPopBufferTest, ResetGivesAFreshBuffer) {
    MonoPopBuffer buffer(1, 1, 1);
    buffer.nsDelta()[0] = 2.0f;
    buffer.ssStores()[0] = {1.0};
    buffer.addIncoming(0, -1, 0, 1.0);
    buffer.addOutgoing(0, 0, 1.0);
    buffer.addSlot(1);
    // Afterwards nsDelta has one zeroed entry, ssDelta none, and two empty slots; the stored
    // value, the records and the slot added above are all gone.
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
