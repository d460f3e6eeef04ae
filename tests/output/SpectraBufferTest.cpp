/*
 * Tests SpectraBuffer, which keeps one slot per population holding incoming entries, an outflow
 * and two float tables, beside NS and SS delta vectors and a plain float list. Reads past the last
 * slot give a placeholder entry or empty results, and writes there are ignored. addSlot appends a
 * slot seeded with one entry naming a site and the new population, and reset rebuilds everything
 * from new sizes.
 */
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "output/SpectraBuffer.h"
#include "support/TestSupport.h"

namespace {

// The fixture adds nothing of its own; each test only inherits the fresh-world setup of
// FreshWorldTest.
class SpectraBufferTest : public FreshWorldTest {};

TEST_F(SpectraBufferTest, ConstructionMakesOneEmptySlotPerPopulation) {
    // The arguments give NS deltas of length 2, SS deltas of length 3 and 4 populations, each of
    // which gets one slot, and both delta vectors start zeroed.
    SpectraBuffer buffer(2, 3, 4);
    EXPECT_EQ(buffer.nsDelta(), std::vector<float>(2, 0.0f));
    EXPECT_EQ(buffer.ssDelta(), std::vector<float>(3, 0.0f));
    EXPECT_EQ(buffer.populationCount(), 4u);
    ASSERT_EQ(buffer.slotCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(buffer.incoming(i).empty());
        EXPECT_TRUE(buffer.incomingEntries(i).empty());
        EXPECT_EQ(buffer.outflow(i), 0.0);
        EXPECT_TRUE(buffer.firstTable(i).empty());
        EXPECT_TRUE(buffer.secondTable(i).empty());
    }
    EXPECT_TRUE(buffer.floats().empty());
}

TEST_F(SpectraBufferTest, IndicesBeyondTheSlotsGiveThePlaceholderEntryAndEmptyTables) {
    SpectraBuffer buffer(1, 1, 2);
    // A value is put in slot 0 first so the last check can show that the writes to index 2 did not
    // land in slot 0.
    buffer.addToSecondTable(0, 1.0f, 5.0f);
    // Both the first index past the end and a far one are tried. incoming() then yields one
    // flagged placeholder with zero amount, NO_SITE and population -1, while incomingEntries()
    // yields nothing.
    for (const size_t beyond : {size_t{2}, size_t{100}}) {
        const auto entries = buffer.incoming(beyond);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].flag);
        EXPECT_EQ(entries[0].amount, 0.0);
        EXPECT_EQ(entries[0].site, SpectraIncomingEntry::NO_SITE);
        EXPECT_EQ(entries[0].population, -1);
        EXPECT_TRUE(buffer.incomingEntries(beyond).empty());
        EXPECT_TRUE(buffer.firstTable(beyond).empty());
        EXPECT_TRUE(buffer.secondTable(beyond).empty());
        EXPECT_EQ(buffer.outflow(beyond), 0.0);
    }
    // Writes beyond the slots change nothing.
    buffer.addIncoming(2, 0, 0, 3.0, false);
    buffer.setOutflow(2, 4.0);
    buffer.addToSecondTable(2, 1.0f, 1.0f);
    EXPECT_EQ(buffer.slotCount(), 2u);
    EXPECT_TRUE(buffer.incoming(0).empty());
    EXPECT_EQ(buffer.secondTable(0), (std::map<float, float>{{1.0f, 5.0f}}));
}

// Keys are matched by exact float equality, so 0.5 twice sums to 5.5 while 0.50001 keeps its own
// key.
TEST_F(SpectraBufferTest, SecondTableSumsAmountsOfExactlyEqualKeys) {
    SpectraBuffer buffer(0, 0, 2);
    buffer.addToSecondTable(1, 0.5f, 2.0f);
    buffer.addToSecondTable(1, 0.25f, 1.0f);
    buffer.addToSecondTable(1, 0.5f, 3.5f);
    buffer.addToSecondTable(1, 0.50001f, 1.0f);  // a different key, however close
    EXPECT_EQ(buffer.secondTable(1), (std::map<float, float>{{0.25f, 1.0f}, {0.5f, 5.5f}, {0.50001f, 1.0f}}));
    EXPECT_TRUE(buffer.secondTable(0).empty());
    EXPECT_TRUE(buffer.firstTable(1).empty());
}

TEST_F(SpectraBufferTest, IncomingEntriesNameTheirSourceInArrivalOrder) {
    SpectraBuffer buffer(1, 0, 1);
    buffer.addIncoming(0, 7, 2, 12.5, false);
    buffer.addIncoming(0, 3, 0, 4.0, true);
    buffer.setOutflow(0, 7.0);

    const auto entries = buffer.incoming(0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].flag);
    EXPECT_EQ(entries[0].amount, 12.5);
    EXPECT_EQ(entries[0].site, 7u);
    EXPECT_EQ(entries[0].population, 2);
    EXPECT_TRUE(entries[1].flag);
    EXPECT_EQ(entries[1].amount, 4.0);
    EXPECT_EQ(entries[1].site, 3u);
    EXPECT_EQ(entries[1].population, 0);
    EXPECT_EQ(buffer.incomingEntries(0).size(), 2u);
    EXPECT_EQ(buffer.outflow(0), 7.0);
}

TEST_F(SpectraBufferTest, EntriesKeepTheirFieldsSideBySide) {
    // Source, population, flag and amount share sixteen bytes: neither field
    // spills into the other at its limits; a site index beyond what an entry
    // holds names no site (its arrival is then read from no snapshot).
    struct Case {
        size_t site;
        int32_t population;
        bool flag;
        double amount;
        size_t expectedSite;
    };
    // Site UINT32_MAX - 1 reads back unchanged, while 2^33 and NO_SITE itself both read back as
    // NO_SITE. Populations reach -(2^30) and 2^30 - 1, and the amounts span 1e300 and -0.0.
    const std::vector<Case> cases = {
        {0, 0, false, 1.0, 0},
        {7, -1, true, 2.5, 7},
        {size_t{UINT32_MAX} - 1, (1 << 30) - 1, true, 1e300, size_t{UINT32_MAX} - 1},
        {size_t{UINT32_MAX} - 1, -(1 << 30), false, -0.0, size_t{UINT32_MAX} - 1},
        {size_t{1} << 33, 5, true, 3.0, SpectraIncomingEntry::NO_SITE},
        {SpectraIncomingEntry::NO_SITE, 2, false, 4.0, SpectraIncomingEntry::NO_SITE},
    };
    SpectraBuffer buffer(0, 0, 1);
    for (const Case& c : cases) buffer.addIncoming(0, c.site, c.population, c.amount, c.flag);
    const auto entries = buffer.incomingEntries(0);
    ASSERT_EQ(entries.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].site, cases[i].expectedSite);
        EXPECT_EQ(entries[i].population, cases[i].population);
        EXPECT_EQ(entries[i].flag, cases[i].flag);
        // The sign bit is compared on its own because -0.0 == 0.0, so the equality check alone
        // could not catch a lost sign.
        EXPECT_EQ(std::signbit(entries[i].amount), std::signbit(cases[i].amount));
        EXPECT_EQ(entries[i].amount, cases[i].amount);
    }
}

TEST_F(SpectraBufferTest, AddedSlotsStartWithAnEntryFromTheNewPopulation) {
    SpectraBuffer buffer(1, 1, 1);
    // addSlot(5, 1) names site 5 and population 1. The new slot's single seed entry carries both,
    // unflagged and with zero amount, and the population count rises from 1 to 2.
    buffer.appendStores({3.0}, {4.0});
    buffer.addSlot(5, 1);
    ASSERT_EQ(buffer.slotCount(), 2u);
    EXPECT_EQ(buffer.populationCount(), 2u);
    const auto entries = buffer.incoming(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].flag);
    EXPECT_EQ(entries[0].amount, 0.0);
    EXPECT_EQ(entries[0].site, 5u);
    EXPECT_EQ(entries[0].population, 1);
    EXPECT_EQ(buffer.outflow(1), 0.0);
    EXPECT_TRUE(buffer.secondTable(1).empty());
}

TEST_F(SpectraBufferTest, ResetGivesAFreshBuffer) {
    SpectraBuffer buffer(1, 1, 2);
    buffer.nsDelta()[0] = 1.0f;
    buffer.nsStores()[0] = {5.0};
    buffer.addIncoming(0, 4, 0, 3.0, true);
    buffer.setOutflow(1, 2.0);
    buffer.addToSecondTable(1, 1.0f, 1.0f);
    buffer.addSlot(4, 2);
    buffer.floats().push_back(1.0f);

    // reset(2, 0, 1) reshapes the buffer: two zeroed NS deltas, no SS deltas, one population and
    // one slot. The NS store, incoming entries, outflow, second table and float list all start
    // empty.
    buffer.reset(2, 0, 1);
    EXPECT_EQ(buffer.nsDelta(), std::vector<float>(2, 0.0f));
    EXPECT_TRUE(buffer.ssDelta().empty());
    EXPECT_EQ(buffer.populationCount(), 1u);
    EXPECT_TRUE(buffer.nsStores()[0].empty());
    ASSERT_EQ(buffer.slotCount(), 1u);
    EXPECT_TRUE(buffer.incoming(0).empty());
    EXPECT_EQ(buffer.outflow(0), 0.0);
    EXPECT_TRUE(buffer.secondTable(0).empty());
    EXPECT_TRUE(buffer.floats().empty());
    // Slots made again after a reset are empty too.
    buffer.addSlot(4, 1);
    ASSERT_EQ(buffer.incoming(1).size(), 1u);
    EXPECT_EQ(buffer.outflow(1), 0.0);
    EXPECT_TRUE(buffer.secondTable(1).empty());
}

}  // namespace
