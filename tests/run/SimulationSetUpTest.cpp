/*
 * Checks how a declaration block builds the starting world: population sizes spread evenly or
 * shaped by gradients and per-site entries, substrates set the same way, flow and inflow given to
 * boundary sites, output files created afresh, and unusable or negative gradients reported in
 * log.txt. Each test runs a script holding only a declaration block through a freshly reset
 * processor, then reads sites of its lattice, the files written, or the captured error stream.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/RunStatus.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "run/SimulationSetUp.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

namespace {
class SimulationSetUpTest : public FreshWorldTest {
protected:
    // Runs a declaration block (and nothing else) through the processor.
    Processor3D& declare(const std::vector<std::string>& body) {
        // A fresh instance, so nothing from an earlier test's script or lattice is carried over.
        Processor3D& processor = Processor3D::resetInstance();
        processor.scriptLines = {"declare"};
        processor.scriptLines.insert(processor.scriptLines.end(), body.begin(), body.end());
        processor.scriptLines.push_back("end declare");
        // Keeps the run's console output out of the test log; the capture ends when this function
        // returns.
        CaptureStream out(std::cout);
        EXPECT_TRUE(processor.run());
        return processor;
    }
    static float ns(Processor3D& p, uint64_t i, uint64_t j, uint64_t k, size_t s) {
        return p.lattice->site(i, j, k)->nsConcentrations()[s];
    }
    static double size(Processor3D& p, uint64_t i, uint64_t j, uint64_t k, size_t q) {
        return p.lattice->site(i, j, k)->registry().at(q).size();
    }
};
}  // namespace

TEST_F(SimulationSetUpTest, SpreadsAHomogeneousPopulationOverTheSites) {
    Processor3D& p = declare({"DIM = 2D: 10x10", "NONSPEC = 1", "SPEC = 0", "VOLUME = 4", "SUBSTRATES_NS = 1",
                              "SUBSTRATES_SS = ", "POP = 1", "SIZE = 1000", "end pop"});
    // A SIZE of 1000 over the 10 x 10 = 100 sites gives 10 per site.
    for (uint64_t i = 0; i < 10; ++i)
        for (uint64_t j = 0; j < 10; ++j) EXPECT_DOUBLE_EQ(size(p, i, j, 0, 0), 10.0);
    // VOLUME = 4 is shared by the 100 sites: 4 / 100 = 0.04 each.
    EXPECT_FLOAT_EQ(p.lattice->site(3, 3, 0)->volume(), 0.04f);
    // The active box spans the whole lattice, from (0, 0, 0) to its extent (10, 10, 1).
    EXPECT_EQ(p.activeBox, (std::array<uint64_t, 6>{0, 0, 0, 10, 10, 1}));
    EXPECT_EQ(p.generation, 1);
}

TEST_F(SimulationSetUpTest, EvaluatesGradientsAndUserDefinedEntries) {
    Processor3D& p = declare({"DIM = 3x2x2", "VOLUME = 12", "SUBSTRATES", "NSUB", "CONCENTRATION = 5",
                              "DISTRIBUTION = GRAD:0.1,0,0", "END NSUB", "NSUB", "CONCENTRATION = 4",
                              "(1,1,1)=9", "(*,1,1)=2", "END NSUB", "NSUB", "CONCENTRATION = 3", "(2,*,1)=7",
                              "END NSUB", "end substrates", "POP = 1", "SIZE = 100", "DISTRIBUTION = GRAD:0,1,0.5",
                              "end pop", "POP = 2", "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
                              "(3,2,2)=42", "end pop"});
    // GRAD:0.1,0,0 raises the first substrate by 0.1 of its concentration 5 per step in i: 5, 5.5
    // and 6.
    for (uint64_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ns(p, i, 1, 1, 0), 5.0f + 0.5f * static_cast<float>(i));
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 2; ++j)
            for (uint64_t k = 0; k < 2; ++k) {
                EXPECT_FLOAT_EQ(ns(p, i, j, k, 1), 2.0f);
                EXPECT_FLOAT_EQ(ns(p, i, j, k, 2), i == 1 ? 7.0f : 3.0f);
                // GRAD:0,1,0.5 scales the declared 100 by 1 + j + 0.5 k: at j = 1, k = 1 the site
                // holds 2.5 * 100 = 250.
                EXPECT_DOUBLE_EQ(size(p, i, j, k, 0), (1.0 + j + 0.5 * k) * 100.0);
                // The entry (3,2,2) sets only the site with indices (2, 1, 1); every other site of
                // population 2 starts empty.
                EXPECT_DOUBLE_EQ(size(p, i, j, k, 1), i == 2 && j == 1 && k == 1 ? 42.0 : 0.0);
            }
    // VOLUME = 12 over 3 x 2 x 2 = 12 sites gives 1 per site.
    EXPECT_FLOAT_EQ(p.lattice->site(0, 0, 0)->volume(), 1.0f);
}

// A substrate keeps its concentration in every site; a population's declared
// size is its total, spread evenly over the 4 sites (12.5 each).
TEST_F(SimulationSetUpTest, FallsBackToTheInitialValueForUnusableGradients) {
    Processor3D& p = declare({"DIM = 2D: 2x2", "VOLUME = 4", "SUBSTRATES", "NSUB", "CONCENTRATION = 5",
                              "DISTRIBUTION = GRAD:0.1,0,0", "END NSUB", "NSUB", "CONCENTRATION = 6",
                              "DISTRIBUTION = GRAD", "END NSUB", "end substrates", "POP = 1", "SIZE = 50",
                              "DISTRIBUTION = GRAD:1", "end pop"});
    for (uint64_t i = 0; i < 2; ++i)
        for (uint64_t j = 0; j < 2; ++j) {
            EXPECT_FLOAT_EQ(ns(p, i, j, 0, 0), 5.0f);
            EXPECT_FLOAT_EQ(ns(p, i, j, 0, 1), 6.0f);
            EXPECT_DOUBLE_EQ(size(p, i, j, 0, 0), 12.5);
        }
    // Each message names the DISTRIBUTION line it is about.
    EXPECT_EQ(readFile("log.txt"),
              "Run information: run-info.txt\n"
              "Script error at line 7 (DISTRIBUTION = GRAD:0.1,0,0): Wrong dimension of gradient!\n"
              "Warning at line 7: The nonspecific substrate 1 keeps its initial value in every site (its gradient "
              "cannot be used)\n"
              "Script error at line 11 (DISTRIBUTION = GRAD): Wrong gradient \"GRAD\": the gradient vector must "
              "follow a \":\" (GRAD:gx,gy,gz)\n"
              "Warning at line 11: The nonspecific substrate 2 keeps its initial value in every site (its gradient "
              "cannot be used)\n"
              "Script error at line 16 (DISTRIBUTION = GRAD:1): Wrong dimension of gradient!\n"
              "Warning at line 16: The population 1 is spread evenly over the sites (its gradient cannot be used)\n"
              "3 script problems\n");
}

TEST_F(SimulationSetUpTest, ReadsDistributionEntries) {
    CaptureStream err;
    auto entries = SimulationSetUp::readEntries("(1,2,3)=9;(*, 2)=1.5;(4)=2;bad;(1,x,1)=3;", false);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].i + entries[0].j + entries[0].k, "123");
    // A missing k is read as "1" and the space after the comma is dropped.
    EXPECT_EQ(entries[1].i + entries[1].j + entries[1].k, "*21");
    EXPECT_EQ(entries[2].i + entries[2].j + entries[2].k, "111");
    EXPECT_DOUBLE_EQ(entries[1].value, 1.5);
    EXPECT_TRUE(entries[1].matches(7, 0, 0));
    EXPECT_TRUE(entries[0].matches(0, 1, 2));
    EXPECT_FALSE(entries[0].matches(0, 1, 1));
    DistributionEntry middle{"2", "*", "3", 1.0};
    EXPECT_TRUE(middle.matches(1, 5, 9));
    EXPECT_FALSE(middle.matches(0, 5, 2));
    EXPECT_EQ(err.text(),
              "Bad syntax! Cell coordinates should be written in this way: (i,j,k)\n"
              "Bad syntax! Cell coordinates should be written in this way: (i,j,k) (a coordinate is neither a "
              "number nor \"*\" in \"1,x,1)=3\")\n"
              "Bad syntax! Cell coordinates should be written in this way: (i,j,k)\n");
    // Each skipped entry lost some of the script's input.
    EXPECT_EQ(RunStatus::scriptProblems(), 3u);
}

TEST_F(SimulationSetUpTest, GivesBoundarySitesTheFlowShareAndInflow) {
    Processor3D& p = declare({"DIM = 3x3x3", "VOLUME = 27", "NONSPEC = 2", "SPEC = 0", "SUBSTRATES_NS = 1, 1",
                              "SUBSTRATES_SS = ", "INFLOW_NS = 3, 4", "FLOW = (1, 0.5, 0.5)"});
    const Environment& corner = *p.lattice->site(0, 0, 0);
    const Environment& centre = *p.lattice->site(1, 1, 1);
    // A corner site of the 3 x 3 x 3 lattice holds half of each FLOW component (1 gives 0.5, 0.5
    // gives 0.25) and the INFLOW_NS values as declared.
    EXPECT_EQ(corner.siteFlow(), (std::array<float, 3>{0.5f, 0.25f, 0.25f}));
    EXPECT_EQ(corner.siteInflow(), (std::vector<float>{3.0f, 4.0f}));
    // The centre site touches no boundary, so it gets no flow and no inflow.
    EXPECT_EQ(centre.siteFlow(), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(centre.siteInflow(), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(SimulationSetUpTest, CreatesEmptyOutputFiles) {
    // These files come from an earlier run: popSize.txt must be recreated and the old spectra file
    // removed by set-up.
    writeFile("popSize.txt", "old\n");
    writeFile("statistics/spectra/old.txt", "old\n");
    declare({"DIM = 2D: 2x1", "VOLUME = 2", "NONSPEC = 1", "SPEC = 0", "SUBSTRATES_NS = 1", "SUBSTRATES_SS = "});
    for (const char* name : {"popSize.txt", "dump.substr.txt", "statistics/1.1.1_popSize.txt",
                             "statistics/2.1.1_dump.substr.txt", "statistics/2.1.1_popSize.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("statistics/spectra/old.txt"));
    // The header of set-up, then the set-up state written by the swap at the
    // end of the run, labelled generation - 1 = 0.
    EXPECT_EQ(readFile("statistics/biography/N0.txt"), "N0\t(1, 1, 1)\t(2, 1, 1)\t\n0\t1\t1\t\n");
    // The substrate dump starts with a header naming one nonspecific substrate and no specific
    // ones.
    EXPECT_EQ(readFile("dump.substr.txt"), "NS\t1\tSS\t\n");
}

TEST_F(SimulationSetUpTest, StartsSitesWhereAGradientTurnsNegativeAtZero) {
    Processor3D& p = declare({"DIM = 1D: 3", "VOLUME = 3", "NONSPEC = 1", "SPEC = 0", "SUBSTRATES_NS = 2",
                              "SUBSTRATES_SS = ", "POP = 1", "SIZE = 100", "DISTRIBUTION = GRAD:-0.6", "end pop"});
    // (1 - 0.6 i) * 100: 100, 40, then -20 which starts at 0.
    EXPECT_DOUBLE_EQ(size(p, 0, 0, 0, 0), 100.0);
    // 1 - 0.6 is not exact in binary, so the middle site only comes near 40.
    EXPECT_NEAR(size(p, 1, 0, 0, 0), 40.0, 1e-9);
    EXPECT_DOUBLE_EQ(size(p, 2, 0, 0, 0), 0.0);
    EXPECT_EQ(readFile("log.txt"), "Run information: run-info.txt\nThe distribution of population 1 gives negative values at some sites; they start at 0\n");
}
