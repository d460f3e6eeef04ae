#include <span>
#include <vector>

#include "base/Settings.h"
#include "output/SpectraBuffer.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/GenomeSnapshot.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SiteBuilder.h"

using testworld::gene;
using testworld::makeLattice;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;

namespace {

class GenomeSnapshotTest : public FreshWorldTest {};

TEST_F(GenomeSnapshotTest, KeepsTheGenomesAsTheyWereWhenTaken) {
    Settings::POP_MODEL_TYPE = 2;
    // Site i holds i + 1 populations; population p carries allele p + 1.
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        std::vector<PopulationSpec> populations;
        for (uint64_t p = 0; p <= i; ++p) {
            PopulationSpec spec;
            spec.n = {gene(GENE_N, static_cast<uint32_t>(p), {static_cast<float>(p + 1)}, {1.0f})};
            populations.push_back(spec);
        }
        return makeSite(SubstrateSpec{{0.0f, 0.0f}, {}, 1.0f, {}}, populations);
    });
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        GenomeSnapshot snapshot;
        snapshot.take(*lattice, threads);
        PopulationGenome& live = lattice->site(0, 0, 0)->registry().at(0).genome();
        live.geneAt(GENE_N, 0).addAllele(5.0f, 1.0f);  // changed after the snapshot

        using Floats = std::vector<float>;
        auto values = [&](size_t s, int32_t p) {
            const auto list = snapshot.at(s, p).values(PopulationGenome::listOf(GENE_N), 0);
            return Floats(list.begin(), list.end());
        };
        ASSERT_TRUE(snapshot.has(0, 0));
        EXPECT_EQ(values(0, 0), Floats{1.0f});
        EXPECT_EQ(snapshot.at(0, 0).id(), live.id());
        ASSERT_TRUE(snapshot.has(1, 1));
        EXPECT_EQ(values(1, 1), Floats{2.0f});
        EXPECT_EQ(snapshot.at(1, 1).geneCount(PopulationGenome::listOf(GENE_N)), 1u);
        EXPECT_EQ(snapshot.at(1, 1).geneCount(PopulationGenome::listOf(GENE_S)), 0u);
        // No such population or site.
        EXPECT_FALSE(snapshot.has(0, 1));
        EXPECT_FALSE(snapshot.has(0, -1));
        EXPECT_FALSE(snapshot.has(2, 0));

        // Taken again (into the kept lists) it follows the change.
        snapshot.take(*lattice, threads);
        EXPECT_EQ(values(0, 0), (Floats{1.0f, 5.0f}));
        const auto shares = snapshot.at(0, 0).concentrations(PopulationGenome::listOf(GENE_N), 0);
        EXPECT_EQ(Floats(shares.begin(), shares.end()), live.geneAt(GENE_N, 0).concentrations());
        // The other site's copy is untouched by the first site's longer lists.
        EXPECT_EQ(values(1, 0), Floats{1.0f});
        EXPECT_EQ(values(1, 1), Floats{2.0f});
        live.geneAt(GENE_N, 0) = gene(GENE_N, 0, {1.0f}, {1.0f});  // as made, for the next round
    }
}

}  // namespace

namespace {

// Every gene list of every population lands in its own place of the site's
// flat lists: genes of several lists and populations, of different lengths.
TEST_F(GenomeSnapshotTest, KeepsEveryListOfEveryPopulationApart) {
    Settings::POP_MODEL_TYPE = 2;
    auto lattice = makeLattice(1, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        PopulationSpec first;
        first.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.25f, 0.75f}), gene(GENE_N, 1, {3.0f}, {1.0f})};
        first.s = {gene(GENE_S, 0, {4.0f, 5.0f, 6.0f}, {0.5f, 0.25f, 0.25f})};
        first.ch = {gene(GENE_CH, 2, {7.0f}, {1.0f})};
        PopulationSpec second;
        second.p = {gene(GENE_P, 0, {8.0f, 9.0f}, {0.5f, 0.5f})};
        second.i = {gene(GENE_I, 1, {10.0f}, {1.0f})};
        return makeSite(SubstrateSpec{{0.0f, 0.0f}, {0.0f}, 1.0f, {}}, {first, second});
    });
    GenomeSnapshot snapshot;
    snapshot.take(*lattice, 1);
    using Floats = std::vector<float>;
    auto floats = [](std::span<const float> list) { return Floats(list.begin(), list.end()); };
    const PopulationRegistry& registry = lattice->site(0, 0, 0)->registry();
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(snapshot.has(0, p));
        const GenomeSnapshot::Genome copy = snapshot.at(0, p);
        const PopulationGenome& genome = registry.at(static_cast<size_t>(p)).genome();
        EXPECT_EQ(copy.id(), genome.id());
        for (int list = 0; list < 5; ++list) {
            const GeneList& genes = genome.genes(PopulationGenome::typeOfList(list));
            ASSERT_EQ(copy.geneCount(list), genes.size()) << "list " << list;
            for (size_t g = 0; g < genes.size(); ++g) {
                EXPECT_EQ(floats(copy.values(list, g)), genes[g].values()) << "list " << list << " gene " << g;
                EXPECT_EQ(floats(copy.concentrations(list, g)), genes[g].concentrations());
            }
        }
    }
    // Spot checks written out, so that a copy of the wrong gene is caught.
    EXPECT_EQ(floats(snapshot.at(0, 0).values(1, 0)), (Floats{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(floats(snapshot.at(0, 0).values(4, 0)), Floats{7.0f});
    EXPECT_EQ(floats(snapshot.at(0, 1).values(2, 0)), (Floats{8.0f, 9.0f}));
    EXPECT_EQ(floats(snapshot.at(0, 1).values(3, 0)), Floats{10.0f});
    EXPECT_EQ(snapshot.at(0, 1).geneCount(0), 0u);
}

}  // namespace

namespace {

// Copied site by site, a site is copied once per pass: a second copy in the
// same pass keeps the state of the first (the site may have changed since),
// sites not copied yet are not there, and the next pass starts over.
TEST_F(GenomeSnapshotTest, CopiesEachSiteOncePerPass) {
    Settings::POP_MODEL_TYPE = 2;
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec;
        spec.n = {gene(GENE_N, 0, {static_cast<float>(i + 1)}, {1.0f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    using Floats = std::vector<float>;
    GenomeSnapshot snapshot;
    auto values = [&](size_t s) {
        const auto list = snapshot.at(s, 0).values(PopulationGenome::listOf(GENE_N), 0);
        return Floats(list.begin(), list.end());
    };
    GeneticSpectrumVector& live = lattice->site(0, 0, 0)->registry().at(0).genome().geneAt(GENE_N, 0);

    snapshot.begin(*lattice);
    EXPECT_FALSE(snapshot.copied(0));
    EXPECT_FALSE(snapshot.has(0, 0));
    snapshot.copy(0, lattice->site(0, 0, 0));
    EXPECT_TRUE(snapshot.copied(0));
    EXPECT_FALSE(snapshot.copied(1));
    EXPECT_FALSE(snapshot.copied(SpectraIncomingEntry::NO_SITE));
    live.addAllele(5.0f, 1.0f);
    snapshot.copy(0, lattice->site(0, 0, 0));  // the same pass: kept as first copied
    EXPECT_EQ(values(0), Floats{1.0f});
    snapshot.copy(1, nullptr);  // no site there: copied without populations
    EXPECT_TRUE(snapshot.copied(1));
    EXPECT_FALSE(snapshot.has(1, 0));

    snapshot.begin(*lattice);
    EXPECT_FALSE(snapshot.copied(0));
    EXPECT_FALSE(snapshot.copied(1));
    snapshot.copy(0, lattice->site(0, 0, 0));
    snapshot.copy(1, lattice->site(1, 0, 0));
    EXPECT_EQ(values(0), (Floats{1.0f, 5.0f}));
    EXPECT_EQ(values(1), Floats{2.0f});
}

}  // namespace

namespace {

// A population's genes also read as one flat list, list by list and gene by
// gene, with a tolerance per value; zeros follow up to a multiple of four
// (the apply pass reads four at a time) and the next population starts at
// such a multiple. A gene with fewer concentrations than values (read as 0)
// marks the copy incomplete.
TEST_F(GenomeSnapshotTest, GivesEachPopulationItsAllelesAsOneFlatList) {
    Settings::POP_MODEL_TYPE = 2;
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec first;
        first.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.25f, 0.75f})};
        first.s = {gene(GENE_S, 0, {4.0f, 5.0f, 6.0f}, {0.5f, 0.25f, 0.25f})};
        first.s[0].setTolerance(0.5f);
        first.ch = {gene(GENE_CH, 2, {7.0f}, {1.0f})};
        PopulationSpec second;
        second.p = {gene(GENE_P, 0, {8.0f, 9.0f}, {0.5f, 0.5f})};
        if (i == 1) return makeSite(SubstrateSpec{{0.0f, 0.0f}, {0.0f}, 1.0f, {}}, {second});
        return makeSite(SubstrateSpec{{0.0f, 0.0f}, {0.0f}, 1.0f, {}}, {first, second});
    });
    // The second site's population loses its last concentration.
    lattice->site(1, 0, 0)->registry().at(0).genome().geneAt(GENE_P, 0).mutableConcentrations().pop_back();
    GenomeSnapshot snapshot;
    snapshot.take(*lattice, 1);
    using Floats = std::vector<float>;
    auto floats = [](std::span<const float> list) { return Floats(list.begin(), list.end()); };
    // The zeros after a list, read past its end as the apply pass does.
    auto padding = [](std::span<const float> list) {
        return Floats(list.data() + list.size(), list.data() + (list.size() + 3) / 4 * 4);
    };

    const GenomeSnapshot::Genome first = snapshot.at(0, 0);
    EXPECT_EQ(floats(first.allValues()), (Floats{1.0f, 2.0f, 4.0f, 5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(floats(first.allConcentrations()), (Floats{0.25f, 0.75f, 0.5f, 0.25f, 0.25f, 1.0f}));
    EXPECT_EQ(floats(first.allTolerances()), (Floats{0.01f, 0.01f, 0.5f, 0.5f, 0.5f, 0.01f}));
    EXPECT_EQ(padding(first.allValues()), (Floats{0.0f, 0.0f}));
    EXPECT_EQ(padding(first.allConcentrations()), (Floats{0.0f, 0.0f}));
    EXPECT_EQ(padding(first.allTolerances()), (Floats{0.0f, 0.0f}));
    EXPECT_TRUE(first.complete());

    const GenomeSnapshot::Genome second = snapshot.at(0, 1);
    EXPECT_EQ(floats(second.allValues()), (Floats{8.0f, 9.0f}));
    EXPECT_EQ(first.allValues().data() + 8, second.allValues().data());
    EXPECT_EQ(padding(second.allConcentrations()), (Floats{0.0f, 0.0f}));
    EXPECT_TRUE(second.complete());

    const GenomeSnapshot::Genome third = snapshot.at(1, 0);
    EXPECT_EQ(floats(third.allConcentrations()), (Floats{0.5f, 0.0f}));
    EXPECT_FALSE(third.complete());
    EXPECT_TRUE(third.sameLayout(second));
}

// Two copies line up when every list holds as many genes and every gene as
// many alleles; the values do not matter. Twelve genes or fewer are compared
// by their layout key, more gene by gene: both ways give the same answers.
TEST_F(GenomeSnapshotTest, SameLayoutComparesGeneAndAlleleCountsListByList) {
    Settings::POP_MODEL_TYPE = 2;
    auto genes = [](uint32_t type, std::vector<size_t> alleleCounts) {
        GeneList list;
        for (size_t g = 0; g < alleleCounts.size(); ++g) {
            std::vector<float> values;
            for (size_t a = 0; a < alleleCounts[g]; ++a) values.push_back(static_cast<float>(a + 1));
            list.push_back(gene(type, static_cast<uint32_t>(g), values, std::vector<float>(values.size(), 1.0f)));
        }
        return list;
    };
    struct Case {
        const char* what;
        std::vector<size_t> n, s, ch;  // allele counts of the genes of three lists
        bool same;
    };
    // Compared with: N genes of 2 and 3 alleles, one S gene of 1 (extra
    // genes of 1 allele in CH when `many`).
    const std::vector<Case> cases = {
        {"same counts", {2, 3}, {1}, {}, true},
        {"a gene with one allele more", {2, 4}, {1}, {}, false},
        {"counts in another order", {3, 2}, {1}, {}, false},
        {"a gene moved to the next list", {2}, {3, 1}, {}, false},
        {"one more gene without alleles", {2, 3}, {1, 0}, {}, false},
        {"a gene fewer", {2, 3}, {}, {}, false},
    };
    for (const bool many : {false, true}) {
        const std::vector<size_t> extra(many ? 11 : 0, 1);  // 14 genes in all: no key
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (many ? ", many genes" : ""));
            // The two populations in two sites: some are of one kind.
            auto lattice = makeLattice(2, 1, 1, 1, [&](uint64_t i, uint64_t, uint64_t) {
                PopulationSpec reference;
                reference.n = genes(GENE_N, {2, 3});
                reference.s = genes(GENE_S, {1});
                reference.ch = genes(GENE_CH, extra);
                PopulationSpec other;
                other.n = genes(GENE_N, c.n);
                other.s = genes(GENE_S, c.s);
                std::vector<size_t> ch = c.ch;
                ch.insert(ch.end(), extra.begin(), extra.end());
                other.ch = genes(GENE_CH, ch);
                return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {i == 0 ? reference : other});
            });
            GenomeSnapshot snapshot;
            snapshot.take(*lattice, 1);
            EXPECT_EQ(snapshot.at(0, 0).sameLayout(snapshot.at(1, 0)), c.same);
            EXPECT_EQ(snapshot.at(1, 0).sameLayout(snapshot.at(0, 0)), c.same);
            EXPECT_TRUE(snapshot.at(1, 0).sameLayout(snapshot.at(1, 0)));
        }
    }
}

// The layout key: a digit per gene (alleles + 1) and a 0 between lists.
TEST_F(GenomeSnapshotTest, LayoutKeysSpellTheCountsOrGiveUp) {
    auto genome = [](std::vector<size_t> n, std::vector<size_t> ch) {
        auto list = [](uint32_t type, const std::vector<size_t>& counts) {
            GeneList genes;
            for (size_t g = 0; g < counts.size(); ++g)
                genes.push_back(gene(type, static_cast<uint32_t>(g), std::vector<float>(counts[g], 1.0f),
                                     std::vector<float>(counts[g], 1.0f)));
            return genes;
        };
        return PopulationGenome(list(GENE_N, n), {}, {}, {}, list(GENE_CH, ch), "SYMBIOTIC", "SIMPLE");
    };
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome({2, 3}, {1})), 0x34'0'0'0'0'2u);
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome({}, {})), 0u);
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome({14}, {})), 0xf'0'0'0'0u);
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome({15}, {})), GenomeSnapshot::noKey);
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome(std::vector<size_t>(12, 1), {})), 0x222222222222'0'0'0'0u);
    EXPECT_EQ(GenomeSnapshot::layoutKey(genome(std::vector<size_t>(12, 1), {1})), GenomeSnapshot::noKey);
}

}  // namespace
