// The same script run on one thread and on several threads writes the same
// bytes into every output file, in both population models, with ITERATE and
// with a seeded S_ITERATE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
const fs::path kCases = fs::path(MICROCOSM_SOURCE_DIR) / "tests" / "regression";

// A lattice wide enough that every thread gets several rows of sites: three
// populations (one of them chemotactic in the second script), flow,
// diffusion and random genetic events.
std::string lattice(bool chemotaxis) {
    std::string script =
        "declare\n"
        "DIMENSION = 3D: 9x4x2\n"
        "VOLUME = 72e-6\n"
        "DIFFUSION_RATE = 0.03\n"
        "FLOW = (0.05, 0.02, 0)\n"
        "NONSPECIFIC = 2\n"
        "SPECIFIC = 2\n"
        "SUBSTRATES_NS = 1.0, 0.5\n"
        "SUBSTRATES_SS = 0.05, 0.05\n"
        "INFLOW_NS = 1.0, 0.5\n"
        "MUT_PROBABILITY = 0.05\n"
        "HOR_PROBABILITY = 0.05\n"
        "GENE_LOSS_PROBABILITY = 0.05\n"
        "POPULATION = 1\n"
        "SIZE = 72e6\n"
        "INCREASER = LIEBIG\n"
        "K_DEATH = 1e-10\n"
        "GENE_N = 1; allele_values = 1.0, 2.0, 3.0; allele_concentrations = 0.3, 0.4, 0.3\n"
        "GENE_P = 1; allele_values = 0.5, 1.0; allele_concentrations = 0.5, 0.5\n"
        "end pop\n"
        "POPULATION = 2\n"
        "SIZE = 72e6\n"
        "INCREASER = LIEBIG\n"
        "K_DEATH = 1e-10\n"
        "GENE_N = 2; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n"
        "GENE_S = 1; allele_values = 1.0, 1.5; allele_concentrations = 0.5, 0.5\n"
        "GENE_P = 2; allele_values = 0.5, 1.0; allele_concentrations = 0.5, 0.5\n"
        "end pop\n"
        "POPULATION = 3\n"
        "SIZE = 72e6\n"
        "INCREASER = LIEBIG\n"
        "K_DEATH = 1e-10\n";
    if (chemotaxis) script += "MOTILITY = 0.5\n";
    script +=
        "GENE_N = 1; allele_values = 1.5, 2.5; allele_concentrations = 0.5, 0.5\n"
        "GENE_S = 2; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5\n";
    if (chemotaxis)
        script +=
            "GENE_CH = 1; allele_values = 0.2, 0.5; allele_concentrations = 0.5, 0.5\n"
            "GENE_CH = 2; allele_values = 1e-20, 1e-10; allele_concentrations = 0.5, 0.5\n";
    script +=
        "end pop\n"
        "end declare\n"
        "ITERATE = 12\n"
        "S_ITERATE = 12\n";
    return script;
}

// Every file below root with its bytes; the processor time printed on
// standard output is the one output that depends on the machine.
std::map<std::string, std::string> outputs(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string text = readFile(entry.path());
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (name == "stdout.txt") {
            const size_t elapsed = text.find("Time elapsed: ");
            if (elapsed != std::string::npos) text.erase(elapsed, text.find('\n', elapsed) + 1 - elapsed);
        }
        files[name] = text;
    }
    return files;
}

// Runs script.txt of the current directory in a subdirectory named after the
// thread count and returns its files.
std::map<std::string, std::string> runWith(int threads, const std::string& model) {
    const fs::path dir = fs::current_path() / ("threads" + std::to_string(threads));
    fs::create_directories(dir);
    fs::copy_file("script.txt", dir / "script.txt");
    const std::string command = "cd \"" + dir.string() + "\" && \"" + MICROCOSM_BINARY + "\" script.txt " + model +
                                " --seed 7 --threads " + std::to_string(threads) + " >stdout.txt 2>stderr.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir / "stderr.txt");
    return outputs(dir);
}

struct Case {
    std::string name;
    std::string script;        // script text, or "" to take a regression case's script
    std::string model;
    std::string regression{};  // that regression case
};

class ThreadCountTest : public ::testing::TestWithParam<Case> {};
}  // namespace

TEST_P(ThreadCountTest, WritesTheSameBytesForEveryThreadCount) {
    const Case& c = GetParam();
    TempWorkDir dir;
    if (c.script.empty())
        fs::copy_file(kCases / c.regression / "script.txt", "script.txt");
    else
        writeFile("script.txt", c.script);
    const std::map<std::string, std::string> one = runWith(1, c.model);
    ASSERT_GT(one.size(), 5u) << "the run wrote almost nothing";
    for (int threads : {2, 3, 5}) {
        const std::map<std::string, std::string> many = runWith(threads, c.model);
        ASSERT_EQ(many.size(), one.size()) << threads << " threads";
        // run-info.txt records the run's own thread count (and times).
        EXPECT_NE(many.at("run-info.txt").find("threads = " + std::to_string(threads) + "\n"), std::string::npos);
        for (const auto& [name, bytes] : one) {
            if (name == "run-info.txt") continue;
            const auto found = many.find(name);
            ASSERT_NE(found, many.end()) << name << " missing with " << threads << " threads";
            EXPECT_TRUE(found->second == bytes) << name << " differs with " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ThreadCountTest,
                         ::testing::Values(Case{"lattice_model1", lattice(false), "1"},
                                           Case{"lattice_model2", lattice(false), "2"},
                                           Case{"chemotaxis_model1", lattice(true), "1"},
                                           Case{"chemotaxis_model2", lattice(true), "2"},
                                           Case{"genetic_events", "", "1", "genetic_events"},
                                           Case{"genetic_events_model2", "", "2", "genetic_events"},
                                           Case{"iterate_model1", "", "1", "iterate_model1"}),
                         [](const auto& info) { return info.param.name; });
