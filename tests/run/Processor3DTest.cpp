#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "population/PolymorphPopulation.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsSource.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/OutOfLattice.h"
#include "world/PopulationRegistry.h"

using Processor3DTest = FreshWorldTest;

TEST_F(Processor3DTest, FindsTheFirstPopulationOfATemplateAtASite) {
    Processor3D& p = Processor3D::resetInstance();
    p.scriptLines = {"declare", "DIM = 2D: 2x1", "VOLUME = 2", "NONSPEC = 1", "SPEC = 0", "SUBSTRATES_NS = 1",
                     "SUBSTRATES_SS = ", "POP = 1", "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
                     "end pop", "POP = 2", "end pop", "end declare"};
    CaptureStream out(std::cout);
    ASSERT_TRUE(p.run());
    PopulationRegistry& registry = p.lattice->site(1, 0, 0)->registry();
    ASSERT_EQ(registry.size(), 2u);
    // A later size-0 copy of the first population keeps the first position.
    registry.addNewPopulation(registry.at(0), 0.0);
    EXPECT_EQ(p.populationAtSite(1, 0, 0, 0), 0);
    EXPECT_EQ(p.populationAtSite(1, 0, 0, 1), 1);
    EXPECT_EQ(p.populationAtSite(1, 0, 0, 2), -1);
    EXPECT_EQ(p.populationAtSite(1, 0, 0, -1), -1);
    EXPECT_THROW(p.populationAtSite(2, 0, 0, 0), OutOfLattice);
}

TEST_F(Processor3DTest, BothIterationLoopsSwapTheHistoryAtTheFirstStepOfEveryPeriod) {
    // A 10 x 10 x 1 lattice has a history period of 10000 / 100 = 100 steps: a
    // command of 250 steps swaps before its steps 0, 100 and 200, and the end
    // of the run swaps once more. The second command's period starts afresh.
    for (const std::string command : {"ITERATE", "S_ITERATE"}) {
        SCOPED_TRACE(command);
        Processor3D& p = Processor3D::resetInstance();
        p.scriptLines = {"declare", "DIM = 10x10x1", "end declare", command + " = 250", command + " = 3"};
        CaptureStream out(std::cout);
        ASSERT_TRUE(p.run());
        EXPECT_EQ(out.text(),
                  "Iter #0 swapping history to disk\nIter #100 swapping history to disk\n"
                  "Iter #200 swapping history to disk\nIter #250 swapping history to disk\n"
                  "Iter #253 swapping history to disk\n");
        EXPECT_EQ(p.generation, 254);
        // Every generation reached the statistics, once: the set-up's and 253 steps.
        const std::string sizes = readFile("popSize.txt");
        EXPECT_EQ(std::count(sizes.begin(), sizes.end(), '\n'), 254);
    }
}

// The statistics read the run through the processor it registers: its
// templates, lattice and state, and nothing once it is replaced.
TEST_F(Processor3DTest, TheProcessorIsTheSourceOfWhatTheStatisticsRead) {
    Processor3D& p = Processor3D::resetInstance();
    p.scriptLines = {"declare", "DIM = 2D: 2x1", "VOLUME = 2", "NONSPEC = 1", "SPEC = 0", "SUBSTRATES_NS = 1",
                     "SUBSTRATES_SS = ", "POP = 1", "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
                     "end pop", "end declare"};
    CaptureStream out(std::cout);
    ASSERT_TRUE(p.run());
    ASSERT_EQ(StatisticsSource::current(), &p);
    EXPECT_EQ(StatisticsSource::current()->statisticsTemplates(), p.populationTemplates.get());
    EXPECT_EQ(StatisticsSource::current()->statisticsLattice(), p.lattice.get());
    p.generation = 7;
    const StatisticsContext context = StatisticsContext::fromProcessor();
    EXPECT_EQ(context.generation, 7);
    EXPECT_EQ(context.templateCount(), 1u);
    EXPECT_EQ(context.lattice, p.lattice.get());

    Processor3D& next = Processor3D::resetInstance();
    EXPECT_EQ(StatisticsSource::current(), &next);
    EXPECT_EQ(StatisticsContext::fromProcessor().lattice, nullptr);
}
