// Store timing over whole generations: every generation takes up, synthesises
// and grows on its whole stores; the stores shrink to a thousandth only after
// transport.
#include <array>
#include <memory>
#include <vector>

#include "support/TestSupport.h"
#include "world/DynamicsStep.h"
#include "world/SiteBuilder.h"
#include "world/TransportStep.h"

using testworld::gene;
using testworld::makeLattice;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;
using testworld::wholeBox;

namespace {

class StoreTimingTest : public FreshWorldTest {
protected:
    // One generation of a one-site lattice: dynamics, then transport without
    // flow or diffusion and the apply pass.
    void generation(Lattice3D& lattice, int32_t g) {
        dynamics.run(*lattice.site(0, 0, 0), g, 1);
        transport.transport(lattice, {0.0f, 0.0f, 0.0f}, 0.0, {}, g);
        transport.apply(lattice, wholeBox(lattice), nullptr);
    }

    DynamicsStep dynamics;
    TransportStep transport;
};

// A producer (INH, eats sugar, releases a product) and a consumer
// (SYMBIOTIC, needs the sugar and the product) in one site of volume 1e-4.
// The expected numbers come from tests/world/store_timing_reference.py, an
// independent recomputation of the same site. The consumer cannot grow
// before the product arrives (generation 2, after uptake), then grows on it
// while the two exhaust the sugar.
TEST_F(StoreTimingTest, AConsumerGrowsOnTheProductOfAProducer) {
    PopulationSpec producer;
    producer.trophic = "INH";
    producer.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    producer.p = {gene(GENE_P, 0, {1.0f}, {1.0f})};
    producer.size = 1e6;
    producer.cconsNsp = 5e9f;
    producer.cprod = 1e9f;
    PopulationSpec consumer;
    consumer.trophic = "SYMBIOTIC";
    consumer.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    consumer.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
    consumer.size = 1e6;
    consumer.cconsNsp = 5e9f;
    consumer.cconsSp = 1e8f;
    auto lattice = makeLattice(1, 1, 1, 1, [&](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{1.0f}, {0.0f}, 1e-4f, {}}, {producer, consumer});
    });

    struct Row {
        double producer;
        double consumer;
        double sugar;
        double product;
    };
    const Row expected[] = {
        {1.650160e+06, 1.000000e+06, 8.920000e-01, 0.0},
        {2.607808e+06, 1.000000e+06, 7.643471e-01, 1.661129e-02},
        {3.904711e+06, 1.518329e+06, 6.154358e-01, 4.312558e-02},
        {5.468407e+06, 2.479157e+06, 4.352090e-01, 8.392341e-02},
        {7.017286e+06, 3.798479e+06, 2.484310e-01, 1.446700e-01},
        {8.152267e+06, 5.325944e+06, 1.033345e-01, 2.292017e-01},
        {8.701104e+06, 6.707607e+06, 2.812525e-02, 3.369272e-01},
        {8.860760e+06, 7.615970e+06, 4.723063e-03, 4.612136e-01},
    };
    Environment& site = *lattice->site(0, 0, 0);
    for (int32_t g = 1; g <= 8; ++g) {
        generation(*lattice, g);
        const Row& row = expected[g - 1];
        EXPECT_NEAR(site.registry().at(0).size(), row.producer, row.producer * 1e-5) << "generation " << g;
        EXPECT_NEAR(site.registry().at(1).size(), row.consumer, row.consumer * 1e-5) << "generation " << g;
        EXPECT_NEAR(site.nsConcentrations()[0], row.sugar, row.sugar * 1e-5 + 1e-9) << "generation " << g;
        EXPECT_NEAR(site.ssConcentrations()[0], row.product, row.product * 1e-5 + 1e-9) << "generation " << g;
        // After transport the stores hold a thousandth of what growth saw
        // and the generation's flags are cleared.
        EXPECT_FALSE(site.registry().at(1).storesReleased()) << "generation " << g;
        EXPECT_FALSE(site.registry().at(1).grownThisGeneration()) << "generation " << g;
    }
}

// A fed INH population with allele 1 and full stores doubles every
// generation (s = 1), not only in the first one.
TEST_F(StoreTimingTest, AFullyFedPopulationDoublesEveryGeneration) {
    PopulationSpec eater;
    eater.trophic = "INH";
    eater.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    eater.size = 1000.0;
    eater.cconsNsp = 1e3f;  // 1e6 molecules fill 1000 individuals; the site offers far more
    auto lattice = makeLattice(1, 1, 1, 1, [&](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{1.0f}, {}, 1.0f, {}}, {eater});
    });
    const double expected[] = {2000.0, 4000.0, 8000.0, 16000.0};
    for (int32_t g = 1; g <= 4; ++g) {
        generation(*lattice, g);
        EXPECT_DOUBLE_EQ(lattice->site(0, 0, 0)->registry().at(0).size(), expected[g - 1]) << "generation " << g;
    }
}

}  // namespace
