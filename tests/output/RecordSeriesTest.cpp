#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "output/AlleleSeries.h"
#include "output/BlockPool.h"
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

TEST(AlleleSeriesTest, ClearingGivesTheBlocksBackAndARefillReadsTheSame) {
    BlockPool& pool = BlockPool::shared();
    const size_t before = pool.bytesInUse();
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "exact");
        AlleleSeries series;
        if (printed) series.keepPrinted();
        // One pair per table: the layout (a value and a slot end) takes 8
        // bytes, every table 8 (a double) or 4 (the short printed form: a
        // base exponent and one code), so a block of 128 bytes holds 15 or 30
        // tables. The newest table stays open until the next one starts.
        ASSERT_EQ(BlockPool::smallest, 128u);
        const size_t inOneBlock = printed ? 30 : 15;
        size_t heldAfterFirst = 0;
        for (int period = 1; period <= 3; ++period) {
            SCOPED_TRACE(period);
            auto concentrationOf = [period](size_t k) { return 100.0 * period + double(k); };
            for (size_t k = 0; k <= inOneBlock; ++k) record(series, {{{1.0f, concentrationOf(k)}}});
            EXPECT_EQ(series.bytesHeld(), 128u);
            record(series, {{{1.0f, concentrationOf(inOneBlock + 1)}}});
            EXPECT_EQ(series.bytesHeld(), 256u);
            // Later periods take the blocks the first gave back: the pool
            // needs no more.
            if (period == 1) heldAfterFirst = pool.bytesHeld();
            EXPECT_EQ(pool.bytesHeld(), heldAfterFirst);
            ASSERT_EQ(series.size(), inOneBlock + 2);
            for (size_t k = 0; k < series.size(); ++k) expectSame(read(series[k]), {{{1.0f, concentrationOf(k)}}});
            series.clear();
            EXPECT_TRUE(series.empty());
            EXPECT_EQ(series.bytesHeld(), 0u);
            EXPECT_EQ(pool.bytesInUse(), before);
        }
        // Emptying an empty series (the writer and the history both empty a
        // written period) does nothing.
        series.clear();
        EXPECT_TRUE(series.empty());
    }
}

// Table k of a long series: the layout changes every 37 tables (the slots,
// the pairs per slot and the values), one layout holds a slot of 100 pairs
// (a table larger than a block); the concentrations print exactly with four
// digits, so a printed series reads them back as they were. Most tables'
// concentrations lie within four decimal exponents (1.25 to 97.25, or up to
// 9725 for every seventh table: the short form); every eleventh table's
// first one is a million times larger, every thirteenth a negative zero
// (the whole form).
Table longSeriesTable(size_t k) {
    const size_t layout = k / 37;
    const size_t slots = 1 + layout % 3;
    Table table(slots);
    for (size_t s = 0; s < slots; ++s) {
        const size_t pairs = layout == 5 && s == 0 ? 100 : 1 + (layout + s) % 4;
        for (size_t p = 0; p < pairs; ++p) {
            double concentration = double((k * 7 + s * 3 + p) % 97) + 1.25;
            if (k % 7 == 0 && p == 0) concentration *= 100.0;
            if (k % 11 == 0 && s == 0 && p == 0) concentration *= 1e6;
            if (k % 13 == 0 && s == 0 && p == 0) concentration = -0.0;
            table[s].push_back({float(layout * 10 + s) + 0.125f * float(p), concentration});
        }
    }
    return table;
}

TEST(AlleleSeriesTest, ManyTablesOverSeveralBlocksReadBackAsRecorded) {
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "exact");
        AlleleSeries series;
        if (printed) series.keepPrinted();
        const size_t count = 300;
        for (size_t k = 0; k < count; ++k) {
            const Table table = longSeriesTable(k);
            // Tables built in place and tables appended whole, mixed.
            if (k % 5 == 0) {
                record(series, table);
                continue;
            }
            AlleleTable built(table.size());
            for (size_t s = 0; s < table.size(); ++s)
                for (const AllelePair& pair : table[s]) built.add(s, pair.value, pair.concentration);
            series.appendTable(built.view());
        }
        ASSERT_EQ(series.size(), count);
        for (size_t k = 0; k < count; ++k) {
            SCOPED_TRACE("table " + std::to_string(k));
            expectSame(read(series[k]), longSeriesTable(k));
        }
        EXPECT_GT(series.bytesHeld(), 4 * BlockPool::smallest);
        // A copy reads the same from blocks of its own.
        const AlleleSeries copy = series;
        series.clear();
        ASSERT_EQ(copy.size(), count);
        for (size_t k = 0; k < count; k += 7) expectSame(read(copy[k]), longSeriesTable(k));
    }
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
        EXPECT_EQ(view.concentrations().isPrinted(), stored);
        EXPECT_EQ(view.concentrations().exact() != nullptr, !stored);
    }
    char text[Decimal4::maxLength];
    const Decimal4 first = series[0].slot(0).concentrations().printedAt(1);
    EXPECT_EQ(std::string(text, first.write(text)), "2.978e+05");
    // Starting the next table stores the open one in its printed form (one
    // concentration: its short form).
    series.startTable(1);
    expectSame(read(series[2]), printed[2]);
    EXPECT_TRUE(series[2].concentrations().isPrinted());
    EXPECT_EQ(series[2].concentrations().printedAt(0), Decimal4::of(1e4));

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

TEST(AlleleSeriesTest, NamedLayoutsReadBackAsRecordedThroughFormsNamesAndClearing) {
    // Appended whole with a layout name (0: none). A table named like the
    // last one has its values and slot ends; a new name may still carry the
    // same layout (it is compared then); the concentrations move between the
    // narrow form (exponents close together) and the whole printed form
    // (far apart), so that one layout spans runs of both forms; clearing
    // forgets the last name.
    struct Step {
        Table table;
        uint64_t layout;
        bool clearFirst;
    };
    const Table close = {{{1.0f, 2.0}, {2.0f, 3.0}}, {{5.0f, 1.0}}};
    const Table closeAgain = {{{1.0f, 4.5}, {2.0f, 6.25}}, {{5.0f, 0.5}}};
    const Table apart = {{{1.0f, 1e-30}, {2.0f, 1e30}}, {{5.0f, 7.0}}};
    const Table other = {{{1.0f, 2.0}}, {{2.0f, 3.0}, {5.0f, 1.0}}};
    const std::vector<Step> steps = {
        {close, 7, false},
        {closeAgain, 7, false},   // named alike: shares the layout
        {apart, 7, false},        // the same layout, the other form
        {closeAgain, 7, false},   // and back
        {close, 9, false},        // a new name for the same layout
        {other, 11, false},       // a new layout
        {close, 0, false},        // unnamed: compared
        {close, 9, false},        // a name used before, not the last one
        {closeAgain, 9, true},    // after clearing, named like the last
        {apart, 9, false},
    };
    // The printed tables of each (what four significant digits read back).
    auto printedOf = [](const Table& table) {
        Table printed = table;
        for (Slot& slot : printed)
            for (AllelePair& pair : slot) pair.concentration = Decimal4::of(pair.concentration).toDouble();
        return printed;
    };
    AlleleSeries series;
    series.keepPrinted();
    AlleleSeries exact;
    std::vector<Table> expectedPrinted;
    std::vector<Table> expectedExact;
    for (size_t k = 0; k < steps.size(); ++k) {
        const Step& step = steps[k];
        if (step.clearFirst) {
            series.clear();
            exact.clear();
            expectedPrinted.clear();
            expectedExact.clear();
        }
        AlleleTable built(step.table.size());
        for (size_t s = 0; s < step.table.size(); ++s)
            for (const AllelePair& pair : step.table[s]) built.add(s, pair.value, pair.concentration);
        series.appendTable(built.view(), step.layout);
        exact.appendTable(built.view(), step.layout);
        expectedPrinted.push_back(printedOf(step.table));
        expectedExact.push_back(step.table);
        for (size_t j = 0; j < expectedPrinted.size(); ++j) {
            SCOPED_TRACE("step " + std::to_string(k) + ", table " + std::to_string(j));
            expectSame(read(series[j]), expectedPrinted[j]);
            expectSame(read(exact[j]), expectedExact[j]);
        }
    }
    // The tables of one layout in both forms: one copy of the values.
    EXPECT_EQ(series[0].values(), series[3].values());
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
    // Walked in order from any snapshot on (runs without concentrations too).
    for (size_t first = 0; first <= snapshots.size(); ++first) {
        size_t next = first;
        series.forEach(first, [&](size_t k, const SpectrumSnapshotView& snapshot) {
            SCOPED_TRACE("walk from " + std::to_string(first) + ", snapshot " + std::to_string(k));
            EXPECT_EQ(k, next++);
            expectSnapshot(snapshot, snapshots[k]);
        });
        EXPECT_EQ(next, snapshots.size());
    }
}

TEST(SpectrumSeriesTest, ClearingGivesTheBlocksBackAndARefillReadsTheSame) {
    BlockPool& pool = BlockPool::shared();
    const size_t before = pool.bytesInUse();
    SpectrumSeries series;
    size_t heldAfterFirst = 0;
    for (int period = 1; period <= 3; ++period) {
        SCOPED_TRACE(period);
        // Two values and two concentrations each, other ones every period:
        // 8 bytes of values per run and 8 of concentrations per snapshot, so
        // 40 snapshots of one run take three blocks of 128 bytes (15, 16
        // and 9 snapshots).
        auto snapshotOf = [period](size_t k) { return snapshots[(k / 20 + static_cast<size_t>(period)) % 3]; };
        for (size_t k = 0; k < 40; ++k) series.append(snapshotOf(k).values, snapshotOf(k).concentrations);
        EXPECT_EQ(series.bytesHeld(), 384u);
        if (period == 1) heldAfterFirst = pool.bytesHeld();
        EXPECT_EQ(pool.bytesHeld(), heldAfterFirst);
        for (size_t k = 0; k < 40; ++k) expectSnapshot(series[k], snapshotOf(k));
        series.clear();
        EXPECT_TRUE(series.empty());
        EXPECT_EQ(pool.bytesInUse(), before);
    }
}

TEST(SpectrumSeriesTest, ManySnapshotsOverSeveralBlocksReadBackAsRecorded) {
    // Snapshot k: the values change every 13 snapshots, in number too (one
    // run of 100 values, larger than a block); the concentrations every time.
    auto snapshotOf = [](size_t k) {
        const size_t run = k / 13;
        const size_t count = run == 4 ? 100 : 1 + run % 6;
        Snapshot snapshot;
        for (size_t b = 0; b < count; ++b) {
            snapshot.values.push_back(float(run) + 0.5f * float(b));
            snapshot.concentrations.push_back(float((k + b) % 11) / 16.0f);
        }
        return snapshot;
    };
    SpectrumSeries series;
    for (size_t k = 0; k < 200; ++k) series.append(snapshotOf(k).values, snapshotOf(k).concentrations);
    ASSERT_EQ(series.size(), 200u);
    for (size_t k = 0; k < 200; ++k) {
        SCOPED_TRACE("snapshot " + std::to_string(k));
        expectSnapshot(series[k], snapshotOf(k));
    }
    // Walked in order from the start, within a run, at a run's start and
    // near the end: every block change within the runs is crossed.
    for (const size_t first : {size_t{0}, size_t{5}, size_t{13}, size_t{52}, size_t{199}, size_t{200}}) {
        size_t next = first;
        series.forEach(first, [&](size_t k, const SpectrumSnapshotView& snapshot) {
            SCOPED_TRACE("walk from " + std::to_string(first) + ", snapshot " + std::to_string(k));
            EXPECT_EQ(k, next++);
            expectSnapshot(snapshot, snapshotOf(k));
        });
        EXPECT_EQ(next, 200u);
    }
    const SpectrumSeries copy = series;
    series.clear();
    for (size_t k = 0; k < 200; k += 7) expectSnapshot(copy[k], snapshotOf(k));
}

}  // namespace
