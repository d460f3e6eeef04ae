/*
 * Runs a small script from start to finish under both population models, then checks that every
 * statistics table lists the set-up state and each iterated generation exactly once. The test
 * writes the script to a file, sets the model type from the test parameter, and loads the script
 * through the processor, which carries out the whole run. It then reads the written tables back
 * and compares the first field of each line. Model 2 writes spectra tables; any other model writes
 * the monomorph tables and leaves the spectra directory empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// ITERATE = 3 gives generations 1 to 3, which every table must list after generation 0.
const char* const script =
    "declare\n"
    "DIMENSION = 3D: 2x1x1\n"
    "VOLUME = 1\n"
    "NONSPECIFIC = 1\n"
    "SPECIFIC = 1\n"
    "SUBSTRATES_NS = 5\n"
    "SUBSTRATES_SS = 0\n"
    "POPULATION = 1\n"
    "SIZE = 1000\n"
    "POP_NAME = alpha\n"
    "GENE_N = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
    "end pop\n"
    "end declare\n"
    "ITERATE = 3\n";

// The first field of every line after the header line.
std::vector<std::string> labelsOf(const std::string& text, size_t headerLines) {
    std::vector<std::string> labels;
    std::istringstream in(text);
    std::string line;
    // Lines are counted from 0, so the first headerLines lines are skipped. A line with no tab has
    // find return npos, so the whole line becomes its label.
    for (size_t i = 0; std::getline(in, line); ++i) {
        if (i < headerLines) continue;
        labels.push_back(line.substr(0, line.find('\t')));
    }
    return labels;
}

class ScriptRunTest : public FreshWorldTest, public ::testing::WithParamInterface<int32_t> {};

// A whole run: set-up, the swap at the start of ITERATE (the set-up state,
// generation 0) and the swap at the end (generations 1 to 3).
TEST_P(ScriptRunTest, EveryTableCoversTheSetUpStateAndEveryGenerationOnce) {
    Settings::POP_MODEL_TYPE = GetParam();
    writeFile("test.txt", script);
    Processor3D& processor = Processor3D::resetInstance();
    {
        // The capture is scoped so that it only covers the load and the swap messages it prints.
        CaptureStream out(std::cout);
        ASSERT_TRUE(processor.loadScript("test.txt"));
        EXPECT_NE(out.text().find("Iter #0 swapping history to disk\nIter #3 swapping history to disk\n"),
                  std::string::npos)
            << out.text();
    }
    const std::vector<std::string> generations = {"0", "1", "2", "3"};
    EXPECT_EQ(labelsOf(readFile("statistics/biography/alpha.txt"), 1), generations);
    EXPECT_EQ(labelsOf(readFile("statistics/biography/N0.txt"), 1), generations);
    // These two files have no header line, so only their line count is checked: four lines, one
    // per generation 0 to 3.
    EXPECT_EQ(labelsOf(readFile("popSize.txt"), 0).size(), 4u);
    EXPECT_EQ(labelsOf(readFile("statistics/2.1.1_dump.substr.txt"), 0).size(), 4u);
    if (GetParam() == 2) {
        EXPECT_EQ(labelsOf(readFile("statistics/spectra/2.1.1_Pop1_N0.txt"), 0), generations);
        EXPECT_EQ(labelsOf(readFile("statistics/global_spectra/Pop1_N0.txt"), 0), generations);
        EXPECT_FALSE(fs::exists("statistics/monomorph_population"));
    } else {
        EXPECT_EQ(labelsOf(readFile("statistics/monomorph_concentration/2.1.1.monomorphConcentrationPop1_N0.txt"), 1),
                  generations);
        EXPECT_EQ(
            labelsOf(readFile("statistics/global_monomorph_concentration/monomorphConcentrationPop1_N0.txt"), 1),
            generations);
        // Population files exist only for generations 0 and 3, the two swaps.
        EXPECT_TRUE(fs::exists("statistics/monomorph_population/2.1.1.monomorphPop1_on_000000_generation.txt"));
        EXPECT_TRUE(fs::exists("statistics/monomorph_population/2.1.1.monomorphPop1_on_000003_generation.txt"));
        EXPECT_TRUE(fs::is_empty("statistics/spectra"));
    }
    Processor3D::resetInstance();
}

// Runs once with model 1 and once with model 2.
INSTANTIATE_TEST_SUITE_P(BothModels, ScriptRunTest, ::testing::Values(1, 2));

}  // namespace
