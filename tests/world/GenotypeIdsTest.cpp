#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "support/TestSupport.h"
#include "world/GenotypeIds.h"
#include "world/LatticeGenotypes.h"
#include "world/SiteBuilder.h"

using testworld::gene;
using testworld::makeLattice;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;

namespace {

// A genotype with the given allele lists for N and CH (the others empty).
Genotype genotype(std::vector<float> n, std::vector<float> ch = {}, double size = 1.0) {
    Genotype record;
    record.size = size;
    record.values[0] = std::move(n);
    record.values[4] = std::move(ch);
    return record;
}

TEST(GenotypeIdsTest, EqualAllelesShareAnIdAndOthersDoNot) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Genotype a;
        Genotype b;
        bool same;
    };
    const Case cases[] = {
        {"equal values, other sizes", genotype({1.0f, 2.0f}, {0.5f}, 10.0), genotype({1.0f, 2.0f}, {0.5f}, 3.0), true},
        {"0 and -0 are equal", genotype({0.0f}), genotype({-0.0f}), true},
        {"a value differs", genotype({1.0f, 2.0f}), genotype({1.0f, 2.5f}), false},
        {"the same values split over other gene types", genotype({1.0f}, {2.0f}), genotype({1.0f, 2.0f}), false},
        {"a longer list", genotype({1.0f}), genotype({1.0f, 1.0f}), false},
        {"a NaN equals nothing, not even itself", genotype({nan}), genotype({nan}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.a.sameAlleles(c.b), c.same);  // the rule the ids follow
        GenotypeIds ids;
        const int32_t a = ids.intern(c.a);
        const int32_t b = ids.intern(c.b);
        EXPECT_EQ(a == b, c.same);
        // Asking again gives the same answer.
        EXPECT_EQ(ids.intern(c.b) == a, c.same);
    }
}

TEST(GenotypeIdsTest, IdsStayStableWhileTheTableGrowsAndGiveTheirAllelesBack) {
    GenotypeIds ids;
    std::vector<Genotype> records;
    std::vector<int32_t> first;
    for (int n = 0; n < 1000; ++n) {
        records.push_back(genotype({static_cast<float>(n % 10), static_cast<float>(n / 10)}, {0.25f * (n % 3)}));
        first.push_back(ids.intern(records.back()));
    }
    // The 1000 genotypes are distinct: 1000 ids, given in order.
    ASSERT_EQ(ids.size(), 1000u);
    for (int n = 999; n >= 0; --n) {
        const auto r = static_cast<size_t>(n);
        EXPECT_EQ(first[r], n);
        EXPECT_EQ(ids.intern(records[r]), first[r]);
        Genotype made = genotype({9.0f, 9.0f, 9.0f}, {}, 7.0);
        made.values[2] = {4.0f};  // overwritten too
        ids.copyAlleles(first[r], made);
        EXPECT_TRUE(made.sameAlleles(records[r]));
        EXPECT_EQ(made.size, 7.0);  // the size is left alone
    }
    EXPECT_EQ(ids.size(), 1000u);

    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
    EXPECT_EQ(ids.intern(records[500]), 0);
    EXPECT_EQ(ids.intern(records[0]), 1);
}

TEST(GenotypeIdsTest, HoldsTellsWhetherARecordCarriesTheBitsOfAnId) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GenotypeIds ids;
    const int32_t plain = ids.intern(genotype({1.0f, 2.0f}, {0.5f}));
    const int32_t zero = ids.intern(genotype({0.0f}));
    const int32_t notANumber = ids.intern(genotype({nan}));
    struct Case {
        const char* what;
        int32_t id;
        Genotype record;
        bool holds;
    };
    const Case cases[] = {
        {"the same values, another size", plain, genotype({1.0f, 2.0f}, {0.5f}, 77.0), true},
        {"a value differs", plain, genotype({1.0f, 2.5f}, {0.5f}), false},
        {"the values split over other types", plain, genotype({1.0f, 2.0f, 0.5f}), false},
        {"a shorter list", plain, genotype({1.0f}, {0.5f}), false},
        {"another type's list is longer", plain, genotype({1.0f, 2.0f}, {0.5f, 0.5f}), false},
        {"-0 has other bits than 0", zero, genotype({-0.0f}), false},
        {"a NaN holds the bits it was given", notANumber, genotype({nan}), true},
        {"an id not given", 3, genotype({1.0f, 2.0f}, {0.5f}), false},
        {"no id", -1, genotype({1.0f, 2.0f}, {0.5f}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ids.holds(c.id, c.record), c.holds) << c.what;
    // Asking interns nothing.
    EXPECT_EQ(ids.size(), 3u);
}

TEST(GenotypeIdsTest, PositionOfTriesTheHintThenTheFirstMatch) {
    const std::vector<int32_t> list{4, 7, 4};
    struct Case {
        int32_t id;
        size_t hint;
        int32_t position;
    };
    const Case cases[] = {
        {4, 2, 2},   // the hint holds it, although position 0 does too
        {4, 1, 0},   // the hint holds another: the first match
        {7, 9, 1},   // a hint past the end
        {5, 0, -1},  // nowhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(LatticeGenotypes::positionOf(list, c.id, c.hint), c.position) << c.id << " hint " << c.hint;
    EXPECT_EQ(LatticeGenotypes::positionOf({}, 4, 0), -1);
}

class LatticeGenotypesTest : public FreshWorldTest {};

TEST_F(LatticeGenotypesTest, ListsOfEqualGenotypesInTheSameOrderAreTheSameList) {
    Settings::POP_MODEL_TYPE = 1;
    // Three sites of one type with alleles 1.0 and 2.0 (genotypes in that
    // order); the third site's list is then reversed, and the second
    // population of site 1 is of another type with the same alleles.
    auto lattice = makeLattice(3, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec;
        spec.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.25f, 0.75f})};
        spec.size = 100.0;
        std::vector<PopulationSpec> populations{spec};
        if (i == 1) {
            spec.n = {gene(GENE_N, 1, {1.0f, 2.0f}, {0.5f, 0.5f})};
            populations.push_back(spec);
        }
        return makeSite(SubstrateSpec{{0.0f, 0.0f}, {}, 1.0f, {}}, populations);
    });
    std::vector<Genotype>& reversed = lattice->site(2, 0, 0)->registry().at(0).genotypes();
    std::swap(reversed[0], reversed[1]);

    // Read on one or two threads: the ids may differ, what they tell not.
    LatticeGenotypes genotypes;
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        genotypes.number(*lattice, threads);
        const auto ids0 = genotypes.ids(0, 0);
        ASSERT_EQ(ids0.size(), 2u);
        EXPECT_NE(ids0[0], ids0[1]);
        const std::vector<int32_t> first(ids0.begin(), ids0.end());
        const auto ids1 = genotypes.ids(1, 0);
        EXPECT_EQ(std::vector<int32_t>(ids1.begin(), ids1.end()), first);
        const auto ids2 = genotypes.ids(2, 0);
        EXPECT_EQ(std::vector<int32_t>(ids2.begin(), ids2.end()), (std::vector<int32_t>{first[1], first[0]}));
        // The other type's genotypes carry the same allele values: the same ids
        // and the same list (matching only ever pairs populations of one type).
        const auto other = genotypes.ids(1, 1);
        EXPECT_EQ(std::vector<int32_t>(other.begin(), other.end()), first);

        // Entries: site 0's population, site 1's two, site 2's.
        const size_t a = genotypes.entryOf(0, 0);
        const size_t b = genotypes.entryOf(1, 0);
        const size_t otherType = genotypes.entryOf(1, 1);
        const size_t reversedList = genotypes.entryOf(2, 0);
        EXPECT_TRUE(genotypes.sameList(a, a));
        EXPECT_TRUE(genotypes.sameList(a, b));
        EXPECT_TRUE(genotypes.sameList(b, a));
        EXPECT_TRUE(genotypes.sameList(a, otherType));
        EXPECT_FALSE(genotypes.sameList(a, reversedList));
        EXPECT_FALSE(genotypes.sameList(reversedList, b));
        // A list's number is the first entry holding the same list.
        EXPECT_EQ(genotypes.population(a).number, static_cast<int32_t>(a));
        EXPECT_EQ(genotypes.population(b).number, static_cast<int32_t>(a));
        EXPECT_EQ(genotypes.population(otherType).number, static_cast<int32_t>(a));
        EXPECT_EQ(genotypes.population(reversedList).number, static_cast<int32_t>(reversedList));

        // Sizes as numbered: 25 and 75, reversed in site 2.
        const auto sizes0 = genotypes.sizes(0, 0);
        EXPECT_EQ(std::vector<double>(sizes0.begin(), sizes0.end()), (std::vector<double>{25.0, 75.0}));
        const auto sizes2 = genotypes.sizes(2, 0);
        EXPECT_EQ(std::vector<double>(sizes2.begin(), sizes2.end()), (std::vector<double>{75.0, 25.0}));

        // No such population or site.
        EXPECT_TRUE(genotypes.ids(0, 1).empty());
        EXPECT_TRUE(genotypes.sizes(0, 1).empty());
        EXPECT_TRUE(genotypes.ids(3, 0).empty());
    }

    // Numbering again after a list changes follows the change, on one or two
    // threads: site 2's first record gets a new id, its second keeps its own.
    reversed[0].values[0] = {3.0f};
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        genotypes.number(*lattice, threads);
        const auto ids0 = genotypes.ids(0, 0);
        const auto ids2 = genotypes.ids(2, 0);
        EXPECT_NE(ids2[0], ids0[0]);
        EXPECT_NE(ids2[0], ids0[1]);
        EXPECT_EQ(ids2[1], ids0[0]);
        EXPECT_FALSE(genotypes.sameList(genotypes.entryOf(2, 0), genotypes.entryOf(0, 0)));
    }
    // Made equal to site 0's list again, site 2's list is the same list.
    reversed[0].values[0] = {2.0f};
    std::swap(reversed[0], reversed[1]);
    genotypes.number(*lattice, 2);
    EXPECT_TRUE(genotypes.sameList(genotypes.entryOf(2, 0), genotypes.entryOf(0, 0)));
    EXPECT_EQ(genotypes.population(genotypes.entryOf(2, 0)).number, 0);
}

TEST_F(LatticeGenotypesTest, TheLayoutIsTheSameWhileEverySiteHoldsTheSameTypesInOrder) {
    Settings::POP_MODEL_TYPE = 1;
    // Two sites of type A; between the takes the sites change as listed.
    // Sizes and alleles are not part of the layout; a population joining a
    // site is. The numbers follow the lists whether the layout stays or not.
    PopulationSpec a;
    a.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.5f, 0.5f})};
    auto lattice = makeLattice(2, 1, 1, 1, [&](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {a});
    });
    PopulationSpec b;
    b.n = {gene(GENE_N, 1, {1.0f}, {1.0f})};
    auto other = makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {b});
    std::vector<Genotype>& records = lattice->site(1, 0, 0)->registry().at(0).genotypes();
    struct Step {
        const char* change;
        void (*apply)(Lattice3D&, std::vector<Genotype>&, const PolymorphPopulation&);
        bool sameLayout;
        int32_t secondNumber;  // the number of site 1's list of type A
    };
    const Step steps[] = {
        {"first take", [](Lattice3D&, std::vector<Genotype>&, const PolymorphPopulation&) {}, false, 0},
        {"nothing", [](Lattice3D&, std::vector<Genotype>&, const PolymorphPopulation&) {}, true, 0},
        {"sizes", [](Lattice3D&, std::vector<Genotype>& r, const PolymorphPopulation&) { r[0].size = 7.0; }, true, 0},
        {"alleles", [](Lattice3D&, std::vector<Genotype>& r, const PolymorphPopulation&) { r[1].values[0] = {9.0f}; },
         true, 1},
        {"alleles back", [](Lattice3D&, std::vector<Genotype>& r, const PolymorphPopulation&) { r[1].values[0] = {2.0f}; },
         true, 0},
        {"a population joins site 0",
         [](Lattice3D& l, std::vector<Genotype>&, const PolymorphPopulation& joining) {
             ASSERT_NE(l.site(0, 0, 0)->registry().addNewPopulation(joining, 50.0), nullptr);
         },
         false, 0},
        {"nothing again", [](Lattice3D&, std::vector<Genotype>&, const PolymorphPopulation&) {}, true, 0},
    };
    LatticeGenotypes genotypes;
    int threads = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(*lattice, records, other->registry().at(0));
        threads = 3 - threads;  // one and two threads in turn
        genotypes.number(*lattice, threads);
        EXPECT_EQ(genotypes.sameLayout(), step.sameLayout);
        const size_t second = genotypes.entryOf(1, 0);
        const int32_t expected = step.secondNumber == 0 ? 0 : static_cast<int32_t>(second);
        EXPECT_EQ(genotypes.population(second).number, expected);
        EXPECT_EQ(genotypes.population(genotypes.entryOf(0, 0)).number, 0);
    }
}

TEST_F(LatticeGenotypesTest, TakesEveryPopulationsValuesSiteBySite) {
    Settings::POP_MODEL_TYPE = 1;
    // Site 0: types A (400 individuals, K_FLOW 0.5, motility 0.25) and B
    // (600, K_FLOW 2); site 1 empty; site 2: B (300), then A (100).
    PopulationSpec a;
    a.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.25f, 0.75f})};
    a.kFlow = 0.5f;
    a.motility = 0.25;
    PopulationSpec b;
    b.n = {gene(GENE_N, 1, {1.0f}, {1.0f})};
    b.kFlow = 2.0f;
    auto lattice = makeLattice(3, 1, 1, 1, [&](uint64_t i, uint64_t, uint64_t) {
        std::vector<PopulationSpec> populations;
        if (i == 0) {
            a.size = 400.0;
            b.size = 600.0;
            populations = {a, b};
        } else if (i == 2) {
            a.size = 100.0;
            b.size = 300.0;
            populations = {b, a};
        }
        return makeSite(SubstrateSpec{{0.0f, 0.0f}, {0.0f}, 1.0f, {}}, populations);
    });
    PolymorphPopulation& firstA = lattice->site(0, 0, 0)->registry().at(0);
    firstA.nsStore() = {3.0, 4.0};
    firstA.ssStore() = {5.0};
    lattice->site(2, 0, 0)->registry().at(0).nsStore() = {6.0, 7.0};

    LatticeGenotypes taken;
    for (const bool genotypes : {true, false}) {
        SCOPED_TRACE(genotypes);
        taken.take(*lattice, 2, genotypes);
        ASSERT_EQ(taken.siteCount(), 3u);
        EXPECT_EQ(taken.populationCount(0), 2u);
        EXPECT_EQ(taken.populationCount(1), 0u);
        EXPECT_EQ(taken.populationCount(2), 2u);
        EXPECT_EQ(taken.populationCount(3), 0u);
        EXPECT_EQ(taken.firstEntry(1), 2u);
        EXPECT_EQ(taken.firstEntry(2), 2u);
        EXPECT_EQ(taken.firstEntry(3), 4u);
        EXPECT_EQ(taken.entryOf(2, 1), 3u);
        EXPECT_EQ(taken.entryOf(1, 0), LatticeGenotypes::NONE);
        EXPECT_EQ(taken.entryOf(2, 2), LatticeGenotypes::NONE);
        EXPECT_EQ(taken.entryOf(9, 0), LatticeGenotypes::NONE);

        const LatticeGenotypes::Population& first = taken.population(0);
        EXPECT_EQ(first.size, 400.0);
        EXPECT_EQ(first.kFlow, 0.5);
        EXPECT_EQ(first.motility, 0.25);
        EXPECT_EQ(std::vector<double>(taken.nsStore(0).begin(), taken.nsStore(0).end()),
                  (std::vector<double>{3.0, 4.0}));
        EXPECT_EQ(std::vector<double>(taken.ssStore(0).begin(), taken.ssStore(0).end()), std::vector<double>{5.0});
        EXPECT_EQ(taken.population(2).size, 300.0);
        EXPECT_EQ(taken.population(2).kFlow, 2.0);
        EXPECT_EQ(std::vector<double>(taken.nsStore(2).begin(), taken.nsStore(2).end()),
                  (std::vector<double>{6.0, 7.0}));
        EXPECT_EQ(taken.population(3).size, 100.0);

        // Codes as the registry gives them; the first population of a code.
        EXPECT_TRUE(taken.code(0) == firstA.code());
        EXPECT_TRUE(taken.code(3) == firstA.code());
        EXPECT_FALSE(taken.code(2) == firstA.code());
        EXPECT_EQ(taken.entryWithCode(2, firstA.code()), 3u);
        EXPECT_EQ(taken.entryWithCode(0, taken.code(1)), 1u);
        EXPECT_EQ(taken.entryWithCode(1, firstA.code()), LatticeGenotypes::NONE);

        // Genotypes only when asked for: A's two records of 100 * (0.25, 0.75)
        // in site 2, the same list as site 0's.
        if (genotypes) {
            const auto sizes = taken.sizesOf(3);
            EXPECT_EQ(std::vector<double>(sizes.begin(), sizes.end()), (std::vector<double>{25.0, 75.0}));
            EXPECT_EQ(taken.idsOf(3).size(), 2u);
            EXPECT_TRUE(taken.sameList(3, 0));
            EXPECT_FALSE(taken.sameList(3, 1));
            EXPECT_EQ(taken.population(3).number, 0);
            EXPECT_EQ(taken.population(2).number, 1);
        } else {
            EXPECT_TRUE(taken.idsOf(3).empty());
            EXPECT_TRUE(taken.sizesOf(3).empty());
            EXPECT_EQ(taken.population(3).count, 0u);
            EXPECT_EQ(taken.population(3).number, -1);
        }
    }
}

// Whether two records carry the same allele bits (a NaN included).
bool sameBits(const Genotype& a, const Genotype& b) {
    for (size_t t = 0; t < 5; ++t) {
        if (a.values[t].size() != b.values[t].size()) return false;
        if (!a.values[t].empty() &&
            std::memcmp(a.values[t].data(), b.values[t].data(), a.values[t].size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

// Every record of the lattice with the id it was given: records share an id
// exactly when their alleles are equal, and each id gives its alleles back;
// the sizes are the records' and a list's number is the first entry holding
// the same ids.
void expectIdsFollowAlleles(const Lattice3D& lattice, const LatticeGenotypes& taken) {
    struct Seen {
        const Genotype* record;
        int32_t id;
    };
    std::vector<Seen> seen;
    std::vector<std::vector<int32_t>> lists;  // by entry
    for (uint64_t i = 0; i < lattice.nx(); ++i) {
        const PopulationRegistry& registry = lattice.site(i, 0, 0)->registry();
        ASSERT_EQ(taken.populationCount(i), registry.size());
        for (size_t p = 0; p < registry.size(); ++p) {
            const std::vector<Genotype>& records = registry.at(p).genotypes();
            const auto ids = taken.ids(i, p);
            const auto sizes = taken.sizes(i, p);
            ASSERT_EQ(ids.size(), records.size());
            ASSERT_EQ(sizes.size(), records.size());
            for (size_t r = 0; r < records.size(); ++r) {
                seen.push_back({&records[r], ids[r]});
                EXPECT_EQ(sizes[r], records[r].size);
            }
            ASSERT_EQ(taken.entryOf(i, p), lists.size());
            lists.emplace_back(ids.begin(), ids.end());
        }
    }
    for (size_t e = 0; e < lists.size(); ++e) {
        size_t first = 0;
        while (lists[first] != lists[e]) ++first;
        EXPECT_EQ(taken.population(e).number, static_cast<int32_t>(first)) << "entry " << e;
    }
    for (size_t x = 0; x < seen.size(); ++x) {
        for (size_t y = x + 1; y < seen.size(); ++y)
            EXPECT_EQ(seen[x].id == seen[y].id, seen[x].record->sameAlleles(*seen[y].record)) << x << " and " << y;
        Genotype made;
        taken.table().copyAlleles(seen[x].id, made);
        // (A NaN gives its bits back; -0 may come back as 0, an equal value.)
        EXPECT_TRUE(made.sameAlleles(*seen[x].record) || sameBits(made, *seen[x].record)) << x;
    }
}

TEST_F(LatticeGenotypesTest, KeptIdsFollowEveryChangeOfTheLists) {
    Settings::POP_MODEL_TYPE = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three sites of one type with alleles 1.0, 2.0 and 3.0.
    auto lattice = makeLattice(3, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        PopulationSpec spec;
        spec.n = {gene(GENE_N, 0, {1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f})};
        spec.size = 100.0;
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    const auto records = [&lattice](uint64_t i) -> std::vector<Genotype>& {
        return lattice->site(i, 0, 0)->registry().at(0).genotypes();
    };
    LatticeGenotypes taken;
    taken.take(*lattice, 1, true);
    expectIdsFollowAlleles(*lattice, taken);
    const std::vector<int32_t> before(taken.ids(0, 0).begin(), taken.ids(0, 0).end());
    const size_t known = taken.table().size();

    // Unchanged lists keep their ids, on any thread count, without new ids.
    for (const int threads : {1, 2}) {
        taken.take(*lattice, threads, true);
        EXPECT_EQ(std::vector<int32_t>(taken.ids(2, 0).begin(), taken.ids(2, 0).end()), before);
        EXPECT_EQ(taken.table().size(), known);
    }

    // Each change is made before a pass; the ids must follow it.
    struct Change {
        const char* what;
        void (*make)(std::vector<Genotype>& site0, std::vector<Genotype>& site1, float nan);
    };
    const Change changes[] = {
        {"a value changed in place",
         [](std::vector<Genotype>& site0, std::vector<Genotype>&, float) { site0[1].values[0][0] = 3.0f; }},
        {"a value changed back", [](std::vector<Genotype>& site0, std::vector<Genotype>&,
                                    float) { site0[1].values[0][0] = 2.0f; }},
        {"records swapped", [](std::vector<Genotype>& site0, std::vector<Genotype>&,
                               float) { std::swap(site0[0], site0[2]); }},
        {"a record appended", [](std::vector<Genotype>&, std::vector<Genotype>& site1,
                                 float) { site1.push_back(site1[0]); }},
        {"a new allele appended", [](std::vector<Genotype>&, std::vector<Genotype>& site1,
                                     float) { site1.back().values[0] = {9.0f}; }},
        {"a record removed", [](std::vector<Genotype>& site0, std::vector<Genotype>&,
                                float) { site0.erase(site0.begin()); }},
        {"a gene added to a record", [](std::vector<Genotype>&, std::vector<Genotype>& site1,
                                        float) { site1[0].values[2].push_back(1.0f); }},
        {"NaN records", [](std::vector<Genotype>& site0, std::vector<Genotype>& site1,
                           float nan) { site0[0].values[0] = site1[1].values[0] = {nan}; }},
        {"-0 for 0", [](std::vector<Genotype>& site0, std::vector<Genotype>& site1, float) {
             site0[1].values[0] = {0.0f};
             site1[2].values[0] = {-0.0f};
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make(records(0), records(1), nan);
        for (const int threads : {1, 2}) {
            taken.take(*lattice, threads, true);
            expectIdsFollowAlleles(*lattice, taken);
        }
    }
    // The NaN records kept their ids through the last pass, still apart.
    EXPECT_NE(taken.ids(0, 0)[0], taken.ids(1, 0)[1]);

    // A population joins site 2 between two passes on two threads: the
    // layout of the last pass no longer fits and the values are placed anew.
    PopulationRegistry& third = lattice->site(2, 0, 0)->registry();
    ASSERT_NE(third.addNewPopulation(lattice->site(1, 0, 0)->registry().at(0), 50.0), nullptr);
    taken.take(*lattice, 2, true);
    ASSERT_EQ(taken.populationCount(2), 2u);
    expectIdsFollowAlleles(*lattice, taken);
    EXPECT_EQ(taken.population(taken.entryOf(2, 1)).size, 50.0);
}

TEST_F(LatticeGenotypesTest, TheIdTableIsEmptiedWhenItHoldsManyUnusedIds) {
    Settings::POP_MODEL_TYPE = 1;
    auto lattice = makeLattice(1, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        PopulationSpec spec;
        spec.n = {gene(GENE_N, 0, {0.0f}, {1.0f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    std::vector<Genotype>& records = lattice->site(0, 0, 0)->registry().at(0).genotypes();
    LatticeGenotypes taken;
    size_t largest = 0;
    // A new allele value every pass: one new id each time.
    for (int pass = 0; pass < 10000; ++pass) {
        records[0].values[0][0] = static_cast<float>(pass);
        taken.take(*lattice, 1, true);
        largest = std::max(largest, taken.table().size());
        Genotype made;
        taken.table().copyAlleles(taken.ids(0, 0)[0], made);
        ASSERT_EQ(made.values[0], std::vector<float>{static_cast<float>(pass)}) << pass;
    }
    EXPECT_GT(largest, 1000u);   // ids were kept for a while
    EXPECT_LE(largest, 4097u);   // but not for ever
}

}  // namespace
