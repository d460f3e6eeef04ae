#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "output/AlleleSeries.h"
#include "output/Decimal4.h"
#include "output/SpectrumSeries.h"

namespace {

// One allele table as plain lists: per slot, (value, concentration) pairs.
using Slot = std::vector<AllelePair>;
using Table = std::vector<Slot>;

// Reads a stored table back as plain lists.
Table read(const AlleleTableView& view) {
    Table table(view.slotCount());
    for (size_t s = 0; s < view.slotCount(); ++s)
        for (const AllelePair& pair : view.slot(s)) table[s].push_back(pair);
    return table;
}

// Records a table into the series: every pair added once, slot by slot.
void record(AlleleSeries& series, const Table& table) {
    series.startTable(table.size());
    for (size_t s = 0; s < table.size(); ++s)
        for (const AllelePair& pair : table[s]) series.add(s, pair.value, pair.concentration);
}

// Bit-exact comparison, so that 0 and -0 count as different values.
void expectSame(const Table& actual, const Table& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t s = 0; s < expected.size(); ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        ASSERT_EQ(actual[s].size(), expected[s].size());
        for (size_t p = 0; p < expected[s].size(); ++p) {
            EXPECT_EQ(actual[s][p].value, expected[s][p].value);
            EXPECT_EQ(std::signbit(actual[s][p].value), std::signbit(expected[s][p].value));
            EXPECT_EQ(actual[s][p].concentration, expected[s][p].concentration);
        }
    }
}

// Generations whose layouts repeat, move a value to another slot, change
// within a slot, change in their number of slots and in sign only: each must read back as it was recorded,
// whichever tables share their values.
const std::vector<Table> generations = {
    {{{1.0f, 2.0}, {2.0f, 3.0}}, {{5.0f, 1.0}}},
    {{{1.0f, 4.0}, {2.0f, 6.0}}, {{5.0f, 0.5}}},
    {{{1.0f, 7.0}, {2.0f, 8.0}}, {{5.0f, 9.0}}},
    {{{1.0f, 7.0}}, {{2.0f, 8.0}, {5.0f, 9.0}}},
    {{{1.0f, 1.0}, {3.0f, 1.0}}, {{5.0f, 2.0}}},
    {{{1.0f, 1.5}}, {{5.0f, 2.5}}, {}},
    {{{0.0f, 1.0}}, {}},
    {{{-0.0f, 2.0}}, {}},
    {{}, {}},
    {{{4.0f, 1.0}, {4.5f, 2.0}}, {{6.0f, 3.0}}},
};

TEST(AlleleSeriesTest, EveryGenerationReadsBackAsRecordedWhileLaterOnesAreAdded) {
    AlleleSeries series;
    EXPECT_TRUE(series.empty());
    for (size_t k = 0; k < generations.size(); ++k) {
        record(series, generations[k]);
        ASSERT_EQ(series.size(), k + 1);
        // The newest table and every one before it.
        for (size_t j = 0; j <= k; ++j) {
            SCOPED_TRACE("generation " + std::to_string(j) + " after " + std::to_string(k));
            expectSame(read(series[j]), generations[j]);
        }
    }
    expectSame(read(series.back()), generations.back());
    size_t k = 0;
    for (const AlleleTableView table : series) expectSame(read(table), generations[k++]);
    EXPECT_EQ(k, generations.size());
}

TEST(AlleleSeriesTest, TheNewestTableAddsUpTheSameAlleleAndKeepsTheOrderOfAppearance) {
    AlleleSeries series;
    record(series, generations[0]);
    series.startTable(2);
    series.add(1, 3.0f, 1.0);
    series.add(0, 2.0f, 1.0);
    series.add(1, 3.0004f, 2.0);
    series.add(1, 1.0f, 4.0);
    // A slot beyond the table extends it.
    series.add(2, 9.0f, 0.5);
    expectSame(read(series.back()), {{{2.0f, 1.0}}, {{3.0f, 3.0}, {1.0f, 4.0}}, {{9.0f, 0.5}}});
    expectSame(read(series[0]), generations[0]);
    // Adding to a series without tables starts one.
    AlleleSeries fresh;
    fresh.add(1, 2.0f, 1.0);
    ASSERT_EQ(fresh.size(), 1u);
    expectSame(read(fresh.back()), {{}, {{2.0f, 1.0}}});
}

TEST(AlleleSeriesTest, ClearingKeepsTheStorageAndARefillReadsTheSame) {
    AlleleSeries series;
    // One pair per table, ten tables stored per period: the storage is
    // taken at its size by the first stored table.
    series.expectTables(10);
    for (int k = 0; k < 11; ++k) record(series, {{{1.0f, double(k)}}});
    EXPECT_EQ(series.capacity(), 10u);

    for (int period = 1; period <= 2; ++period) {
        SCOPED_TRACE(period);
        series.clear();
        EXPECT_TRUE(series.empty());
        EXPECT_EQ(series.capacity(), 10u);
        for (int k = 0; k < 11; ++k) record(series, {{{1.0f + float(k % 2), 100.0 * period + k}}});
        EXPECT_EQ(series.capacity(), 10u);
        ASSERT_EQ(series.size(), 11u);
        for (int k = 0; k < 11; ++k)
            expectSame(read(series[size_t(k)]), {{{1.0f + float(k % 2), 100.0 * period + k}}});
    }

    // A store far larger than a period's tables is cut down to them once.
    AlleleSeries oversized;
    oversized.expectTables(1000);
    record(oversized, generations[0]);
    record(oversized, generations[1]);
    record(oversized, generations[2]);
    EXPECT_EQ(oversized.capacity(), 3000u);
    oversized.clear();
    EXPECT_EQ(oversized.capacity(), 6u);
    // Emptying an empty series (the writer and the history both empty a
    // written period) keeps the storage.
    AlleleSeries twice;
    twice.expectTables(10);
    for (int k = 0; k < 11; ++k) record(twice, {{{1.0f, double(k)}, {2.0f, 1.0}, {3.0f, 2.0}}});
    ASSERT_EQ(twice.capacity(), 30u);
    twice.clear();
    twice.clear();
    EXPECT_EQ(twice.capacity(), 30u);
    record(oversized, generations[1]);
    record(oversized, generations[2]);
    expectSame(read(oversized[0]), generations[1]);
}

struct Snapshot {
    std::vector<float> values;
    std::vector<float> concentrations;
};

void expectSnapshot(const SpectrumSnapshotView& actual, const Snapshot& expected) {
    ASSERT_EQ(actual.values.size(), expected.values.size());
    ASSERT_EQ(actual.concentrations.size(), expected.concentrations.size());
    for (size_t b = 0; b < expected.values.size(); ++b) {
        EXPECT_EQ(actual.values[b], expected.values[b]);
        EXPECT_EQ(std::signbit(actual.values[b]), std::signbit(expected.values[b]));
    }
    for (size_t b = 0; b < expected.concentrations.size(); ++b)
        EXPECT_EQ(actual.concentrations[b], expected.concentrations[b]);
}

// Snapshots whose values repeat, change, grow, lose their concentrations,
// differ in sign only, and come back; then lists longer than the few values
// a series keeps at hand, which repeat and differ in their last value only.
const std::vector<Snapshot> snapshots = {
    {{1.0f, 2.0f}, {0.5f, 0.5f}},
    {{1.0f, 2.0f}, {0.25f, 0.75f}},
    {{1.0f, 2.0f}, {0.125f, 0.875f}},
    {{1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f}},
    {{1.0f, 2.0f, 3.0f}, {}},
    {{0.0f}, {1.0f}},
    {{-0.0f}, {1.0f}},
    {{}, {}},
    {{1.0f, 2.0f}, {0.5f, 0.5f}},
    {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.5f, 0.125f, 0.125f, 0.125f, 0.125f}},
    {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.25f, 0.25f, 0.125f, 0.125f, 0.25f}},
    {{1.0f, 2.0f, 3.0f, 4.0f, 6.0f}, {0.25f, 0.25f, 0.125f, 0.125f, 0.25f}},
    {{1.0f, 2.0f, 3.0f, 4.0f}, {0.25f, 0.25f, 0.25f, 0.25f}},
    {{1.0f, 2.0f, 3.0f, 5.0f}, {0.25f, 0.25f, 0.25f, 0.25f}},
};

TEST(AlleleSeriesTest, TablesGrowingInAPeriodTakeTheRoomTheRestOfThePeriodNeedsAtOnce) {
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "exact");
        AlleleSeries series;
        if (printed) series.keepPrinted();
        series.expectTables(10);
        // Five tables of one pair (room for ten taken by the first), then
        // tables of two pairs: the eighth table finds 9 of 10 places used and
        // takes room for the three tables of two pairs left (9 + 6), not a
        // doubling.
        for (int k = 0; k < 5; ++k) record(series, {{{1.0f, double(k)}}});
        record(series, {{{1.0f, 5.0}, {2.0f, 1.0}}});
        EXPECT_EQ(series.capacity(), 10u);
        for (int k = 6; k < 11; ++k) record(series, {{{1.0f, double(k)}, {2.0f, 1.0}}});
        EXPECT_EQ(series.capacity(), 15u);
        for (int k = 0; k < 11; ++k) EXPECT_EQ(series[size_t(k)].slot(0)[0].concentration, double(k));
        // More tables than expected: the list grows as lists do.
        record(series, {{{1.0f, 11.0}, {2.0f, 1.0}}});
        EXPECT_GE(series.capacity(), 17u);
        EXPECT_EQ(series[10].slot(0)[1].concentration, 1.0);
    }
}

TEST(AlleleSeriesTest, APrintedSeriesKeepsTheFourDigitTextOfEveryConcentration) {
    // Whole tables appended and tables built in place, mixed; the same
    // layout twice, so that two tables share their values.
    const std::vector<Table> recorded = {
        {{{1.0f, 1.0 / 3.0}, {2.0f, 297849.99}}, {{5.0f, 1000.5}}},
        {{{1.0f, -0.0}, {2.0f, 2.5e-7}}, {{5.0f, 123456789.0}}},
        {{{7.0f, 9999.5}}},
    };
    // What %.4g prints of each, read back as a double (the last table stays
    // open, with full doubles, until the next one starts).
    const std::vector<Table> printed = {
        {{{1.0f, 0.3333}, {2.0f, 2.978e5}}, {{5.0f, 1000.0}}},
        {{{1.0f, -0.0}, {2.0f, 2.5e-7}}, {{5.0f, 1.235e8}}},
        {{{7.0f, 1e4}}},
    };
    AlleleSeries series;
    series.keepPrinted();
    EXPECT_TRUE(series.keepsPrinted());
    series.expectTables(4);
    for (size_t k = 0; k < recorded.size(); ++k) {
        if (k == 2) {
            record(series, recorded[k]);
            continue;
        }
        AlleleTable table(recorded[k].size());
        for (size_t s = 0; s < recorded[k].size(); ++s)
            for (const AllelePair& pair : recorded[k][s]) table.add(s, pair.value, pair.concentration);
        series.appendTable(table.view());
    }
    ASSERT_EQ(series.size(), 3u);
    for (size_t k = 0; k < recorded.size(); ++k) {
        SCOPED_TRACE("table " + std::to_string(k));
        const AlleleTableView view = series[k];
        const bool stored = k + 1 < recorded.size();
        expectSame(read(view), stored ? printed[k] : recorded[k]);
        // Stored tables hold the printed form; the open one full doubles.
        EXPECT_EQ(view.concentrations().printed() != nullptr, stored);
        EXPECT_EQ(view.concentrations().exact() != nullptr, !stored);
    }
    // Stored: four bytes per concentration, taken at the expected size.
    EXPECT_EQ(series.capacity(), 12u);
    char text[Decimal4::maxLength];
    const Decimal4 first = series[0].slot(0).concentrations().printed()[1];
    EXPECT_EQ(std::string(text, first.write(text)), "2.978e+05");
    // Starting the next table stores the open one in its printed form.
    series.startTable(1);
    expectSame(read(series[2]), printed[2]);
    EXPECT_NE(series[2].concentrations().printed(), nullptr);

    // A series of full doubles keeps them as they were added.
    AlleleSeries exact;
    for (const Table& table : recorded) {
        AlleleTable built(table.size());
        for (size_t s = 0; s < table.size(); ++s)
            for (const AllelePair& pair : table[s]) built.add(s, pair.value, pair.concentration);
        exact.appendTable(built.view());
    }
    EXPECT_FALSE(exact.keepsPrinted());
    for (size_t k = 0; k < recorded.size(); ++k) expectSame(read(exact[k]), recorded[k]);
}

TEST(SpectrumSeriesTest, EverySnapshotReadsBackAsRecordedWhileLaterOnesAreAdded) {
    SpectrumSeries series;
    for (size_t k = 0; k < snapshots.size(); ++k) {
        series.append(snapshots[k].values, snapshots[k].concentrations);
        ASSERT_EQ(series.size(), k + 1);
        for (size_t j = 0; j <= k; ++j) {
            SCOPED_TRACE("snapshot " + std::to_string(j) + " after " + std::to_string(k));
            expectSnapshot(series[j], snapshots[j]);
        }
    }
    expectSnapshot(series.front(), snapshots.front());
    expectSnapshot(series.back(), snapshots.back());
}

TEST(SpectrumSeriesTest, ClearingKeepsTheStorageAndARefillReadsTheSame) {
    SpectrumSeries series;
    series.expectSnapshots(4);
    for (size_t k = 0; k < 4; ++k) series.append(snapshots[0].values, snapshots[0].concentrations);
    EXPECT_EQ(series.capacity(), 8u);
    for (int period = 1; period <= 2; ++period) {
        SCOPED_TRACE(period);
        series.clear();
        EXPECT_TRUE(series.empty());
        EXPECT_EQ(series.capacity(), 8u);
        // Two values and two concentrations each, other ones every period.
        auto snapshotOf = [period](size_t k) { return snapshots[(k + static_cast<size_t>(period)) % 3]; };
        for (size_t k = 0; k < 4; ++k) series.append(snapshotOf(k).values, snapshotOf(k).concentrations);
        EXPECT_EQ(series.capacity(), 8u);
        for (size_t k = 0; k < 4; ++k) expectSnapshot(series[k], snapshotOf(k));
    }
}

}  // namespace
