// A commanded mutation in both population models: the allele tables, the
// spectra and the genotype snapshots show the mutants, and a fitter mutant
// raises the population size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"

namespace {

// Two sites with one population of 1000 individuals each, one N gene.
// Without food and death the sizes never change.
std::string script(const std::string& food, const std::string& allele, const std::string& mutation) {
    return "declare\n"
           "DIMENSION = 1D: 2\n"
           "VOLUME = 2e-6\n"
           "NONSPECIFIC = 1\n"
           "SPECIFIC = 1\n"
           "SUBSTRATES_NS = " + food + "\n"
           "SUBSTRATES_SS = 0\n"
           "POPULATION = 1\n"
           "SIZE = 2000\n"
           "POP_NAME = alpha\n"
           "INCREASER = INH\n"
           "K_DEATH = " + (food == "0" ? "0" : "1e-5") + "\n"
           "GENE_N = 1; allele_values = " + allele + "; allele_concentrations = 1\n"
           "end pop\n"
           "end declare\n"
           "ITERATE = 1\n" + mutation + "ITERATE = 4\n";
}

// The numbers of the last line of a table after its first field (the
// generation), or all of them.
std::vector<double> lastRow(const std::string& text, bool labelled = true) {
    std::istringstream in(text);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    std::istringstream fields(last);
    std::string label;
    if (labelled) fields >> label;
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    return values;
}

// The numbers of a table row turned into shares of their sum.
std::vector<double> shares(const std::vector<double>& row) {
    double total = 0.0;
    for (double v : row) total += v;
    std::vector<double> result;
    for (double v : row) result.push_back(v / total);
    return result;
}

class MutationTablesTest : public FreshWorldTest {
protected:
    void run(int32_t model, const std::string& text) {
        Settings::POP_MODEL_TYPE = model;
        writeFile("test.txt", text);
        Processor3D& processor = Processor3D::resetInstance();
        CaptureStream out(std::cout);
        CaptureStream log;
        ASSERT_TRUE(processor.loadScript("test.txt"));
        Processor3D::resetInstance();
    }
};

const char* const kMutation = "MUTATION = LOCATION:(1);POP:1;GENE_TYPE:N;SUB_NUM:1;FROM:40;TO:90;COUNT:0.5\n";

// COUNT 0.5 gives the new allele 0.5 / 1.5 = 1/3 of the site's population,
// in both models, and leaves the other site alone.
TEST_F(MutationTablesTest, BothModelsShowTheSameAlleleShares) {
    run(1, script("0", "40", kMutation));
    const std::string table = readFile("statistics/monomorph_concentration/1.1.1.monomorphConcentrationPop1_N0.txt");
    EXPECT_EQ(table.substr(0, table.find('\n')), "Al.values:\t40\t90");
    const std::vector<double> model1 = shares(lastRow(table));
    ASSERT_EQ(model1.size(), 2u);
    EXPECT_NEAR(model1[0], 2.0 / 3.0, 1e-4);
    EXPECT_NEAR(model1[1], 1.0 / 3.0, 1e-4);
    const std::string other = readFile("statistics/monomorph_concentration/2.1.1.monomorphConcentrationPop1_N0.txt");
    EXPECT_EQ(other.substr(0, other.find('\n')), "Al.values:\t40");
    // The snapshot of the last generation lists both genotypes with their shares.
    const std::string snapshot =
        readFile("statistics/monomorph_population/1.1.1.monomorphPop1_on_000005_generation.txt");
    EXPECT_NE(snapshot.find("\t0.6666667 "), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find("\t0.3333333 "), std::string::npos) << snapshot;

    run(2, script("0", "40", kMutation));
    const std::vector<double> model2 = lastRow(readFile("statistics/spectra/1.1.1_Pop1_N0.txt"));
    ASSERT_EQ(model2.size(), 2u);
    // The allele table prints four digits.
    EXPECT_NEAR(model2[0], model1[0], 1e-4);
    EXPECT_NEAR(model2[1], model1[1], 1e-4);
    EXPECT_EQ(lastRow(readFile("statistics/spectra/2.1.1_Pop1_N0.txt")), std::vector<double>{1.0});
}

// A mutant with allele 1 instead of 0.1 feeds ten times better: in model 1
// the mutated site ends larger than the same run without the mutation.
TEST_F(MutationTablesTest, AFitterMutantRaisesThePopulationSize) {
    const std::string mutation = "MUTATION = LOCATION:(1);POP:1;GENE_TYPE:N;SUB_NUM:1;FROM:0.1;TO:1;COUNT:0.5\n";
    run(1, script("1", "0.1", mutation));
    const double mutated = lastRow(readFile("statistics/1.1.1_popSize.txt"), false).at(0);
    const double untouched = lastRow(readFile("statistics/2.1.1_popSize.txt"), false).at(0);
    run(1, script("1", "0.1", ""));
    const double plain = lastRow(readFile("statistics/1.1.1_popSize.txt"), false).at(0);
    EXPECT_DOUBLE_EQ(untouched, plain);
    // Both grow by about 8% per generation without the mutant; with it, a
    // third of the site grows by about 80% per generation.
    EXPECT_GT(mutated, 1.5 * plain) << mutated << " vs " << plain;
}

}  // namespace
