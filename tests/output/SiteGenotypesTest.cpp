#include "output/SiteGenotypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "output/AlleleSeries.h"
#include "output/AlleleTable.h"
#include "population/Genotype.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationTestKit.h"
#include "support/TestSupport.h"
#include "world/PopulationRegistry.h"

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Two tables hold the same slots, values and concentrations, bit for bit.
void expectSameTable(const AlleleTableView& expected, const AlleleTableView& actual) {
    ASSERT_EQ(expected.slotCount(), actual.slotCount());
    for (size_t s = 0; s < expected.slotCount(); ++s) {
        const AllelePairs want = expected.slot(s);
        const AllelePairs got = actual.slot(s);
        ASSERT_EQ(want.size(), got.size()) << "slot " << s;
        for (size_t p = 0; p < want.size(); ++p) {
            EXPECT_EQ(bitsOf(want[p].value), bitsOf(got[p].value)) << "slot " << s << " pair " << p;
            EXPECT_EQ(bitsOf(want[p].concentration), bitsOf(got[p].concentration)) << "slot " << s << " pair " << p;
        }
    }
}

TEST(AlleleTableSlotTest, AddingASlotAtOnceMakesTheTableOfAddingItsValuesOneByOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<float> values;
    };
    std::vector<Case> cases = {
        {"repeats", {1.0f, 1.0f, 2.0f, 2.0f, 1.0f, 3.0f, 3.0f}},
        // 1.0009 matches 1.0 and 1.0018 matches only 1.0009: the first match
        // in order of appearance decides, whatever repeats come between.
        {"chained tolerance", {1.0009f, 1.0f, 1.0f, 1.0018f, 1.0018f, 1.0009f}},
        {"infinite and not-a-number never match", {inf, inf, nan, nan, -inf, 1.0f, inf}},
        {"signed zeros", {0.0f, -0.0f, -0.0f, 0.0f}},
        {"tiny and huge", {1e-30f, 1e-30f, 3e38f, 3e38f, 1e-30f}},
    };
    // Many alleles: the slot switches to its value order half way.
    Case many{"forty alleles, each twice", {}};
    for (int i = 0; i < 40; ++i) {
        many.values.push_back(static_cast<float>((i * 17) % 40) * 0.5f);
        many.values.push_back(static_cast<float>((i * 17) % 40) * 0.5f + 0.0004f);
    }
    cases.push_back(many);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> sizes;
        for (size_t i = 0; i < c.values.size(); ++i) sizes.push_back(0.1 * static_cast<double>(i + 1) + 1e-7);
        // The slot between two others that already hold pairs, so that every
        // new pair is inserted in the middle of the table.
        AlleleTable oneByOne(3);
        AlleleTable atOnce(3);
        for (AlleleTable* table : {&oneByOne, &atOnce}) {
            table->add(0, 9.0f, 1.0);
            table->add(2, 9.0f, 1.0);
            table->add(1, 1.0f, 0.5);
        }
        for (size_t i = 0; i < c.values.size(); ++i) oneByOne.add(1, c.values[i], sizes[i]);
        atOnce.addSlot(1, c.values, sizes);
        expectSameTable(oneByOne.view(), atOnce.view());
    }
}

TEST(AlleleTableSlotTest, PlacingValuesAtOnceFindsAndMakesThePairsOfPlacingThemOneByOne) {
    // Values within the tolerance of a pair and of each other, new values
    // between pairs of other slots, a slot beyond the table, and a slot that
    // grows past the size where the table keeps its value order.
    std::vector<float> many;
    for (int i = 0; i < 45; ++i) many.push_back(static_cast<float>((i * 7) % 45) * 0.01f + 3.0f);
    many.push_back(3.0004f);
    const std::vector<std::pair<size_t, std::vector<float>>> cases = {
        {1, {1.0f, 1.0009f, 5.0f, 1.0018f, 0.0f, -0.0f}},
        {4, {2.0f, 2.0f, 7.5f}},
        {0, many},
    };
    for (const auto& [slot, values] : cases) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        AlleleTable oneByOne(3);
        AlleleTable atOnce(3);
        for (AlleleTable* table : {&oneByOne, &atOnce}) {
            table->add(0, 9.0f, 1.0);
            table->add(1, 1.0005f, 2.0);
            table->add(2, 9.0f, 1.0);
        }
        std::vector<uint32_t> expected;
        for (float value : values) {
            bool appended = false;
            expected.push_back(static_cast<uint32_t>(oneByOne.place(slot, value, -0.0, appended)));
        }
        std::vector<uint32_t> places(values.size(), UINT32_MAX);
        atOnce.placeAll(slot, values.data(), values.size(), -0.0, places.data());
        EXPECT_EQ(places, expected);
        expectSameTable(oneByOne.view(), atOnce.view());
    }
}

TEST(AlleleTableSlotTest, PlacingTheSameValuesAgainFindsThePairsOfTheTableAsItIsNow) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each step places a few values in a slot of both tables: one by one
    // with place(), and at once with placeAll, which may remember an earlier
    // answer. Between repeats, other steps add pairs elsewhere, or the
    // tables are cleared.
    struct Step {
        size_t slot;
        std::vector<float> values;
        bool clearFirst;
    };
    const std::vector<Step> steps = {
        {1, {1.0f, 2.0f}, false},
        {1, {1.0f, 2.0f}, false},            // nothing changed: the same places
        {0, {5.0f}, false},                  // a pair before slot 1
        {1, {1.0f, 2.0f}, false},            // slot 1's pairs moved on by one
        {1, {2.0f, 1.0f}, false},            // same values in another order
        {1, {1.0f, 2.0f, 2.0005f}, false},   // a third within the tolerance
        {1, {inf, 1.0f}, false},             // infinity makes a pair every time
        {1, {inf, 1.0f}, false},
        {1, {nan}, false},
        {1, {nan}, false},
        {1, {-0.0f, 0.0f}, false},
        {1, {0.0f, -0.0f}, false},
        {1, {1.0f, 2.0f}, true},             // after a clearing: pairs made anew
        {1, {1.0f, 2.0f}, false},
        {2, {7.0f, 8.0f, 9.0f, 10.0f, 11.0f}, false},  // more values than remembered
        {2, {7.0f, 8.0f, 9.0f, 10.0f, 11.0f}, false},
    };
    AlleleTable oneByOne;
    AlleleTable atOnce;
    for (AlleleTable* table : {&oneByOne, &atOnce}) table->clear(3);
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const Step& step = steps[k];
        if (step.clearFirst)
            for (AlleleTable* table : {&oneByOne, &atOnce}) table->clear(3);
        std::vector<uint32_t> expected;
        for (float value : step.values) {
            bool appended = false;
            expected.push_back(static_cast<uint32_t>(oneByOne.place(step.slot, value, -0.0, appended)));
        }
        std::vector<uint32_t> places(step.values.size(), UINT32_MAX);
        atOnce.placeAll(step.slot, step.values.data(), step.values.size(), -0.0, places.data());
        EXPECT_EQ(places, expected);
        expectSameTable(oneByOne.view(), atOnce.view());
    }
}

TEST(AlleleTableSlotTest, PlacingSeveralSlotsAtOnceFindsThePairsOfPlacingThemSlotBySlot) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each step places the values of a few slots in both tables: slot by
    // slot with place(), and at once with placeSlots, which may give what it
    // remembered. Between repeats, pairs are added elsewhere or the tables
    // cleared. The slot ends are counted from `first`, as a site keeps them.
    struct Step {
        std::vector<std::vector<float>> slots;
        enum { none, addPair, clear } before;
        uint64_t distinct;  // the slots whose values all find pairs of their own
    };
    const std::vector<float> nine = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    const std::vector<Step> steps = {
        {{{1.0f, 2.0f}, {5.0f}}, Step::none, 0b11},
        {{{1.0f, 2.0f}, {5.0f}}, Step::none, 0b11},                // remembered
        {{{1.0f, 2.0f}, {5.0f}}, Step::addPair, 0b11},             // slot 0 grew a pair first
        {{{1.0f, 2.0f}, {5.0f}}, Step::none, 0b11},
        {{{1.0f}, {2.0f, 5.0f}}, Step::none, 0b11},                // the same values, other ends
        {{{1.0f, 1.0005f}, {5.0f, 6.0f}}, Step::none, 0b10},       // two values, one pair
        {{{-0.0f, 0.0f}, {5.0f}}, Step::none, 0b10},               // signed zeros share a pair
        {{{-0.0f, 0.0f}, {5.0f}}, Step::none, 0b10},
        {{{inf, 1.0f}, {5.0f}}, Step::none, 0b11},                 // infinity makes a pair each time
        {{{inf, 1.0f}, {5.0f}}, Step::none, 0b11},
        {{nine, {5.0f}}, Step::none, 0b10},                        // too many values to compare
        {{{1.0f, 2.0f}, {5.0f}}, Step::clear, 0b11},
        {{{1.0f, 2.0f}, {5.0f}, {7.0f}}, Step::none, 0b111},       // a slot beyond the table
        {{{1.0f, 2.0f}, {5.0f}, {7.0f}}, Step::none, 0b111},
    };
    AlleleTable oneByOne;
    AlleleTable atOnce;
    for (AlleleTable* table : {&oneByOne, &atOnce}) table->clear(2);
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const Step& step = steps[k];
        for (AlleleTable* table : {&oneByOne, &atOnce}) {
            if (step.before == Step::addPair) table->add(0, 0.5f, 1.0);
            if (step.before == Step::clear) table->clear(2);
        }
        std::vector<float> values;
        std::vector<uint32_t> ends;
        std::vector<uint32_t> expected;
        const uint32_t first = 40;
        for (size_t s = 0; s < step.slots.size(); ++s) {
            for (float value : step.slots[s]) {
                bool appended = false;
                expected.push_back(static_cast<uint32_t>(oneByOne.place(s, value, -0.0, appended)));
                values.push_back(value);
            }
            ends.push_back(first + static_cast<uint32_t>(values.size()));
        }
        uint64_t distinct = 99;
        const uint32_t* given = atOnce.placeSlots(values.data(), ends.data(), first, ends.size(), -0.0, distinct);
        EXPECT_EQ(std::vector<uint32_t>(given, given + values.size()), expected);
        EXPECT_EQ(distinct, step.distinct);
        expectSameTable(oneByOne.view(), atOnce.view());
    }
}

TEST(AlleleTableSlotTest, RepeatedValuesAddUpInOrderAndASlotBeyondTheTableExtendsIt) {
    AlleleTable table(1);
    const std::vector<float> values = {2.0f, 2.0f, 1.0f, 2.0005f};
    const std::vector<double> sizes = {1e16, 1.0, 3.0, 1.0};
    table.addSlot(2, values, sizes);
    ASSERT_EQ(table.slotCount(), 3u);
    EXPECT_TRUE(table.slot(1).empty());
    ASSERT_EQ(table.slot(2).size(), 2u);
    // (1e16 + 1) + 1 in doubles: each 1 is lost against 1e16.
    EXPECT_EQ(table.slot(2)[0].concentration, 1e16);
    EXPECT_EQ(table.slot(2)[1].value, 1.0f);
    EXPECT_EQ(table.slot(2)[1].concentration, 3.0);
    // Nothing to add leaves the table as it is.
    table.addSlot(5, {}, {});
    EXPECT_EQ(table.slotCount(), 3u);
}

class SiteGenotypesTest : public FreshWorldTest {
protected:
    // A population of the registry whose genotype list is replaced by `genotypes`.
    static void declare(PopulationRegistry& registry, uint32_t num, const std::vector<Genotype>& genotypes) {
        PolymorphPopulation* population = registry.addNewPopulation(
            "SYMBIOTIC", 2, 1, kit::genome({kit::gene(num, {1.0f}, {1.0f}, GENE_N)}), 100.0, 0.25, 0.0f, 0.5f,
            0.01f, 100.0f, 10.0f, "P" + std::to_string(num));
        ASSERT_NE(population, nullptr);
        population->genotypes() = genotypes;
    }
    static Genotype genotype(double size, std::vector<float> n, std::vector<float> s = {}, std::vector<float> ch = {}) {
        Genotype g;
        g.size = size;
        g.values[0] = std::move(n);
        g.values[1] = std::move(s);
        g.values[4] = std::move(ch);
        return g;
    }
};

TEST_F(SiteGenotypesTest, EveryPopulationIsReadSlotBySlotAndAddsItsGenotypesToATable) {
    PopulationRegistry site;
    declare(site, 0, {genotype(10.0, {1.0f, 2.0f}, {}, {7.0f}), genotype(5.0, {1.0f, 3.0f}, {}, {7.0f}),
                      genotype(2.5, {4.0f, 2.0f}, {}, {8.0f})});
    declare(site, 1, {});
    SiteGenotypes genotypes;
    genotypes.read(site);
    ASSERT_EQ(genotypes.populationCount(), 2u);
    EXPECT_TRUE(genotypes.freshFor(site));
    EXPECT_EQ(&genotypes.population(0), &site.at(0));

    // Slots: N0, N1, then CH0.
    ASSERT_EQ(genotypes.slots(0).count(), 3u);
    EXPECT_EQ(genotypes.slots(0).countOf(4), 1u);
    const std::span<const double> sizes = genotypes.sizes(0);
    EXPECT_EQ(std::vector<double>(sizes.begin(), sizes.end()), (std::vector<double>{10.0, 5.0, 2.5}));
    const std::vector<std::vector<float>> slotValues = {{1.0f, 1.0f, 4.0f}, {2.0f, 3.0f, 2.0f}, {7.0f, 7.0f, 8.0f}};
    for (size_t s = 0; s < slotValues.size(); ++s)
        for (size_t g = 0; g < slotValues[s].size(); ++g)
            EXPECT_EQ(genotypes.value(0, s, g), slotValues[s][g]) << "slot " << s << ", genotype " << g;
    EXPECT_EQ(genotypes.slots(1).count(), 0u);
    EXPECT_TRUE(genotypes.sizes(1).empty());

    AlleleSeries series;
    series.startTable(genotypes.slots(0).count());
    genotypes.addTo(series, 0);
    const AlleleTableView table = series.back();
    ASSERT_EQ(table.slotCount(), 3u);
    // N0: 1.0 carried by 10 + 5, 4.0 by 2.5; N1: 2.0 by 10 + 2.5, 3.0 by 5;
    // CH0: 7.0 by 15, 8.0 by 2.5.
    const std::vector<std::vector<AllelePair>> expected = {
        {{1.0f, 15.0}, {4.0f, 2.5}}, {{2.0f, 12.5}, {3.0f, 5.0}}, {{7.0f, 15.0}, {8.0f, 2.5}}};
    for (size_t s = 0; s < expected.size(); ++s) {
        ASSERT_EQ(table.slot(s).size(), expected[s].size()) << "slot " << s;
        for (size_t p = 0; p < expected[s].size(); ++p) {
            EXPECT_EQ(table.slot(s)[p].value, expected[s][p].value) << "slot " << s;
            EXPECT_EQ(table.slot(s)[p].concentration, expected[s][p].concentration) << "slot " << s;
        }
    }

    genotypes.markUsed();
    EXPECT_FALSE(genotypes.freshFor(site));
    PopulationRegistry other;
    genotypes.read(other);
    EXPECT_FALSE(genotypes.freshFor(site));
    EXPECT_EQ(genotypes.populationCount(), 0u);
}

TEST_F(SiteGenotypesTest, AGenotypeLackingSomeOfTheFirstOnesSlotsAddsOnlyTheValuesItHas) {
    // The slots come from the first genotype (two N genes, one S gene); the
    // second genotype lacks the second N value and the S value; the third
    // holds an extra N value beyond the slots, which is not recorded.
    PopulationRegistry site;
    declare(site, 0, {genotype(1.0, {1.0f, 2.0f}, {5.0f}), genotype(2.0, {1.0f}), genotype(4.0, {3.0f, 2.0f, 9.0f}, {5.0f})});
    SiteGenotypes genotypes;
    genotypes.read(site);
    ASSERT_EQ(genotypes.slots(0).count(), 3u);
    AlleleSeries series;
    series.startTable(3);
    genotypes.addTo(series, 0);
    const AlleleTableView table = series.back();
    ASSERT_EQ(table.slotCount(), 3u);
    ASSERT_EQ(table.slot(0).size(), 2u);
    EXPECT_EQ(table.slot(0)[0].concentration, 3.0);
    EXPECT_EQ(table.slot(0)[1].value, 3.0f);
    EXPECT_EQ(table.slot(0)[1].concentration, 4.0);
    ASSERT_EQ(table.slot(1).size(), 1u);
    EXPECT_EQ(table.slot(1)[0].value, 2.0f);
    EXPECT_EQ(table.slot(1)[0].concentration, 5.0);
    ASSERT_EQ(table.slot(2).size(), 1u);
    EXPECT_EQ(table.slot(2)[0].value, 5.0f);
    EXPECT_EQ(table.slot(2)[0].concentration, 5.0);
    // The values as read: a slot the genotype lacks has none.
    EXPECT_EQ(genotypes.value(0, 0, 2), 3.0f);
    EXPECT_EQ(genotypes.value(0, 2, 2), 5.0f);
    EXPECT_TRUE(std::isnan(genotypes.value(0, 1, 1)));
    EXPECT_TRUE(std::isnan(genotypes.value(0, 2, 1)));
}

TEST_F(SiteGenotypesTest, TablesOfLaterReadsWithTheSameAllelesAreTheTablesBuiltAfresh) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case: a site's genotype lists, then what one generation does to
    // them before the next read. Every read's tables must be those that
    // adding the genotypes to a cleared table makes, bit for bit.
    struct Case {
        std::string name;
        std::vector<std::vector<Genotype>> populations;
        void (*change)(PopulationRegistry&, int generation);
        bool sameAfterChange;
    };
    const std::vector<Case> cases = {
        // 1.0005 joins 1.0's pair; the pair of 2.0 starts at the second
        // genotype; -0 joins 0; the empty population has no slots.
        {"tolerance, later first genotypes, signed zeros",
         {{genotype(3.0, {1.0f, 0.0f}, {2.5f}), genotype(5.0, {2.0f, -0.0f}, {2.5f}),
           genotype(7.0, {1.0005f, 0.0f}, {3.5f}), genotype(1e-3, {2.0f, 1.0f}, {2.5f})},
          {genotype(4.0, {9.0f})},
          {}},
         +[](PopulationRegistry& site, int generation) {
             for (size_t p = 0; p < site.size(); ++p)
                 for (Genotype& g : site.at(p).genotypes()) g.size = g.size * 1.37 + 0.1 * generation + 1e-9;
         },
         true},
        {"a value that is not a number",
         {{genotype(1.0, {nan}), genotype(2.0, {nan}), genotype(3.0, {1.0f})}},
         +[](PopulationRegistry& site, int generation) {
             for (Genotype& g : site.at(0).genotypes()) g.size += generation;
         },
         true},
        {"unequal list lengths",
         {{genotype(1.0, {1.0f, 2.0f}), genotype(2.0, {1.0f}), genotype(4.0, {3.0f, 2.0f})}},
         +[](PopulationRegistry& site, int generation) { site.at(0).genotypes()[1].size += generation; },
         true},
        {"an allele changes",
         {{genotype(1.0, {1.0f}), genotype(2.0, {2.0f})}},
         +[](PopulationRegistry& site, int generation) {
             site.at(0).genotypes()[generation % 2].values[0][0] = 1.0f + 0.25f * static_cast<float>(generation);
         },
         false},
        {"a genotype arrives",
         {{genotype(1.0, {1.0f}), genotype(2.0, {2.0f})}},
         +[](PopulationRegistry& site, int generation) {
             site.at(0).genotypes().push_back(genotype(0.5 * generation, {1.0f + 0.0001f * static_cast<float>(generation)}));
         },
         false},
        // Sizes of zero keep their sign: a pair of one genotype of size -0
        // holds -0, one of +0 holds +0, and -0 + +0 is +0.
        {"sizes of zero, both signs",
         {{genotype(-0.0, {1.0f}), genotype(0.0, {2.0f}), genotype(-0.0, {3.0f}), genotype(0.0, {3.0f}),
           genotype(-0.0, {4.0f}), genotype(-0.0, {4.0f})}},
         +[](PopulationRegistry& site, int) {
             for (Genotype& g : site.at(0).genotypes()) g.size *= 2.0;
         },
         true},
        // Lists longer than the first genotype's: the values beyond its
        // slots are not recorded, and a change there is a change.
        {"lists longer than the first one's",
         {{genotype(1.0, {1.0f}, {2.0f}), genotype(2.0, {1.0f, 7.0f}, {3.0f}), genotype(4.0, {5.0f}, {2.0f, 9.0f})}},
         +[](PopulationRegistry& site, int generation) {
             site.at(0).genotypes()[1].values[0][1] = 7.0f + static_cast<float>(generation);
         },
         false},
        // More kinds in a slot than a byte names: the slot is added value by
        // value, the other slot too.
        {"three hundred alleles in a slot",
         {[] {
             std::vector<Genotype> many;
             for (int i = 0; i < 600; ++i)
                 many.push_back(genotype(0.5 + 0.001 * i, {2.0f + static_cast<float>(i % 300) * 0.0015f},
                                         {static_cast<float>(i % 3)}));
             return many;
         }()},
         +[](PopulationRegistry& site, int generation) {
             for (Genotype& g : site.at(0).genotypes()) g.size += 0.25 * generation;
         },
         true},
        // Groups of every length from 1 to 20 in one slot (more than eight
        // take the unrolled steps more than once), sizes of very different
        // magnitudes, so that any other order of adding gives other sums.
        {"long groups of one allele",
         {[] {
             std::vector<Genotype> many;
             for (int length = 1; length <= 20; ++length)
                 for (int i = 0; i < length; ++i) {
                     const int g = static_cast<int>(many.size());
                     many.push_back(genotype(g % 7 == 0 ? 1e16 + g : 1.0 + 0.37 * g,
                                             {static_cast<float>(length)}, {static_cast<float>(g % 3)}));
                 }
             // Shuffled so that each group's genotypes lie apart in the list.
             for (size_t g = 0; g + 5 < many.size(); g += 3) std::swap(many[g], many[g + 5]);
             return many;
         }()},
         +[](PopulationRegistry& site, int generation) {
             for (Genotype& g : site.at(0).genotypes()) g.size = g.size * 1.5 + 0.125 * generation;
         },
         true},
        {"seventy alleles in a slot, some within the tolerance of others",
         {[] {
             std::vector<Genotype> many;
             for (int i = 0; i < 140; ++i)
                 many.push_back(genotype(1.0 + 0.01 * i, {static_cast<float>(i % 70) * 0.0007f}, {2.0f}));
             return many;
         }()},
         +[](PopulationRegistry& site, int generation) {
             for (Genotype& g : site.at(0).genotypes()) g.size *= 1.0 + 0.1 * generation;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopulationRegistry site;
        for (size_t p = 0; p < c.populations.size(); ++p) declare(site, static_cast<uint32_t>(p), c.populations[p]);
        SiteGenotypes genotypes;
        AlleleTable scratch;
        // Every generation's tables stored in a series under their layout
        // names, and the fresh tables beside them to compare with at the end.
        std::vector<AlleleSeries> stored(site.size());
        std::vector<std::vector<AlleleTable>> freshTables(site.size());
        std::vector<uint64_t> layouts(site.size(), 0);
        for (int generation = 0; generation < 4; ++generation) {
            if (generation > 0) c.change(site, generation);
            genotypes.read(site);
            if (generation > 0) {
                EXPECT_EQ(genotypes.sameAsBefore(), c.sameAfterChange) << "generation " << generation;
            }
            for (size_t p = 0; p < site.size(); ++p) {
                AlleleTable fresh;
                fresh.clear(genotypes.slots(p).count());
                genotypes.addTo(fresh, p);
                SCOPED_TRACE("generation " + std::to_string(generation) + ", population " + std::to_string(p));
                expectSameTable(fresh.view(), genotypes.tableOf(p, scratch));
                // The layout keeps its name while the alleles stay; changed
                // alleles get a name never given before.
                const uint64_t layout = genotypes.layoutOf(p);
                if (generation > 0 && c.sameAfterChange) {
                    EXPECT_EQ(layout, layouts[p]);
                }
                if (generation > 0 && !c.sameAfterChange && layout != 0) {
                    EXPECT_NE(layout, layouts[p]);
                }
                layouts[p] = layout;
                stored[p].appendTable(genotypes.tableOf(p, scratch), layout);
                freshTables[p].push_back(fresh);

                // Added to a running total that other sites started (a pair
                // within the tolerance of this site's values, one far off),
                // the site's genotypes add what adding them one by one, slot
                // by slot, adds.
                const size_t slotCount = genotypes.slots(p).count();
                AlleleTable oneByOne(slotCount);
                AlleleSeries totals;
                totals.startTable(slotCount);
                for (size_t slot = 0; slot < slotCount; ++slot) {
                    for (AlleleTable* table : {&oneByOne, &totals.newest(slotCount)}) {
                        table->add(slot, 0.0012f, 0.5);
                        table->add(slot, 2.0008f, 0.25);
                    }
                }
                genotypes.addTo(totals, p);
                for (size_t slot = 0; slot < slotCount; ++slot) {
                    const std::span<const double> sizes = genotypes.sizes(p);
                    const std::vector<Genotype>& list = site.at(p).genotypes();
                    size_t list0 = 0;
                    size_t within = slot;
                    while (within >= genotypes.slots(p).countOf(static_cast<int>(list0))) {
                        within -= genotypes.slots(p).countOf(static_cast<int>(list0));
                        ++list0;
                    }
                    for (size_t g = 0; g < list.size(); ++g)
                        if (within < list[g].values[list0].size())
                            oneByOne.add(slot, list[g].values[list0][within], sizes[g]);
                }
                expectSameTable(oneByOne.view(), totals.back());
            }
        }
        for (size_t p = 0; p < site.size(); ++p)
            for (size_t k = 0; k < freshTables[p].size(); ++k) {
                SCOPED_TRACE("stored table " + std::to_string(k) + ", population " + std::to_string(p));
                expectSameTable(freshTables[p][k].view(), stored[p][k]);
            }
    }
}

}  // namespace
