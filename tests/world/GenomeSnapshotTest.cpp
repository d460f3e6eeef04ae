#include <vector>

#include "base/Settings.h"
#include "support/TestSupport.h"
#include "world/GenomeSnapshot.h"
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

        const PopulationGenome* kept = snapshot.at(0, 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->geneAt(GENE_N, 0).values(), std::vector<float>{1.0f});
        EXPECT_EQ(kept->id(), live.id());
        ASSERT_NE(snapshot.at(1, 1), nullptr);
        EXPECT_EQ(snapshot.at(1, 1)->geneAt(GENE_N, 0).values(), std::vector<float>{2.0f});
        // No such population or site.
        EXPECT_EQ(snapshot.at(0, 1), nullptr);
        EXPECT_EQ(snapshot.at(0, -1), nullptr);
        EXPECT_EQ(snapshot.at(2, 0), nullptr);

        // Taken again (into the kept copies) it follows the change.
        snapshot.take(*lattice, threads);
        EXPECT_EQ(snapshot.at(0, 0)->geneAt(GENE_N, 0).values(), (std::vector<float>{1.0f, 5.0f}));
        EXPECT_EQ(snapshot.at(0, 0)->geneAt(GENE_N, 0).concentrations(),
                  live.geneAt(GENE_N, 0).concentrations());
        live.geneAt(GENE_N, 0) = gene(GENE_N, 0, {1.0f}, {1.0f});  // as made, for the next round
    }
}

}  // namespace
