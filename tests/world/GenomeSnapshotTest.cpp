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
