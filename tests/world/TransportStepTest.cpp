#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <vector>

#include "base/Settings.h"
#include "base/Threads.h"
#include "output/History3D.h"
#include "output/SpectraBuffer.h"
#include "support/TestSupport.h"
#include "world/DynamicsStep.h"
#include "world/MonoPopBuffer.h"
#include "world/SiteBuilder.h"
#include "world/SubstrateTransport.h"
#include "world/TransportStep.h"

using testworld::gene;
using testworld::makeLattice;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;
using testworld::wholeBox;

namespace {

using Flow = std::array<float, 3>;

// Sum of the genotype sizes of a population (model 1).
double genotypeTotal(const PolymorphPopulation& population) {
    double total = 0.0;
    for (const Genotype& record : population.genotypes()) total += record.size;
    return total;
}

// A population that uses nonspecific substrate 0.
PopulationSpec mover(double size, float kFlow = 1.0f) {
    PopulationSpec spec;
    spec.n = {gene(GENE_N, 0, {1.0f}, {1.0f})};
    spec.size = size;
    spec.kFlow = kFlow;
    return spec;
}

class TransportStepTest : public FreshWorldTest {
protected:
    // One whole generation of transport: the transport pass and the apply
    // pass over the whole lattice.
    void generation(Lattice3D& lattice, const Flow& flow, double diffusion, const std::vector<float>& inflow = {},
                    History3D* history = nullptr) {
        step.transport(lattice, flow, diffusion, inflow, generation_);
        step.apply(lattice, wholeBox(lattice), history);
        ++generation_;
    }
    PolymorphPopulation& population(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k, size_t p) {
        return lattice.site(i, j, k)->registry().at(p);
    }
    float ns(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) { return lattice.site(i, j, k)->nsConcentrations()[0]; }
    float ss(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) { return lattice.site(i, j, k)->ssConcentrations()[0]; }

    TransportStep step;
    int32_t generation_ = 1;
};

TEST_F(TransportStepTest, StabilityScaleAppliesOnlyAboveOne) {
    struct Case {
        Flow flow;
        int32_t neighbours;
        double diffusion;
        double scale;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 6, 0.0, 2.0 / 3.0},          // s = 1.5
        {{0.2f, 0.2f, 0.0f}, 2, 0.1, 1.0},                // s = 0.6
        {{1.0f, 0.0f, 0.0f}, 6, 0.0, 1.0},                // s = 1 exactly: unscaled
        {{0.0f, 0.0f, 0.0f}, 6, 0.25, 1.0 / 1.5},         // s = 6 * 0.25
        {{0.5f, -0.5f, 0.0f}, 6, 0.3, 1.0 / 2.8},         // absolute flows: s = 1 + 1.8
        {{-1.5f, 0.0f, 0.0f}, 2, 0.0, 1.0 / 1.5},         // a negative flow is scaled like a positive one
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TransportStep::stabilityScale(c.flow, c.neighbours, c.diffusion), c.scale, 1e-7)
            << c.flow[0] << " " << c.flow[1] << " " << c.flow[2] << " D " << c.diffusion;
}

TEST_F(TransportStepTest, EdgeInflowOfASingleSiteUsesTheScaledFlows) {
    struct Case {
        Flow flow;
        float nsAfter;
        float ssAfter;
    };
    // One site of a 1x1x1 lattice, NS 0.5 with inflow 2.0, SS 0.5, D = 0.
    const Case cases[] = {
        // s = 1.5, scale 2/3: each axis brings (2 - 0.5) * 0.5 * 2/3 = 0.5 of NS
        // and takes 0.5 * 0.5 * 2/3 of SS.
        {{0.5f, 0.5f, 0.5f}, 0.5f + 1.5f, 0.0f},
        // s = 0.4: unscaled, two axes: NS + 2 * 0.2 * 1.5, SS - 2 * 0.2 * 0.5.
        {{0.2f, 0.2f, 0.0f}, 0.5f + 0.6f, 0.3f},
    };
    for (const Case& c : cases) {
        auto lattice = makeLattice(1, 1, 1, 3, [](uint64_t, uint64_t, uint64_t) {
            return makeSite(SubstrateSpec{{0.5f}, {0.5f}, 1.0f, {2.0f}}, {});
        });
        generation(*lattice, c.flow, 0.0, {2.0f});
        EXPECT_NEAR(ns(*lattice, 0, 0, 0), c.nsAfter, 1e-6) << "vx " << c.flow[0];
        EXPECT_NEAR(ss(*lattice, 0, 0, 0), c.ssAfter, 1e-6) << "vx " << c.flow[0];
    }
}

// Flows of either sign, on one or two axes, with and without diffusion, on a
// row of sites with an upstream edge: no concentration ever climbs above the
// largest source (the inflow 1.0 and the starting 1.0) and none goes negative.
TEST_F(TransportStepTest, ScaledFlowsOfEitherSignKeepConcentrationsBetweenZeroAndTheSource) {
    struct Case {
        Flow flow;
        double diffusion;
    };
    const Case cases[] = {
        {{1.5f, 0.0f, 0.0f}, 0.0},   {{-1.5f, 0.0f, 0.0f}, 0.0}, {{0.9f, -0.9f, 0.0f}, 0.0},
        {{-0.9f, 0.9f, 0.0f}, 0.0},  {{-2.0f, -2.0f, 0.0f}, 0.3}, {{0.6f, -0.8f, 0.0f}, 0.25},
        {{-0.5f, 0.0f, 0.0f}, 0.4},
    };
    for (const Case& c : cases) {
        // 3 x 2 lattice: NS starts at 1 and 0 alternately, inflow 1.0; SS at 0.5.
        auto lattice = makeLattice(3, 2, 1, 2, [](uint64_t i, uint64_t j, uint64_t) {
            return makeSite(SubstrateSpec{{(i + j) % 2 == 0 ? 1.0f : 0.0f}, {0.5f}, 1.0f, {1.0f}}, {});
        });
        for (int g = 0; g < 6; ++g) {
            generation(*lattice, c.flow, c.diffusion, {1.0f});
            for (uint64_t i = 0; i < 3; ++i)
                for (uint64_t j = 0; j < 2; ++j) {
                    EXPECT_LE(ns(*lattice, i, j, 0), 1.0f + 1e-6f)
                        << c.flow[0] << "," << c.flow[1] << " D " << c.diffusion << " site " << i << j;
                    EXPECT_GE(ns(*lattice, i, j, 0), 0.0f)
                        << c.flow[0] << "," << c.flow[1] << " D " << c.diffusion << " site " << i << j;
                    EXPECT_LE(ss(*lattice, i, j, 0), 0.5f + 1e-6f) << c.flow[0] << "," << c.flow[1];
                    EXPECT_GE(ss(*lattice, i, j, 0), 0.0f) << c.flow[0] << "," << c.flow[1];
                }
        }
    }
    // The single site of the report: FLOW = -1.5 against an inflow of 1.0 now
    // reaches the inflow in one generation (scale 1 / 1.5) and stays there.
    auto single = makeLattice(1, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {1.0f}}, {});
    });
    for (int g = 0; g < 3; ++g) {
        generation(*single, {-1.5f, 0.0f, 0.0f}, 0.0, {1.0f});
        EXPECT_NEAR(ns(*single, 0, 0, 0), 1.0f, 1e-6) << "generation " << g;
    }
}

TEST_F(TransportStepTest, ASingleSiteLosesNeighbourCountTimesDTimesCByDiffusion) {
    for (const int32_t dimension : {1, 2, 3}) {
        auto lattice = makeLattice(1, 1, 1, dimension, [](uint64_t, uint64_t, uint64_t) {
            return makeSite(SubstrateSpec{{1.0f}, {0.5f}, 1.0f, {}}, {});
        });
        const float lost = static_cast<float>(lattice->neighbourCount()) * 0.1f;
        generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
        EXPECT_NEAR(ns(*lattice, 0, 0, 0), 1.0f - lost * 1.0f, 1e-6) << "dimension " << dimension;
        EXPECT_NEAR(ss(*lattice, 0, 0, 0), 0.5f - lost * 0.5f, 1e-6) << "dimension " << dimension;
    }
}

TEST_F(TransportStepTest, UpwindFlowTakesInflowAtTheUpstreamEdge) {
    struct Case {
        float vx;
        std::array<float, 3> nsAfter;
        std::array<float, 3> ssAfter;
    };
    // Three sites in a row: NS 1, 2, 3 (inflow 4), SS 0.5, 1.0, 1.5, volumes
    // 1, 2, 1. Flow term: (c_up * V_up - V * c) * |vx| / V; at the edge
    // (inflow - c) * |vx| for NS and -|vx| * c for SS.
    const Case cases[] = {
        // vx > 0, upstream is i - 1; site 0 is fed from outside:
        // NS: 1 + 3 * 0.25; 2 + (1 - 4) * 0.25 / 2; 3 + (4 - 3) * 0.25
        // SS: 0.5 - 0.125; 1 + (0.5 - 2) * 0.25 / 2; 1.5 + (2 - 1.5) * 0.25
        {0.25f, {1.75f, 1.625f, 3.25f}, {0.375f, 0.8125f, 1.625f}},
        // vx < 0, upstream is i + 1; site 2 is fed from outside:
        // NS: 1 + (4 - 1) * 0.25; 2 + (3 - 4) * 0.25 / 2; 3 + (4 - 3) * 0.25
        // SS: 0.5 + (2 - 0.5) * 0.25; 1 + (1.5 - 2) * 0.25 / 2; 1.5 - 0.375
        {-0.25f, {1.75f, 1.875f, 3.25f}, {0.875f, 0.9375f, 1.125f}},
    };
    for (const Case& c : cases) {
        auto lattice = makeLattice(3, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
            const float volume = i == 1 ? 2.0f : 1.0f;
            return makeSite(SubstrateSpec{{1.0f + static_cast<float>(i)}, {0.5f * (1.0f + static_cast<float>(i))},
                                          volume, {4.0f}},
                            {});
        });
        generation(*lattice, {c.vx, 0.0f, 0.0f}, 0.0, {4.0f});
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(ns(*lattice, i, 0, 0), c.nsAfter[i], 1e-6) << "vx " << c.vx << " site " << i;
            EXPECT_NEAR(ss(*lattice, i, 0, 0), c.ssAfter[i], 1e-6) << "vx " << c.vx << " site " << i;
        }
    }
}

// Two sites, both models, two generations of flow and diffusion, worked out
// by hand.
TEST_F(TransportStepTest, TwoSitesFollowTheHandComputationForTwoGenerations) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        generation_ = 1;
        // Site A (i = 0): NS 1.0, 1000 individuals with K_FLOW 0.5 and one
        // stored molecule each; site B (i = 1): NS 0, no population.
        // vx = 0.2, D = 0.1, inflow 2: s = 0.2 + 2 * 0.1 = 0.4, nothing is scaled.
        // (The flow is a float: 0.2f differs from 0.2 in the 8th digit, hence
        // the tolerance on the sizes.)
        auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
            std::vector<PopulationSpec> populations;
            if (i == 0) populations.push_back(mover(1000.0, 0.5f));
            return makeSite(SubstrateSpec{{i == 0 ? 1.0f : 0.0f}, {}, 1.0f, {2.0f}}, populations);
        });
        population(*lattice, 0, 0, 0, 0).nsStore()[0] = 1000.0;
        const Flow flow{0.2f, 0.0f, 0.0f};

        // Generation 1.
        // Substrates: A: (2 - 1) * 0.2 - 2 * 0.1 * 1 = 0 -> 1.0;
        //             B: (1 - 0) * 0.2 + 1 * 0.1 = 0.3 -> 0.3.
        // Populations: B gets an empty population of A's type. A loses
        // 0.5 * 1000 * 0.2 = 100 by flow and 2 * 0.1 * 1000 * 0.5 = 100 by
        // diffusion: 800. B receives 100 by flow and 1000 * 0.1 * 0.5 = 50 by
        // diffusion: 150. Stores travel with one molecule per individual.
        generation(*lattice, flow, 0.1, {2.0f});
        ASSERT_EQ(lattice->site(1, 0, 0)->registry().size(), 1u) << "model " << model;
        EXPECT_NEAR(ns(*lattice, 0, 0, 0), 1.0f, 1e-6) << "model " << model;
        EXPECT_NEAR(ns(*lattice, 1, 0, 0), 0.3f, 1e-6) << "model " << model;
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 800.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 150.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).nsStore()[0], 800.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).nsStore()[0], 150.0, 1e-4) << "model " << model;

        // Generation 2.
        // Substrates: A: (2 - 1) * 0.2 - 0.2 * 1 + 0.3 * 0.1 = 0.03 -> 1.03;
        //             B: (1 - 0.3) * 0.2 - 0.2 * 0.3 + 1 * 0.1 = 0.18 -> 0.48.
        // Populations: A: 800 - 0.5 * 800 * 0.2 - 2 * 0.1 * 800 * 0.5
        //   + 150 * 0.1 * 0.5 = 800 - 80 - 80 + 7.5 = 647.5;
        // B: 150 + 80 + 40 - 0.5 * 150 * 0.2 - 2 * 0.1 * 150 * 0.5 = 240.
        generation(*lattice, flow, 0.1, {2.0f});
        EXPECT_NEAR(ns(*lattice, 0, 0, 0), 1.03f, 1e-6) << "model " << model;
        EXPECT_NEAR(ns(*lattice, 1, 0, 0), 0.48f, 1e-6) << "model " << model;
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 647.5, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 240.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).nsStore()[0], 647.5, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).nsStore()[0], 240.0, 1e-4) << "model " << model;
        if (model == 1) {
            EXPECT_NEAR(genotypeTotal(population(*lattice, 0, 0, 0, 0)), 647.5, 1e-4);
            EXPECT_NEAR(genotypeTotal(population(*lattice, 1, 0, 0, 0)), 240.0, 1e-4);
        }
    }
}

TEST_F(TransportStepTest, MovesBelowOneIndividualAreNotMade) {
    // 5 individuals with K_FLOW 0.1 and |v| = 0.5 would move 0.25: nothing
    // moves. 50 individuals move 2.5.
    struct Case {
        double size;
        double moved;
    };
    const Case cases[] = {{5.0, 0.0}, {50.0, 2.5}};
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        for (const Case& c : cases) {
            auto lattice = makeLattice(2, 1, 1, 1, [&c](uint64_t i, uint64_t, uint64_t) {
                std::vector<PopulationSpec> populations;
                if (i == 0) populations.push_back(mover(c.size, 0.1f));
                return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, populations);
            });
            step.transport(*lattice, {0.5f, 0.0f, 0.0f}, 0.0, {0.0f}, 1);
            double out = 0.0;
            double in = 0.0;
            if (model == 2) {
                auto* here = dynamic_cast<SpectraBuffer*>(lattice->buffer(0, 0, 0));
                auto* there = dynamic_cast<SpectraBuffer*>(lattice->buffer(1, 0, 0));
                ASSERT_NE(here, nullptr);
                ASSERT_NE(there, nullptr);
                out = here->outflow(0);
                for (const auto& entry : there->incomingEntries(0)) in += entry.amount;
            } else {
                auto* here = dynamic_cast<MonoPopBuffer*>(lattice->buffer(0, 0, 0));
                auto* there = dynamic_cast<MonoPopBuffer*>(lattice->buffer(1, 0, 0));
                ASSERT_NE(here, nullptr);
                ASSERT_NE(there, nullptr);
                // Without chemotaxis the transport works the outcome out.
                ASSERT_TRUE(here->result(0)->ready);
                ASSERT_TRUE(there->result(0)->ready);
                out = c.size - here->result(0)->size;
                in = there->result(0)->size;
            }
            EXPECT_NEAR(out, c.moved, 1e-6) << "model " << model << " size " << c.size;
            EXPECT_NEAR(in, c.moved, 1e-6) << "model " << model << " size " << c.size;
            step.apply(*lattice, wholeBox(*lattice), nullptr);
        }
    }
}

TEST_F(TransportStepTest, PopulationsOfTenOrFewerAfterTransportAreEmptied) {
    struct Case {
        double size;
        double after;
    };
    // One site, D = 0.1, K_FLOW 1: it loses 2 * 0.1 * size to the edge.
    // 11 -> 8.8 and 12.5 -> 10.0 are emptied; 12.6 -> 10.08 stays.
    const Case cases[] = {{11.0, 0.0}, {12.5, 0.0}, {12.6, 12.6 * 0.8}};
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        for (const Case& c : cases) {
            auto lattice = makeLattice(1, 1, 1, 1, [&c](uint64_t, uint64_t, uint64_t) {
                return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {mover(c.size)});
            });
            generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
            const PolymorphPopulation& u = population(*lattice, 0, 0, 0, 0);
            EXPECT_NEAR(u.size(), c.after, 1e-9) << "model " << model << " size " << c.size;
            if (model == 1) {
                EXPECT_NEAR(genotypeTotal(u), c.after, 1e-9) << "size " << c.size;
            }
        }
    }
}

TEST_F(TransportStepTest, NothingMovesWithoutDiffusionFlowOrMotility) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        auto lattice = makeLattice(2, 2, 1, 2, [](uint64_t i, uint64_t j, uint64_t) {
            PopulationSpec spec = mover(100.0 + 100.0 * static_cast<double>(i + 2 * j));
            spec.ch = {gene(GENE_CH, 0, {0.1f}, {1.0f}), gene(GENE_CH, 1, {1.0f}, {1.0f})};
            return makeSite(SubstrateSpec{{1.0f + static_cast<float>(i)}, {2.0f + static_cast<float>(j)}, 1.0f, {5.0f}},
                            {spec});
        });
        generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.0, {5.0f});
        for (uint64_t i = 0; i < 2; ++i)
            for (uint64_t j = 0; j < 2; ++j) {
                EXPECT_EQ(ns(*lattice, i, j, 0), 1.0f + static_cast<float>(i));
                EXPECT_EQ(ss(*lattice, i, j, 0), 2.0f + static_cast<float>(j));
                EXPECT_EQ(population(*lattice, i, j, 0, 0).size(), 100.0 + 100.0 * static_cast<double>(i + 2 * j));
            }
    }
}

TEST_F(TransportStepTest, NeighbourMatchingAddsAnEmptyPopulationWithCompleteEntries) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
            std::vector<PopulationSpec> populations;
            if (i == 0) populations.push_back(mover(1000.0));
            return makeSite(SubstrateSpec{{0.0f}, {0.0f}, 1.0f, {}}, populations);
        });
        step.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.0, {0.0f}, 1);

        const PopulationRegistry& there = lattice->site(1, 0, 0)->registry();
        ASSERT_EQ(there.size(), 1u) << "model " << model;
        EXPECT_EQ(there.at(0).size(), 0.0);
        EXPECT_EQ(there.at(0).code(), population(*lattice, 0, 0, 0, 0).code());
        const CellBuffer* buffer = lattice->buffer(1, 0, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->populationCount(), 1u);
        EXPECT_EQ(buffer->nsStores()[0], std::vector<double>{0.0});
        EXPECT_EQ(buffer->ssStores()[0], std::vector<double>{0.0});
        if (model == 2) {
            auto* spectra = dynamic_cast<const SpectraBuffer*>(buffer);
            ASSERT_NE(spectra, nullptr);
            ASSERT_EQ(spectra->slotCount(), 1u);
            const auto entries = spectra->incoming(0);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_FALSE(entries[0].flag);
            EXPECT_EQ(entries[0].amount, 0.0);
            // The entry names the new population itself as its source.
            EXPECT_EQ(entries[0].site, lattice->indexOf(1, 0, 0));
            EXPECT_EQ(entries[0].population, 0);
        } else {
            auto* mono = dynamic_cast<const MonoPopBuffer*>(buffer);
            ASSERT_NE(mono, nullptr);
            ASSERT_EQ(mono->slotCount(), 1u);
            const auto arrivals = mono->incoming(0);
            ASSERT_EQ(arrivals.size(), there.at(0).genotypes().size());
            for (size_t r = 0; r < arrivals.size(); ++r) {
                EXPECT_EQ(arrivals[r].position, static_cast<int32_t>(r));
                EXPECT_EQ(arrivals[r].size, 0.0);
            }
        }
        step.apply(*lattice, wholeBox(*lattice), nullptr);
        // The empty population stays to receive individuals later.
        EXPECT_EQ(lattice->site(1, 0, 0)->registry().size(), 1u);
        EXPECT_EQ(lattice->site(1, 0, 0)->registry().at(0).size(), 0.0);
    }
}

TEST_F(TransportStepTest, NeighbourMatchingFindsTheSameTypeAtAnotherIndex) {
    // Site 1 holds another type first and u's type second: nothing is added
    // for u there and the diffusing individuals reach the population at
    // index 1. Site 1's other type gets an empty partner in site 0; site 0
    // was visited before that partner existed, so it receives nothing in this
    // generation (what the other type sends towards site 0 is lost).
    PopulationSpec other = mover(500.0);
    other.trophic = "LIEBIG";
    auto lattice = makeLattice(2, 1, 1, 1, [&other](uint64_t i, uint64_t, uint64_t) {
        std::vector<PopulationSpec> populations;
        if (i == 1) populations.push_back(other);
        populations.push_back(mover(1000.0));
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, populations);
    });
    // D = 0.1: each population loses 2 * 0.1 * size and gains 0.1 * size of
    // its partner.
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    EXPECT_EQ(lattice->site(0, 0, 0)->registry().size(), 2u);  // gained an empty "other"
    EXPECT_EQ(lattice->site(1, 0, 0)->registry().size(), 2u);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - 200.0 + 100.0, 1e-9);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 1).size(), 1000.0 - 200.0 + 100.0, 1e-9);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 500.0 - 100.0, 1e-9);
    EXPECT_EQ(population(*lattice, 0, 0, 0, 1).size(), 0.0);
    EXPECT_EQ(population(*lattice, 0, 0, 0, 1).code(), population(*lattice, 1, 0, 0, 0).code());
    // In the next generation the partner receives 400 * 0.1 = 40.
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 1).size(), 40.0, 1e-9);
}

TEST_F(TransportStepTest, NeighbourMatchingTakesTheFirstPopulationOfTheCode) {
    // Site 1 holds another type first, then u's type twice (a later size-0
    // copy of the code). Site 0's population takes its inflow from the first
    // one (index 1, 1000 individuals), not from the empty copy; each of the
    // two in site 1 pulls its own inflow from site 0.
    PopulationSpec other = mover(500.0);
    other.trophic = "LIEBIG";
    auto lattice = makeLattice(2, 1, 1, 1, [&other](uint64_t i, uint64_t, uint64_t) {
        std::vector<PopulationSpec> populations;
        if (i == 1) populations.push_back(other);
        populations.push_back(mover(1000.0));
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, populations);
    });
    PopulationRegistry& there = lattice->site(1, 0, 0)->registry();
    ASSERT_NE(there.addNewPopulation(there.at(1), 0.0), nullptr);
    ASSERT_EQ(there.size(), 3u);
    EXPECT_EQ(there.firstIndexOf(there.at(2).code()), 1);
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 1).size(), 1000.0 - 200.0 + 100.0, 1e-9);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 2).size(), 100.0, 1e-9);
    // The last one of the code would have sent nothing: 800.
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - 200.0 + 100.0, 1e-9);
}

class ChemotaxisTest : public TransportStepTest {
protected:
    // Site 0 (NS 1.0) holds 1000 individuals with MOTILITY 0.5, CCONS_NSP 1
    // and 800 stored molecules of NS 0 (store filling b = 0.8); site 1 (NS 3.0)
    // is richer and holds nobody. Chemotaxis genes: sensitivity a0 and cost
    // base a1 alleles as given.
    std::unique_ptr<Lattice3D> world(std::vector<float> costAlleles, std::vector<float> costShares, float a0) {
        return world(costAlleles, costShares, std::vector<float>{a0}, std::vector<float>{1.0f});
    }
    std::unique_ptr<Lattice3D> world(std::vector<float> costAlleles, std::vector<float> costShares,
                                     std::vector<float> sensitivities, std::vector<float> sensitivityShares) {
        PopulationSpec spec = mover(1000.0);
        spec.motility = 0.5;
        spec.cconsNsp = 1.0f;
        spec.ch = {gene(GENE_CH, 0, sensitivities, sensitivityShares), gene(GENE_CH, 1, costAlleles, costShares)};
        auto lattice = makeLattice(2, 1, 1, 1, [&spec](uint64_t i, uint64_t, uint64_t) {
            std::vector<PopulationSpec> populations;
            if (i == 0) populations.push_back(spec);
            return makeSite(SubstrateSpec{{i == 0 ? 1.0f : 3.0f}, {}, 1.0f, {}}, populations);
        });
        population(*lattice, 0, 0, 0, 0).nsStore()[0] = 800.0;
        return lattice;
    }
};

TEST_F(ChemotaxisTest, GenotypesMoveTowardsARicherNeighbourAndPayFromTheirStore) {
    Settings::POP_MODEL_TYPE = 1;
    // a0 = 0.1, a1 = 1: x = 1, p = 0.5 < b = 0.8, the genotype can move.
    // Weights: here (0.1 + 1) * 1.0 = 1.1, neighbour 3.0 > 1.1; W = 4.1.
    // Stay: 1 * (1.1 / 4.1) * 0.5 * 1000 = 134.146, cost 134.146 * 0.5 = 67.073.
    // Move: (3 / 4.1) * 500 = 365.854, cost 182.927, store share 0.8 * 365.854 = 292.683.
    auto lattice = world({1.0f}, {1.0f}, 0.1f);
    const double moved = 3.0 / 4.1 * 500.0;
    const double stayCost = 1.1 / 4.1 * 500.0 * 0.5;
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.0);
    ASSERT_EQ(lattice->site(1, 0, 0)->registry().size(), 1u);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - moved, 1e-4);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), moved, 1e-4);
    EXPECT_NEAR(genotypeTotal(population(*lattice, 1, 0, 0, 0)), moved, 1e-4);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).nsStore()[0], 800.0 - stayCost - 0.8 * moved, 1e-3);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).nsStore()[0], 0.8 * moved - 0.5 * moved, 1e-3);
}

TEST_F(ChemotaxisTest, GenotypesThatCannotPayStay) {
    Settings::POP_MODEL_TYPE = 1;
    // a0 = 1, a1 = 9: p = 9 / 10 = 0.9 >= b = 0.8.
    auto lattice = world({9.0f}, {1.0f}, 1.0f);
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.0);
    EXPECT_EQ(population(*lattice, 0, 0, 0, 0).size(), 1000.0);
    EXPECT_EQ(population(*lattice, 0, 0, 0, 0).nsStore()[0], 800.0);
    EXPECT_EQ(population(*lattice, 1, 0, 0, 0).size(), 0.0);
}

TEST_F(ChemotaxisTest, SpectraMoveWithTheDeductionForPairsThatCannotPay) {
    Settings::POP_MODEL_TYPE = 2;
    // a0 = 1 (c1 = 1); a1 = 1 (p 0.5, affordable) and 9 (p 0.9, not), 0.5 each.
    // D = c1 * 0.5 = 0.5. Weights: here 2 * 1.0 = 2, neighbour 3 > 2, W = 5.
    // m = (3 / 5) * 0.5 * 1000 * 1 = 300, moved = (1 - 0.5) * 300 = 150.
    // Cost = 1 * (0.5 * 1 * 0.5 * 300 + 0.9 * 1 * 0.5 * 300) = 210, more than the
    // share 0.8 * 150 = 120 that came along: the budget is set to zero.
    auto lattice = world({1.0f, 9.0f}, {0.5f, 0.5f}, 1.0f);
    CaptureStream log;
    step.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.0, {0.0f}, 1);
    EXPECT_EQ(log.text(),
              "Somehow chemotaxis penalty for moving cell is greater than its energy budget! The budget is set to "
              "zero\n");
    auto* here = dynamic_cast<SpectraBuffer*>(lattice->buffer(0, 0, 0));
    auto* there = dynamic_cast<SpectraBuffer*>(lattice->buffer(1, 0, 0));
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    EXPECT_NEAR(here->outflow(0), 150.0, 1e-6);
    const auto entries = there->incoming(0);
    ASSERT_EQ(entries.size(), 2u);  // the new slot's own entry, then the movers
    EXPECT_TRUE(entries[1].flag);
    EXPECT_NEAR(entries[1].amount, 150.0, 1e-6);
    const auto table = there->secondTable(0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_NEAR(table.at(1.0f), 150.0f, 1e-3);
    EXPECT_EQ(there->nsStores()[0][0], 0.0);
    EXPECT_NEAR(here->nsStores()[0][0], 800.0 - 120.0, 1e-6);  // movers pay nothing here

    step.apply(*lattice, wholeBox(*lattice), nullptr);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 850.0, 1e-6);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 150.0, 1e-6);
}

TEST_F(ChemotaxisTest, ModelTwoMatchesModelOneWhenEveryPairCanPay) {
    // The single affordable pair of the first test: the same individuals
    // move; in model 2 those that stay pay nothing.
    Settings::POP_MODEL_TYPE = 2;
    auto lattice = world({1.0f}, {1.0f}, 0.1f);
    const double moved = 3.0 / 4.1 * 500.0;
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.0);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - moved, 1e-4);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), moved, 1e-4);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).nsStore()[0], 800.0 - 0.8 * moved, 1e-3);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).nsStore()[0], 0.3 * moved, 1e-3);
}

TEST_F(ChemotaxisTest, SpectraPayPerSensitivityAlleleInProportionToItsShare) {
    // Two sensitivity alleles a0 = 0.1 and 0.5 of share c1 = 0.5 each, one
    // cost base a1 = 1 (p = 1 / (1 + 1) = 0.5 < b = 0.8): every pair can
    // afford to move, so nothing is deducted and each a0 moves c1 * m.
    // a0 = 0.1: W = 1.1 + 3 = 4.1, m = (3 / 4.1) * 0.5 * 1000 = 365.854,
    //   moved 182.927, cost = 1 * (0.5 * c1 * 1 * m) = 91.463;
    // a0 = 0.5: W = 1.5 + 3 = 4.5, m = (3 / 4.5) * 500 = 333.333,
    //   moved 166.667, cost 83.333.
    // The neighbour's entry gets the store share 0.8 per mover and pays each
    // cost: 0.8 * 182.927 - 91.463 + 0.8 * 166.667 - 83.333 = 104.878 (a cost
    // without the factor c1 would be twice as large and empty it).
    Settings::POP_MODEL_TYPE = 2;
    auto lattice = world({1.0f}, {1.0f}, {0.1f, 0.5f}, {0.5f, 0.5f});
    const double m1 = 3.0 / 4.1 * 500.0;
    const double m2 = 3.0 / 4.5 * 500.0;
    const double moved1 = 0.5 * m1;
    const double moved2 = 0.5 * m2;
    const double arrivedStore = 0.8 * moved1 - 0.25 * m1 + 0.8 * moved2 - 0.25 * m2;
    EXPECT_NEAR(arrivedStore, 104.878, 1e-3);
    CaptureStream log;
    step.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.0, {0.0f}, 1);
    EXPECT_EQ(log.text(), "");
    auto* here = dynamic_cast<SpectraBuffer*>(lattice->buffer(0, 0, 0));
    auto* there = dynamic_cast<SpectraBuffer*>(lattice->buffer(1, 0, 0));
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    EXPECT_NEAR(here->outflow(0), moved1 + moved2, 1e-3);
    const auto table = there->secondTable(0);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_NEAR(table.at(0.1f), moved1, 1e-3);
    EXPECT_NEAR(table.at(0.5f), moved2, 1e-3);
    EXPECT_NEAR(there->nsStores()[0][0], arrivedStore, 1e-3);
    EXPECT_NEAR(here->nsStores()[0][0], 800.0 - 0.8 * (moved1 + moved2), 1e-3);

    step.apply(*lattice, wholeBox(*lattice), nullptr);
    EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - moved1 - moved2, 1e-3);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), moved1 + moved2, 1e-3);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).nsStore()[0], arrivedStore, 1e-3);
}

TEST_F(ChemotaxisTest, ModelTwoDeductsOnlyThePairsOfEachSensitivityThatCannotPay) {
    // Sensitivity a0 in {1, 3} and cost base a1 in {0.05, 1}, 0.5 each; store
    // filling b = 0.3. p(1, 0.05) = 0.048 and p(3, 0.05) = 1.2e-4 can be
    // paid, p(1, 1) = p(3, 1) = 0.5 cannot: for each a0 half of its
    // individuals can move. a0 = 1: here 2 * 1.0 = 2 < 3, W = 5,
    // m = 3 / 5 * 0.5 * 1000 = 300, moved = (0.5 - 0.5 * 0.5) * 300 = 75.
    // a0 = 3: here 4 * 1.0 = 4 > 3, nobody leaves. Model 1 moves the
    // affordable genotype (1, 0.05) of 250 individuals: 3 / 5 * 0.5 * 250 = 75.
    // (Deducting the unaffordable pairs of every a0 from each would leave
    // 0.5 - 0.5 * 1.0 = 0: nothing would move in model 2.)
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        PopulationSpec spec = mover(1000.0);
        spec.motility = 0.5;
        spec.cconsNsp = 1.0f;
        spec.ch = {gene(GENE_CH, 0, {1.0f, 3.0f}, {0.5f, 0.5f}), gene(GENE_CH, 1, {0.05f, 1.0f}, {0.5f, 0.5f})};
        auto lattice = makeLattice(2, 1, 1, 1, [&spec](uint64_t i, uint64_t, uint64_t) {
            std::vector<PopulationSpec> populations;
            if (i == 0) populations.push_back(spec);
            return makeSite(SubstrateSpec{{i == 0 ? 1.0f : 3.0f}, {}, 1.0f, {}}, populations);
        });
        population(*lattice, 0, 0, 0, 0).nsStore()[0] = 300.0;
        CaptureStream log;
        generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.0);
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 75.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 925.0, 1e-4) << "model " << model;
    }
}

TEST_F(TransportStepTest, PayingAChemotaxisCostClampsTheBudgetAtZero) {
    struct Case {
        double store;
        double cost;
        double after;
        bool message;
    };
    const Case cases[] = {{10.0, 4.0, 6.0, false}, {10.0, 10.0, 0.0, false}, {10.0, 10.5, 0.0, true}};
    for (const Case& c : cases) {
        std::vector<double> store{c.store, 7.0};
        CaptureStream log;
        TransportStep::payCost(store, c.cost);
        EXPECT_EQ(store[0], c.after);
        EXPECT_EQ(store[1], 7.0);
        EXPECT_EQ(log.text(),
                  c.message ? "Somehow chemotaxis penalty for moving cell is greater than its energy budget! The "
                              "budget is set to zero\n"
                            : "");
    }
    std::vector<double> none;
    TransportStep::payCost(none, 1.0);  // no energy store: nothing to pay from
    EXPECT_TRUE(none.empty());
}

TEST_F(TransportStepTest, SpectraBuffersCollectArrivalsAndOutflowsAndTheApplyPassMergesThem) {
    Settings::POP_MODEL_TYPE = 2;
    // Site 0: 1000 individuals with allele 1.0; site 1: 200 of the same type
    // with allele 2.0. K_FLOW 0.5, D = 0.1, dimension 1.
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec = mover(i == 0 ? 1000.0 : 200.0, 0.5f);
        spec.n = {gene(GENE_N, 0, {i == 0 ? 1.0f : 2.0f}, {1.0f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    step.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, 1);
    auto* here = dynamic_cast<SpectraBuffer*>(lattice->buffer(0, 0, 0));
    auto* there = dynamic_cast<SpectraBuffer*>(lattice->buffer(1, 0, 0));
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    // Out: 2 * 0.1 * size * 0.5; in: partner size * 0.1 * 0.5.
    EXPECT_NEAR(here->outflow(0), 100.0, 1e-9);
    EXPECT_NEAR(there->outflow(0), 20.0, 1e-9);
    const auto intoHere = here->incoming(0);
    ASSERT_EQ(intoHere.size(), 1u);
    EXPECT_FALSE(intoHere[0].flag);
    EXPECT_NEAR(intoHere[0].amount, 10.0, 1e-9);
    EXPECT_EQ(intoHere[0].site, lattice->indexOf(1, 0, 0));
    EXPECT_EQ(intoHere[0].population, 0);
    const auto intoThere = there->incoming(0);
    ASSERT_EQ(intoThere.size(), 1u);
    EXPECT_NEAR(intoThere[0].amount, 50.0, 1e-9);
    EXPECT_EQ(intoThere[0].site, lattice->indexOf(0, 0, 0));
    EXPECT_EQ(intoThere[0].population, 0);

    step.apply(*lattice, wholeBox(*lattice), nullptr);
    // Sizes: 1000 - 100 + 10 = 910 and 200 - 20 + 50 = 230. Spectra: the
    // staying individuals keep their allele, the arrivals bring theirs as
    // they were before the pass (site 1 merges after site 0 has changed, and
    // still receives allele 1.0 alone):
    // site 0 (900 + 10): 1.0 -> 900/910, 2.0 -> 10/910;
    // site 1 (180 + 50): 1.0 -> 50/230, 2.0 -> 180/230.
    const PolymorphPopulation& a = population(*lattice, 0, 0, 0, 0);
    const PolymorphPopulation& b = population(*lattice, 1, 0, 0, 0);
    EXPECT_NEAR(a.size(), 910.0, 1e-9);
    EXPECT_NEAR(b.size(), 230.0, 1e-9);
    const auto& geneA = a.genome().genes(GENE_N)[0];
    const auto& geneB = b.genome().genes(GENE_N)[0];
    ASSERT_EQ(geneA.values(), (std::vector<float>{1.0f, 2.0f}));
    ASSERT_EQ(geneB.values(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_NEAR(geneA.concentrations()[0], 900.0 / 910.0, 1e-6);
    EXPECT_NEAR(geneA.concentrations()[1], 10.0 / 910.0, 1e-6);
    EXPECT_NEAR(geneB.concentrations()[0], 50.0 / 230.0, 1e-6);
    EXPECT_NEAR(geneB.concentrations()[1], 180.0 / 230.0, 1e-6);
}

// A row of eight sites along x (dimension 1, D = 0.1, K_FLOW 0.5): site s
// holds 1000 (s + 1) individuals of allele s + 1, sends 5 % of them to each
// side (off the lattice at the ends) and keeps 90 %. Whatever the thread
// count (stretches of rows whose edges other threads read) and whether the
// box leaves sites out (read where they live, unchanged), every applied site
// merges its neighbours' spectra as they were before the pass: its own allele
// and its neighbours', in the shares 0.9 N(s), 0.05 N(s - 1), 0.05 N(s + 1).
// A source read after it had merged would bring one allele more.
TEST_F(TransportStepTest, SpectraArrivalsAreReadAsBeforeTheApplyPassOnEveryThreadCount) {
    Settings::POP_MODEL_TYPE = 2;
    struct ThreadReset {
        ~ThreadReset() { Threads::set(0); }
    } reset;
    const uint64_t n = 8;
    const auto size = [](uint64_t s) { return 1000.0 * static_cast<double>(s + 1); };
    for (const uint64_t boxEnd : {n, uint64_t{6}}) {
        for (const int threads : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "box rows " << boxEnd << ", threads " << threads);
            Threads::set(threads);
            auto lattice = makeLattice(n, 1, 1, 1, [&](uint64_t i, uint64_t, uint64_t) {
                PopulationSpec spec = mover(size(i), 0.5f);
                spec.n = {gene(GENE_N, 0, {static_cast<float>(i + 1)}, {1.0f})};
                return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
            });
            TransportStep pass;
            pass.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, 1);
            pass.apply(*lattice, {0, 0, 0, boxEnd, 1, 1}, nullptr);
            for (uint64_t s = 0; s < n; ++s) {
                SCOPED_TRACE(s);
                const PolymorphPopulation& u = population(*lattice, s, 0, 0, 0);
                const GeneticSpectrumVector& spectrum = u.genome().genes(GENE_N)[0];
                if (s >= boxEnd) {
                    EXPECT_EQ(u.size(), size(s));
                    EXPECT_EQ(spectrum.values(), std::vector<float>{static_cast<float>(s + 1)});
                    continue;
                }
                std::map<float, double> expected{{static_cast<float>(s + 1), 0.9 * size(s)}};
                if (s > 0) expected[static_cast<float>(s)] = 0.05 * size(s - 1);
                if (s + 1 < n) expected[static_cast<float>(s + 2)] = 0.05 * size(s + 1);
                double total = 0.0;
                for (const auto& [value, amount] : expected) total += amount;
                EXPECT_NEAR(u.size(), total, 1e-6);
                // Shares by allele value (value v belongs to site v - 1).
                for (auto& [value, amount] : expected) amount /= total;
                ASSERT_EQ(spectrum.values().size(), expected.size());
                for (size_t a = 0; a < expected.size(); ++a) {
                    ASSERT_EQ(expected.count(spectrum.values()[a]), 1u) << "value " << spectrum.values()[a];
                    EXPECT_NEAR(spectrum.concentrations()[a], expected[spectrum.values()[a]], 1e-6)
                        << "value " << spectrum.values()[a];
                }
            }
        }
    }
}

// Three sites in a row (D = 0.1, K_FLOW 0.5): the middle one keeps 1800 of
// its 2000 individuals and receives 50 from the left (1000) and 200 from the
// right (4000). Each allele's share becomes the sum of amount * share over
// the individuals that carry it (within the gene's tolerance 0.01) divided
// by 2050, in both gene lists, whether all arrivals line up allele by allele
// with the middle population (its values stay, the usual case, merged all
// genes at once) or the right one brings an allele more or a value out of
// the tolerance (merged gene by gene, a value added).
TEST_F(TransportStepTest, ArrivingSpectraJoinAlleleByAlleleWithinTheTolerance) {
    Settings::POP_MODEL_TYPE = 2;
    struct ThreadReset {
        ~ThreadReset() { Threads::set(0); }
    } reset;
    using Floats = std::vector<float>;
    struct Case {
        const char* what;
        Floats rightValues;  // the right site's N gene (shares 0.2, 0.3, 0.5 or 0.3, 0.7)
        Floats values;       // the middle site's N gene afterwards
        std::vector<double> shares;
    };
    const double total = 1800.0 + 50.0 + 200.0;
    const std::vector<Case> cases = {
        {"all line up", {0.995f, 2.0f}, {1.0f, 2.0f},
         {(1800 * 0.6 + 50 * 0.2 + 200 * 0.3) / total, (1800 * 0.4 + 50 * 0.8 + 200 * 0.7) / total}},
        {"an allele more", {1.0f, 2.0f, 5.0f}, {1.0f, 2.0f, 5.0f},
         {(1800 * 0.6 + 50 * 0.2 + 200 * 0.2) / total, (1800 * 0.4 + 50 * 0.8 + 200 * 0.3) / total,
          200 * 0.5 / total}},
        {"a value out of the tolerance", {1.0f, 2.5f}, {1.0f, 2.0f, 2.5f},
         {(1800 * 0.6 + 50 * 0.2 + 200 * 0.3) / total, (1800 * 0.4 + 50 * 0.8) / total, 200 * 0.7 / total}},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", threads " << threads);
            Threads::set(threads);
            auto lattice = makeLattice(3, 1, 1, 1, [&](uint64_t i, uint64_t, uint64_t) {
                PopulationSpec spec = mover(1000.0 * static_cast<double>(1 << i), 0.5f);
                if (i == 0) {
                    spec.n = {gene(GENE_N, 0, {1.004f, 2.0f}, {0.2f, 0.8f})};
                    spec.s = {gene(GENE_S, 0, {3.0f, 4.0f}, {0.5f, 0.5f})};
                } else if (i == 1) {
                    spec.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.6f, 0.4f})};
                    spec.s = {gene(GENE_S, 0, {3.0f, 4.005f}, {0.1f, 0.9f})};
                } else {
                    const Floats shares = c.rightValues.size() == 3 ? Floats{0.2f, 0.3f, 0.5f} : Floats{0.3f, 0.7f};
                    spec.n = {gene(GENE_N, 0, c.rightValues, shares)};
                    spec.s = {gene(GENE_S, 0, {3.0f, 4.0f}, {0.25f, 0.75f})};
                }
                return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
            });
            TransportStep pass;
            pass.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, 1);
            pass.apply(*lattice, wholeBox(*lattice), nullptr);
            const PolymorphPopulation& middle = population(*lattice, 1, 0, 0, 0);
            EXPECT_NEAR(middle.size(), total, 1e-6);
            const GeneticSpectrumVector& n = middle.genome().genes(GENE_N)[0];
            EXPECT_EQ(n.values(), c.values);
            ASSERT_EQ(n.concentrations().size(), c.shares.size());
            for (size_t a = 0; a < c.shares.size(); ++a) EXPECT_NEAR(n.concentrations()[a], c.shares[a], 1e-6) << a;
            const GeneticSpectrumVector& s = middle.genome().genes(GENE_S)[0];
            EXPECT_EQ(s.values(), (Floats{3.0f, 4.005f}));
            ASSERT_EQ(s.concentrations().size(), 2u);
            EXPECT_NEAR(s.concentrations()[0], (1800 * 0.1 + 50 * 0.5 + 200 * 0.25) / total, 1e-6);
            EXPECT_NEAR(s.concentrations()[1], (1800 * 0.9 + 50 * 0.5 + 200 * 0.75) / total, 1e-6);
        }
    }
}

TEST_F(TransportStepTest, ArrivingGenotypesJoinTheirRecordOrAreAppendedOnce) {
    Settings::POP_MODEL_TYPE = 1;
    // Three sites in a row of one type: the outer ones carry allele 1.0 (1000
    // individuals), the middle one allele 2.0 (200). K_FLOW 0.5, D = 0.1.
    auto lattice = makeLattice(3, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec = mover(i == 1 ? 200.0 : 1000.0, 0.5f);
        spec.n = {gene(GENE_N, 0, {i == 1 ? 2.0f : 1.0f}, {1.0f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    // Outer sites: 1000 - 2 * 0.1 * 1000 * 0.5 = 900 stay, 200 * 0.1 * 0.5 = 10
    // arrive with allele 2.0. Middle: 200 - 20 = 180 stay, 2 * 50 arrive with
    // allele 1.0 and end in one appended record.
    for (const uint64_t i : {uint64_t{0}, uint64_t{2}}) {
        const PolymorphPopulation& outer = population(*lattice, i, 0, 0, 0);
        EXPECT_NEAR(outer.size(), 910.0, 1e-9);
        ASSERT_EQ(outer.genotypes().size(), 2u);
        EXPECT_EQ(outer.genotypes()[0].values[0], std::vector<float>{1.0f});
        EXPECT_NEAR(outer.genotypes()[0].size, 900.0, 1e-9);
        EXPECT_EQ(outer.genotypes()[1].values[0], std::vector<float>{2.0f});
        EXPECT_NEAR(outer.genotypes()[1].size, 10.0, 1e-9);
    }
    const PolymorphPopulation& middle = population(*lattice, 1, 0, 0, 0);
    EXPECT_NEAR(middle.size(), 280.0, 1e-9);
    ASSERT_EQ(middle.genotypes().size(), 2u);
    EXPECT_EQ(middle.genotypes()[0].values[0], std::vector<float>{2.0f});
    EXPECT_NEAR(middle.genotypes()[0].size, 180.0, 1e-9);
    EXPECT_EQ(middle.genotypes()[1].values[0], std::vector<float>{1.0f});
    EXPECT_NEAR(middle.genotypes()[1].size, 100.0, 1e-9);

    // Next generation the lists hold the same genotypes in opposite orders:
    // arrivals still join the record with their alleles. Outer: 1.0 loses
    // 0.1 * 900 = 90 and gains 100 * 0.05 = 5 (815); 2.0 (10, too few to
    // leave) gains 180 * 0.05 = 9 (19). Middle: 2.0 loses 18 (162); 1.0 loses
    // 10 and gains 2 * 900 * 0.05 = 90 (180); the outer 2.0 sends less than one.
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    for (const uint64_t i : {uint64_t{0}, uint64_t{2}}) {
        const PolymorphPopulation& outer = population(*lattice, i, 0, 0, 0);
        EXPECT_NEAR(outer.size(), 834.0, 1e-9);
        ASSERT_EQ(outer.genotypes().size(), 2u);
        EXPECT_NEAR(outer.genotypes()[0].size, 815.0, 1e-9);
        EXPECT_NEAR(outer.genotypes()[1].size, 19.0, 1e-9);
    }
    EXPECT_NEAR(middle.size(), 342.0, 1e-9);
    ASSERT_EQ(middle.genotypes().size(), 2u);
    EXPECT_NEAR(middle.genotypes()[0].size, 162.0, 1e-9);
    EXPECT_NEAR(middle.genotypes()[1].size, 180.0, 1e-9);
}

TEST_F(TransportStepTest, OutcomesWorkedOutByTheTransportEqualTheReplayedMoves) {
    Settings::POP_MODEL_TYPE = 1;
    // Type A everywhere; site (1, 0) holds its genotypes in another order,
    // site (2, 1) carries other alleles (its neighbours get new genotypes
    // appended). Type B sits in site (0, 0) only: with a motility (but no
    // chemotaxis genes, so nothing moves by chemotaxis) the apply pass
    // replays recorded moves, without one the transport works the outcomes
    // out. Type A must end with the same bits either way. The lists are
    // worked out two genotypes at a time: an odd list leaves one over, and
    // the 0.0004 genotype (below one individual moved) sits beside ones that
    // move.
    struct Alleles {
        std::vector<float> values, shares, otherValues, otherShares;
    };
    const std::vector<Alleles> cases{
        {{1.0f, 2.0f}, {0.3f, 0.7f}, {3.0f, 4.0f}, {0.6f, 0.4f}},
        {{1.0f, 2.0f, 5.0f, 6.0f, 7.0f},
         {0.3f, 0.0004f, 0.2996f, 0.25f, 0.15f},
         {3.0f, 4.0f, 8.0f},
         {0.5f, 0.0004f, 0.4996f}},
    };
    for (const Alleles& alleles : cases) {
        SCOPED_TRACE(testing::Message() << alleles.values.size() << " alleles");
        const auto build = [&alleles](double motility) {
            auto lattice = makeLattice(3, 2, 1, 2, [motility, &alleles](uint64_t i, uint64_t j, uint64_t) {
                PopulationSpec a = mover(1000.0 + 100.0 * static_cast<double>(i + 3 * j), 0.7f);
                a.n = {i == 2 && j == 1 ? gene(GENE_N, 0, alleles.otherValues, alleles.otherShares)
                                        : gene(GENE_N, 0, alleles.values, alleles.shares)};
                std::vector<PopulationSpec> populations{a};
                if (i == 0 && j == 0) {
                    PopulationSpec b = mover(800.0);
                    b.n = {gene(GENE_N, 5, {1.0f}, {1.0f})};
                    b.motility = motility;
                    populations.push_back(b);
                }
                return makeSite(SubstrateSpec{{1.0f}, {}, 1.0f, {}}, populations);
            });
            std::vector<Genotype>& swapped = lattice->site(1, 0, 0)->registry().at(0).genotypes();
            std::swap(swapped[0], swapped[1]);
            return lattice;
        };
        auto replayed = build(0.2);
        auto workedOut = build(0.0);
        TransportStep replaying;
        TransportStep other;
        for (int32_t g = 1; g <= 3; ++g) {
            replaying.transport(*replayed, {0.3f, 0.1f, 0.0f}, 0.05, {1.0f}, g);
            replaying.apply(*replayed, wholeBox(*replayed), nullptr);
            other.transport(*workedOut, {0.3f, 0.1f, 0.0f}, 0.05, {1.0f}, g);
            other.apply(*workedOut, wholeBox(*workedOut), nullptr);
        }
        bool appended = false;
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t j = 0; j < 2; ++j) {
                SCOPED_TRACE(testing::Message() << "site " << i << ", " << j);
                const PolymorphPopulation& a = population(*replayed, i, j, 0, 0);
                const PolymorphPopulation& b = population(*workedOut, i, j, 0, 0);
                EXPECT_EQ(a.size(), b.size());
                EXPECT_EQ(a.nsStore(), b.nsStore());
                ASSERT_EQ(a.genotypes().size(), b.genotypes().size());
                if (a.genotypes().size() > alleles.values.size()) appended = true;
                for (size_t r = 0; r < a.genotypes().size(); ++r) {
                    EXPECT_TRUE(a.genotypes()[r].sameAlleles(b.genotypes()[r]));
                    EXPECT_EQ(a.genotypes()[r].size, b.genotypes()[r].size);
                }
            }
        EXPECT_TRUE(appended);  // the case of genotypes new to a list was there
    }
}

TEST_F(TransportStepTest, AWorldWithoutNonspecificSubstratesRuns) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
            PopulationSpec spec;
            spec.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
            spec.ch = {gene(GENE_CH, 0, {0.1f}, {1.0f}), gene(GENE_CH, 1, {1.0f}, {1.0f})};
            spec.motility = 0.5;
            std::vector<PopulationSpec> populations;
            if (i == 0) populations.push_back(spec);
            return makeSite(SubstrateSpec{{}, {i == 0 ? 1.0f : 3.0f}, 1.0f, {}}, populations);
        });
        // D = 0.1 moves 0.1 * 1000 * scale; without an energy store nobody
        // can pay for chemotaxis. su = 0.5 + 0.2 = 0.7: nothing is scaled.
        generation(*lattice, {0.1f, 0.0f, 0.0f}, 0.1, {});
        EXPECT_NEAR(population(*lattice, 0, 0, 0, 0).size(), 1000.0 - 100.0 - 200.0, 1e-4) << "model " << model;
        EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 100.0 + 100.0, 1e-4) << "model " << model;
        EXPECT_TRUE(lattice->site(0, 0, 0)->nsConcentrations().empty());
    }
}

TEST_F(TransportStepTest, PopulationsDoNotFlowAlongAnAxisOutsideTheDimension) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        // A 1x2x1 lattice of dimension 1 with vy = 0.5: the sites (0,0,0) and
        // (0,1,0) are no transport neighbours for populations, but substrates
        // flow along y: (0,0,0) gets (5 - 1) * 0.5, (0,1,0) gets (1 - 3) * 0.5.
        auto lattice = makeLattice(1, 2, 1, 1, [](uint64_t, uint64_t j, uint64_t) {
            return makeSite(SubstrateSpec{{j == 0 ? 1.0f : 3.0f}, {}, 1.0f, {5.0f}}, {mover(j == 0 ? 1000.0 : 500.0)});
        });
        generation(*lattice, {0.0f, 0.5f, 0.0f}, 0.0, {5.0f});
        EXPECT_EQ(population(*lattice, 0, 0, 0, 0).size(), 1000.0) << "model " << model;
        EXPECT_EQ(population(*lattice, 0, 1, 0, 0).size(), 500.0) << "model " << model;
        EXPECT_NEAR(ns(*lattice, 0, 0, 0), 3.0f, 1e-6) << "model " << model;
        EXPECT_NEAR(ns(*lattice, 0, 1, 0), 2.0f, 1e-6) << "model " << model;
    }
}

TEST_F(TransportStepTest, ReusedBuffersGiveTheSameResultsAsFreshOnes) {
    for (const int32_t model : {1, 2}) {
        Settings::POP_MODEL_TYPE = model;
        const auto build = [](uint64_t i, uint64_t j, uint64_t) {
            PopulationSpec first = mover(500.0 + 300.0 * static_cast<double>(i) + 50.0 * static_cast<double>(j), 0.7f);
            first.n = {gene(GENE_N, 0, {1.0f + static_cast<float>(i), 3.0f}, {0.6f, 0.4f})};
            first.ch = {gene(GENE_CH, 0, {0.1f, 0.5f}, {0.5f, 0.5f}), gene(GENE_CH, 1, {1.0f}, {1.0f})};
            first.motility = 0.4;
            first.cconsNsp = 1.0f;
            std::vector<PopulationSpec> populations{first};
            if ((i + j) % 2 == 0) {
                PopulationSpec second = mover(200.0);
                second.trophic = "LIEBIG";
                populations.push_back(second);
            }
            return makeSite(SubstrateSpec{{1.0f + static_cast<float>(i * 2 + j)}, {0.5f}, 1.0f, {2.0f}}, populations);
        };
        auto reused = makeLattice(3, 2, 1, 2, build);
        auto fresh = makeLattice(3, 2, 1, 2, build);
        for (auto* lattice : {reused.get(), fresh.get()})
            for (uint64_t i = 0; i < 3; ++i)
                for (uint64_t j = 0; j < 2; ++j) population(*lattice, i, j, 0, 0).nsStore()[0] = 400.0;

        const Flow flow{0.2f, -0.1f, 0.0f};
        for (int32_t g = 1; g <= 4; ++g) {
            step.transport(*reused, flow, 0.05, {2.0f}, g);
            step.apply(*reused, wholeBox(*reused), nullptr);
            TransportStep once;
            once.transport(*fresh, flow, 0.05, {2.0f}, g);
            once.apply(*fresh, wholeBox(*fresh), nullptr);
        }
        for (uint64_t i = 0; i < 3; ++i)
            for (uint64_t j = 0; j < 2; ++j) {
                const PopulationRegistry& a = reused->site(i, j, 0)->registry();
                const PopulationRegistry& b = fresh->site(i, j, 0)->registry();
                ASSERT_EQ(a.size(), b.size());
                EXPECT_EQ(ns(*reused, i, j, 0), ns(*fresh, i, j, 0));
                EXPECT_EQ(ss(*reused, i, j, 0), ss(*fresh, i, j, 0));
                for (size_t p = 0; p < a.size(); ++p) {
                    EXPECT_EQ(a.at(p).size(), b.at(p).size()) << "model " << model << " site " << i << j << " p " << p;
                    EXPECT_EQ(a.at(p).nsStore(), b.at(p).nsStore());
                    EXPECT_EQ(a.at(p).genome().genes(GENE_N)[0].concentrations(),
                              b.at(p).genome().genes(GENE_N)[0].concentrations());
                }
            }
        // Something did move.
        EXPECT_NE(population(*reused, 0, 0, 0, 0).size(), 500.0);
    }
}

TEST_F(TransportStepTest, GenotypeIdsKeptFromTheLastGenerationFollowAllelesChangedMeanwhile) {
    Settings::POP_MODEL_TYPE = 1;
    // Three sites in a row of one type with alleles 1.0 and 2.0. Between the
    // generations the lists change outside the transport: a value in place,
    // records swapped, a record appended. One step is kept for the run (ids
    // kept from generation to generation), the other made anew every
    // generation: both must give the same genotypes.
    const auto build = [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec = mover(1000.0 + 500.0 * static_cast<double>(i), 0.5f);
        spec.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.4f, 0.6f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    };
    auto kept = makeLattice(3, 1, 1, 1, build);
    auto fresh = makeLattice(3, 1, 1, 1, build);
    const std::array<void (*)(Lattice3D&), 4> changes{
        [](Lattice3D&) {},
        [](Lattice3D& lattice) { lattice.site(1, 0, 0)->registry().at(0).genotypes()[0].values[0][0] = 5.0f; },
        [](Lattice3D& lattice) {
            std::vector<Genotype>& records = lattice.site(2, 0, 0)->registry().at(0).genotypes();
            std::swap(records[0], records[1]);
        },
        [](Lattice3D& lattice) {
            std::vector<Genotype>& records = lattice.site(0, 0, 0)->registry().at(0).genotypes();
            records.push_back(records[0]);
            records.back().values[0] = {6.0f};
            records.back().size = 300.0;
        },
    };
    for (int32_t g = 1; g <= 4; ++g) {
        SCOPED_TRACE(g);
        changes[static_cast<size_t>(g - 1)](*kept);
        changes[static_cast<size_t>(g - 1)](*fresh);
        step.transport(*kept, {0.0f, 0.0f, 0.0f}, 0.1, {}, g);
        step.apply(*kept, wholeBox(*kept), nullptr);
        TransportStep once;
        once.transport(*fresh, {0.0f, 0.0f, 0.0f}, 0.1, {}, g);
        once.apply(*fresh, wholeBox(*fresh), nullptr);
        for (uint64_t i = 0; i < 3; ++i) {
            const std::vector<Genotype>& a = population(*kept, i, 0, 0, 0).genotypes();
            const std::vector<Genotype>& b = population(*fresh, i, 0, 0, 0).genotypes();
            ASSERT_EQ(a.size(), b.size()) << "site " << i;
            for (size_t r = 0; r < a.size(); ++r) {
                EXPECT_TRUE(a[r].sameAlleles(b[r])) << "site " << i << " record " << r;
                EXPECT_EQ(a[r].size, b[r].size) << "site " << i << " record " << r;
            }
        }
    }
    // The changed alleles did travel: 5.0 reached both outer sites, 6.0 the middle one.
    const auto carries = [this, &kept](uint64_t i, float value) {
        for (const Genotype& record : population(*kept, i, 0, 0, 0).genotypes())
            if (record.values[0] == std::vector<float>{value} && record.size > 0.0) return true;
        return false;
    };
    EXPECT_TRUE(carries(0, 5.0f));
    EXPECT_TRUE(carries(2, 5.0f));
    EXPECT_TRUE(carries(1, 6.0f));
}

TEST_F(TransportStepTest, GenotypesThatMoveNothingKeepTheirSizeToTheLastBit) {
    Settings::POP_MODEL_TYPE = 1;
    // Two sites of one type in a row (dimension 1: two neighbour directions,
    // the edge a sink), D = 0.1, K_FLOW 1: genotype 0 moves, genotype 1 holds
    // -0 individuals and moves none (every move below one individual is left
    // out). Site 0: 1000 - 2 * 0.1 * 1000 + 0.1 * 500 = 850; site 1:
    // 500 - 2 * 0.1 * 500 + 0.1 * 1000 = 500. Genotype 1 stays -0 in both,
    // sign included: a move left out adds nothing, not even +0.
    const auto build = [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec = mover(i == 0 ? 1000.0 : 500.0);
        spec.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.5f, 0.5f})};
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    };
    auto lattice = makeLattice(2, 1, 1, 1, build);
    for (uint64_t i = 0; i < 2; ++i) {
        std::vector<Genotype>& records = population(*lattice, i, 0, 0, 0).genotypes();
        ASSERT_EQ(records.size(), 2u);
        records[0].size = population(*lattice, i, 0, 0, 0).size();
        records[1].size = -0.0;
    }
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
    const double expected[] = {850.0, 500.0};
    for (uint64_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PolymorphPopulation& u = population(*lattice, i, 0, 0, 0);
        EXPECT_DOUBLE_EQ(u.size(), expected[i]);
        EXPECT_DOUBLE_EQ(u.genotypes()[0].size, expected[i]);
        EXPECT_EQ(u.genotypes()[1].size, 0.0);
        EXPECT_TRUE(std::signbit(u.genotypes()[1].size));
    }
}

TEST_F(TransportStepTest, DiffusionArrivesAtTheReceiversOwnRate) {
    Settings::POP_MODEL_TYPE = 1;
    // Two sites of one type, dimension 1 (two directions), D = 0.6: the
    // stability sum s = 2 * 0.6 = 1.2. Site 0's population (1200, motility 0)
    // has su = 1.2 and moves at D / 1.2 = 0.5; site 1's (600, motility -0.5)
    // has su = 0.7 and moves at 0.6. Each receives at its own rate:
    //   site 0: 1200 - 2 * 0.5 * 1200 + 0.5 * 600 = 300
    //   site 1: population 600 - 2 * 0.6 * 600 + 0.6 * 1200 = 600, its
    //   genotype max(0, 600 - 720) + 720 = 720.
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec spec = mover(i == 0 ? 1200.0 : 600.0);
        spec.motility = i == 0 ? 0.0 : -0.5;
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, {spec});
    });
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.6);
    EXPECT_DOUBLE_EQ(population(*lattice, 0, 0, 0, 0).size(), 300.0);
    EXPECT_DOUBLE_EQ(population(*lattice, 0, 0, 0, 0).genotypes()[0].size, 300.0);
    EXPECT_DOUBLE_EQ(population(*lattice, 1, 0, 0, 0).size(), 600.0);
    EXPECT_DOUBLE_EQ(population(*lattice, 1, 0, 0, 0).genotypes()[0].size, 720.0);
}

TEST_F(TransportStepTest, NeighboursAreMatchedAgainWhenASitesPopulationsChange) {
    Settings::POP_MODEL_TYPE = 1;
    // Three sites in a row holding types A and B (site 1 only A at first:
    // matching adds an empty B there). Before generation 3 a population of a
    // third type joins site 1 alone. One step is kept for the run (matches
    // kept while the populations stay), the other made anew every
    // generation: both must give the same bits.
    const auto build = [](uint64_t i, uint64_t, uint64_t) {
        PopulationSpec a = mover(900.0 + 200.0 * static_cast<double>(i), 0.5f);
        a.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.4f, 0.6f})};
        PopulationSpec b = mover(700.0);
        b.n = {gene(GENE_N, 3, {1.0f}, {1.0f})};
        std::vector<PopulationSpec> populations{a};
        if (i != 1) populations.push_back(b);
        return makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, populations);
    };
    auto kept = makeLattice(3, 1, 1, 1, build);
    auto fresh = makeLattice(3, 1, 1, 1, build);
    const auto joinThird = [](Lattice3D& lattice) {
        PolymorphPopulation& a = lattice.site(1, 0, 0)->registry().at(0);
        auto made = makeSite(SubstrateSpec{{0.0f}, {}, 1.0f, {}}, [] {
            PopulationSpec c = mover(800.0);
            c.n = {gene(GENE_N, 5, {4.0f}, {1.0f})};
            return std::vector<PopulationSpec>{c};
        }());
        PolymorphPopulation* third = lattice.site(1, 0, 0)->registry().addNewPopulation(made->registry().at(0), 800.0);
        ASSERT_NE(third, nullptr);
        ASSERT_FALSE(third->code() == a.code());
    };
    const Flow flow{0.2f, 0.0f, 0.0f};
    for (int32_t g = 1; g <= 4; ++g) {
        SCOPED_TRACE(g);
        if (g == 3) {
            joinThird(*kept);
            joinThird(*fresh);
        }
        step.transport(*kept, flow, 0.1, {0.0f}, g);
        step.apply(*kept, wholeBox(*kept), nullptr);
        TransportStep once;
        once.transport(*fresh, flow, 0.1, {0.0f}, g);
        once.apply(*fresh, wholeBox(*fresh), nullptr);
        for (uint64_t i = 0; i < 3; ++i) {
            const PopulationRegistry& a = kept->site(i, 0, 0)->registry();
            const PopulationRegistry& b = fresh->site(i, 0, 0)->registry();
            ASSERT_EQ(a.size(), b.size()) << "site " << i;
            for (size_t p = 0; p < a.size(); ++p) {
                EXPECT_EQ(a.at(p).size(), b.at(p).size()) << "site " << i << " p " << p;
                EXPECT_EQ(a.at(p).nsStore(), b.at(p).nsStore()) << "site " << i << " p " << p;
                ASSERT_EQ(a.at(p).genotypes().size(), b.at(p).genotypes().size());
                for (size_t r = 0; r < a.at(p).genotypes().size(); ++r)
                    EXPECT_EQ(a.at(p).genotypes()[r].size, b.at(p).genotypes()[r].size) << "site " << i << " p " << p;
            }
        }
    }
    // The third type spread to both neighbours, which got it by matching.
    for (const uint64_t i : {0u, 2u}) {
        const PopulationRegistry& registry = kept->site(i, 0, 0)->registry();
        ASSERT_EQ(registry.size(), 3u) << "site " << i;
        EXPECT_GT(registry.at(2).size(), 0.0) << "site " << i;
    }
}

TEST_F(TransportStepTest, SubstrateTransportTakesEverySitesValuesBySite) {
    // A 2x2 lattice whose site (0, 1) is missing; the others with their own
    // concentrations and volumes. Flat indices: (0,0) 0, (0,1) 1, (1,0) 2, (1,1) 3.
    auto lattice = makeLattice(2, 2, 1, 2, [](uint64_t i, uint64_t j, uint64_t) -> std::unique_ptr<Environment> {
        if (i == 0 && j == 1) return nullptr;
        const float base = static_cast<float>(3 * (2 * i + j));
        const float volume = i == 0 ? 1.0f : (j == 0 ? 2.0f : 0.5f);
        return makeSite(SubstrateSpec{{base + 1.0f, base + 2.0f}, {base + 3.0f}, volume, {}}, {});
    });
    const auto list = [](std::span<const float> values) { return std::vector<float>(values.begin(), values.end()); };
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SubstrateTransport substrates;
        substrates.take(*lattice, threads);
        EXPECT_EQ(list(substrates.ns(0)), (std::vector<float>{1.0f, 2.0f}));
        EXPECT_EQ(list(substrates.ss(0)), std::vector<float>{3.0f});
        EXPECT_EQ(substrates.volume(0), 1.0f);
        EXPECT_TRUE(substrates.ns(1).empty());
        EXPECT_TRUE(substrates.ss(1).empty());
        EXPECT_EQ(list(substrates.ns(2)), (std::vector<float>{7.0f, 8.0f}));
        EXPECT_EQ(list(substrates.ss(2)), std::vector<float>{9.0f});
        EXPECT_EQ(substrates.volume(2), 2.0f);
        EXPECT_EQ(list(substrates.ns(3)), (std::vector<float>{10.0f, 11.0f}));
        EXPECT_EQ(list(substrates.ss(3)), std::vector<float>{12.0f});
        EXPECT_EQ(substrates.volume(3), 0.5f);
    }
}

TEST_F(TransportStepTest, ApplyPassCoversTheActiveBoxAndRecordsIt) {
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{1.0f}, {}, 1.0f, {}}, {mover(1000.0)});
    });
    History3D history(2, 1, 1);
    // Only site 0 is in the box: site 1 keeps its state and is not recorded.
    step.transport(*lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, 1);
    step.apply(*lattice, {0, 0, 0, 1, 1, 1}, &history);
    EXPECT_NEAR(ns(*lattice, 0, 0, 0), 1.0f - 0.2f + 0.1f, 1e-6);
    EXPECT_EQ(ns(*lattice, 1, 0, 0), 1.0f);
    EXPECT_EQ(population(*lattice, 1, 0, 0, 0).size(), 1000.0);
    EXPECT_EQ(history.siteRecord(0, 0, 0).entries(), 1u);
    EXPECT_EQ(history.siteRecord(1, 0, 0).entries(), 0u);
    EXPECT_NEAR(history.siteRecord(0, 0, 0).sizeAt(0, 0), 900.0, 1e-9);
    EXPECT_NEAR(history.siteRecord(0, 0, 0).ns(0)[0], 0.9f, 1e-6);
    // The left-over buffer of site 1 is refilled in the next generation.
    generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, &history);
    EXPECT_NEAR(population(*lattice, 1, 0, 0, 0).size(), 1000.0 - 200.0 + 90.0, 1e-9);
    EXPECT_EQ(history.siteRecord(1, 0, 0).entries(), 1u);
}

TEST_F(TransportStepTest, TheApplyPassShrinksTheStoresItTookFromTheBuffer) {
    // Generation 1 of a single site: the population synthesises (the
    // stores-released flag is set) and grows without changing its size (no N
    // gene: A = 0, and no death rate); transport with D = 0.1 then carries
    // 2 * 0.1 * 1000 = 200 individuals and their store share to the edge.
    // The apply pass takes the stores from the buffer (NS 800 - 160 = 640,
    // SS 600 - 120 = 480) and then runs the post-synthesis update on them:
    // NS 0.64, SS 0.48 plus the production 2.0 * 1000 * CPROD 1 = 2000 up to
    // the free capacity 1 * 800 - 0.48 = 799.52, which leaves 1200.48 to make.
    for (const int32_t model : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        Settings::POP_MODEL_TYPE = model;
        PopulationSpec spec;
        spec.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
        spec.p = {gene(GENE_P, 0, {2.0f}, {1.0f})};
        spec.cprod = 1.0f;
        spec.cconsNsp = 1.0f;
        spec.cconsSp = 1.0f;
        auto lattice = makeLattice(1, 1, 1, 1, [&spec](uint64_t, uint64_t, uint64_t) {
            return makeSite(SubstrateSpec{{0.0f}, {0.0f}, 1.0f, {}}, {spec});
        });
        PolymorphPopulation& u = population(*lattice, 0, 0, 0, 0);
        u.nsStore()[0] = 800.0;
        u.ssStore()[0] = 600.0;

        DynamicsStep dynamics;
        dynamics.run(*lattice->site(0, 0, 0), 1, 1);
        ASSERT_TRUE(u.storesReleased());
        ASSERT_DOUBLE_EQ(u.size(), 1000.0);
        ASSERT_DOUBLE_EQ(u.nsStore()[0], 800.0);
        ASSERT_DOUBLE_EQ(u.production()[0], 2000.0);

        generation(*lattice, {0.0f, 0.0f, 0.0f}, 0.1);
        EXPECT_NEAR(u.size(), 800.0, 1e-9);
        EXPECT_NEAR(u.nsStore()[0], 0.64, 1e-9);
        EXPECT_NEAR(u.ssStore()[0], 800.0, 1e-9);
        EXPECT_NEAR(u.production()[0], 1200.48, 1e-9);
        EXPECT_FALSE(u.storesReleased());
    }
}

TEST_F(TransportStepTest, StoresFollowTheLeaversWhetherTheMovesAreWorkedOutOrRecorded) {
    // One site, D = 0.1, K_FLOW 1: every generation 2 * 0.1 of the
    // individuals leave to the edge with their share of the stores, so the
    // size and both stores shrink by 0.8 per generation. A motile population
    // (no chemotaxis genes: nothing moves by chemotaxis; su = 0.2 + 0.2 keeps
    // the rates) has its moves recorded in the buffers, a still one has them
    // worked out by the transport. One transport step serves both lattices in
    // turn, so each reuses the buffers the other left.
    Settings::POP_MODEL_TYPE = 1;
    const auto build = [](double motility) {
        return makeLattice(1, 1, 1, 1, [motility](uint64_t, uint64_t, uint64_t) {
            PopulationSpec walker = mover(1000.0);
            walker.s = {gene(GENE_S, 0, {1.0f}, {1.0f})};
            walker.motility = motility;
            return makeSite(SubstrateSpec{{0.0f}, {0.0f}, 1.0f, {}}, {walker});
        });
    };
    struct Case {
        const char* name;
        std::unique_ptr<Lattice3D> lattice;
    };
    Case cases[] = {{"worked out", build(0.0)}, {"recorded", build(0.2)}};
    for (Case& c : cases) {
        population(*c.lattice, 0, 0, 0, 0).nsStore()[0] = 800.0;
        population(*c.lattice, 0, 0, 0, 0).ssStore()[0] = 600.0;
    }
    double factor = 1.0;
    for (int32_t g = 1; g <= 3; ++g) {
        factor *= 0.8;
        for (Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", generation " << g);
            step.transport(*c.lattice, {0.0f, 0.0f, 0.0f}, 0.1, {0.0f}, g);
            step.apply(*c.lattice, wholeBox(*c.lattice), nullptr);
            const PolymorphPopulation& u = population(*c.lattice, 0, 0, 0, 0);
            EXPECT_NEAR(u.size(), 1000.0 * factor, 1e-9);
            EXPECT_NEAR(genotypeTotal(u), 1000.0 * factor, 1e-9);
            ASSERT_EQ(u.nsStore().size(), 1u);
            ASSERT_EQ(u.ssStore().size(), 1u);
            EXPECT_NEAR(u.nsStore()[0], 800.0 * factor, 1e-9);
            EXPECT_NEAR(u.ssStore()[0], 600.0 * factor, 1e-9);
        }
    }
}

TEST_F(TransportStepTest, AnUnknownPopulationModelIsReportedAndChangesNothing) {
    Settings::POP_MODEL_TYPE = 3;
    auto lattice = makeLattice(2, 1, 1, 1, [](uint64_t, uint64_t, uint64_t) {
        return makeSite(SubstrateSpec{{1.0f}, {}, 1.0f, {}}, {mover(1000.0)});
    });
    CaptureStream log;
    generation(*lattice, {0.3f, 0.0f, 0.0f}, 0.1, {2.0f});
    EXPECT_EQ(log.text(), "Oops! Settings::POP_MODEL_TYPE == 3\nOops! Settings::POP_MODEL_TYPE == 3\n");
    EXPECT_EQ(ns(*lattice, 0, 0, 0), 1.0f);
    EXPECT_EQ(population(*lattice, 1, 0, 0, 0).size(), 1000.0);
    EXPECT_EQ(lattice->buffer(0, 0, 0), nullptr);
}

}  // namespace
