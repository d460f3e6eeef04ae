#include <cmath>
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

TEST_F(LatticeGenotypesTest, ListsOfEqualGenotypesInTheSameOrderShareANumber) {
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
        // and list number (matching only ever pairs populations of one type).
        const auto other = genotypes.ids(1, 1);
        EXPECT_EQ(std::vector<int32_t>(other.begin(), other.end()), first);

        EXPECT_GE(genotypes.listNumber(0, 0), 0);
        EXPECT_EQ(genotypes.listNumber(1, 0), genotypes.listNumber(0, 0));
        EXPECT_EQ(genotypes.listNumber(1, 1), genotypes.listNumber(0, 0));
        EXPECT_NE(genotypes.listNumber(2, 0), genotypes.listNumber(0, 0));

        // Sizes as numbered: 25 and 75, reversed in site 2.
        const auto sizes0 = genotypes.sizes(0, 0);
        EXPECT_EQ(std::vector<double>(sizes0.begin(), sizes0.end()), (std::vector<double>{25.0, 75.0}));
        const auto sizes2 = genotypes.sizes(2, 0);
        EXPECT_EQ(std::vector<double>(sizes2.begin(), sizes2.end()), (std::vector<double>{75.0, 25.0}));

        // No such population or site.
        EXPECT_TRUE(genotypes.ids(0, 1).empty());
        EXPECT_TRUE(genotypes.sizes(0, 1).empty());
        EXPECT_EQ(genotypes.listNumber(0, 1), -1);
        EXPECT_TRUE(genotypes.ids(3, 0).empty());
        EXPECT_EQ(genotypes.listNumber(3, 0), -1);
    }

    // Numbering again after a list changes follows the change.
    reversed[0].values[0] = {3.0f};
    genotypes.number(*lattice);
    EXPECT_NE(genotypes.ids(2, 0)[0], genotypes.ids(0, 0)[1]);
    EXPECT_EQ(genotypes.ids(2, 0)[1], genotypes.ids(0, 0)[0]);
}

}  // namespace
