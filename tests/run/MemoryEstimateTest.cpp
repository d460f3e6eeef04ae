// The memory estimate that refuses lattices too large for the machine: it
// must not be below what a world really takes (or large lattices die of an
// allocation failure) nor far above it (or lattices that fit are refused).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Settings.h"
#include "output/History3D.h"
#include "run/MemoryEstimate.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {

// Checks the lattice memory estimate in two ways. The first test builds a small world, runs it
// over two history periods and compares the growth of the heap, per site, with
// MemoryEstimate::bytesPerSite. The second test feeds fixed site counts, per-site sizes and memory
// limits to MemoryEstimate::refusal and compares its message. Both tests change process-wide state
// (Settings::POP_MODEL_TYPE and the Processor3D instance), and the first test restores it at the
// end.
class MemoryEstimateTest : public FreshWorldTest {};

TEST_F(MemoryEstimateTest, TheEstimateCoversWhatAWorldTakesOverAHistoryPeriodWithoutGreatExcess) {
    struct Case {
        const char* what;
        int32_t model;
        std::vector<std::string> declarations;
    };
    const std::vector<std::string> lattice = {"DIMENSION = 3D: 10x10x4", "VOLUME = 4e-4", "NONSPECIFIC = 2",
                                              "SPECIFIC = 1", "SUBSTRATES_NS = 1, 1", "SUBSTRATES_SS = 0"};
    const std::vector<std::string> twoPopulations = {
        "POPULATION = 1", "SIZE = 4e8", "GENE_N = 1; allele_values = 1, 2; allele_concentrations = 0.5, 0.5",
        "end pop", "POPULATION = 2", "SIZE = 4e8", "GENE_S = 1; allele_values = 2; allele_concentrations = 1",
        "GENE_N = 2; allele_values = 1, 2, 3; allele_concentrations = 0.2, 0.3, 0.5", "end pop"};
    const Case cases[] = {
        {"no population", 1, {}},
        {"two populations, genotype lists", 1, twoPopulations},
        {"two populations, allele spectra", 2, twoPopulations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The population model is a global setting, so each case sets it before resetting the
        // processor that reads it.
        Settings::POP_MODEL_TYPE = c.model;
        Processor3D& processor = Processor3D::resetInstance();
        processor.scriptLines = {"declare"};
        processor.scriptLines.insert(processor.scriptLines.end(), lattice.begin(), lattice.end());
        processor.scriptLines.insert(processor.scriptLines.end(), c.declarations.begin(), c.declarations.end());
        processor.scriptLines.push_back("end declare");
        CaptureStream out(std::cout);
        // The first heap reading comes after the script is set up, so the difference counts what
        // the run allocates.
        const uint64_t before = MemoryEstimate::heapInUse();
        ASSERT_TRUE(processor.run());
        // Two whole history periods held in memory, one written while the
        // next is recorded: the most a run holds.
        processor.iterate(2 * static_cast<uint64_t>(processor.historyPeriod()) - 1);
        processor.history->finishWriting();
        const uint64_t after = MemoryEstimate::heapInUse();
        // If the allocator reports no growth, no ratio can be formed, so the case is skipped
        // rather than failed.
        if (after <= before) GTEST_SKIP() << "the allocator in use keeps no count of its heap";
        // The lattice is 10x10x4, which is 400 sites, so this is the measured number of bytes per
        // site.
        const double measured = static_cast<double>(after - before) / 400.0;
        const double estimate = static_cast<double>(MemoryEstimate::bytesPerSite(
            *processor.populationTemplates, *processor.substratesPrototype, processor.historyPeriod()));
        EXPECT_GE(estimate, measured);
        // The estimate must not be below what was measured, and it may be at most three times that
        // amount.
        EXPECT_LE(estimate, 3.0 * measured);
        processor.history->swapToDisk();
    }
    // Resets the global processor and the model setting to 1, so later tests start from the
    // default state.
    Processor3D::resetInstance();
    Settings::POP_MODEL_TYPE = 1;
}

TEST(MemoryEstimateRefusalTest, ALatticeIsRefusedOnlyWhenItsEstimateExceedsTheMemory) {
    struct Case {
        uint64_t sites;
        uint64_t perSite;
        uint64_t available;
        std::string message;
    };
    // Case one is 1000 × 1000 = 1e6 bytes, equal to the memory, and is not refused. Case four is
    // 4e9 × 1e10, which overflows 64 bits, yet it reports about 1.84e19 bytes, near 2^64, so it is
    // still refused.
    const Case cases[] = {
        {1000, 1000, 1000000, ""},
        {1000, 1001, 1000000,
         "A lattice of 1000 sites needs about 1 MB (1001 bytes per site), more than the 1 MB of memory this run may "
         "use: the run is not started (use fewer sites)"},
        {49750000, 22000, 25300000000ull,
         "A lattice of 49750000 sites needs about 1.09 TB (22000 bytes per site), more than the 25.3 GB of memory "
         "this run may use: the run is not started (use fewer sites)"},
        // A product beyond 64 bits is still refused.
        {4000000000ull, 10000000000ull, 1ull << 40,
         "A lattice of 4000000000 sites needs about 1.84e+07 TB (10000000000 bytes per site), more than the 1.1 TB "
         "of memory this run may use: the run is not started (use fewer sites)"},
    };
    // An empty message means the lattice fits. Sizes are in decimal units, so 25.3e9 bytes prints
    // as 25.3 GB.
    for (const Case& c : cases) EXPECT_EQ(MemoryEstimate::refusal(c.sites, c.perSite, c.available), c.message);
    EXPECT_GT(MemoryEstimate::machineBytes(), 0u);
}

}  // namespace
