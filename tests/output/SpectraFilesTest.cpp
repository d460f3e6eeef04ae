#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "OutputWorld.h"
#include "output/GlobalSpectraStats.h"

namespace fs = std::filesystem;

namespace {

// The spectra model on a 2 x 1 x 1 lattice: one template with the N gene "g"
// of alleles 1 and 2; 100 individuals at site (0, 0, 0) and 300 at (1, 0, 0).
class SpectraFilesTest : public OutputWorldTest {
protected:
    void SetUp() override {
        OutputWorldTest::SetUp();
        Settings::POP_MODEL_TYPE = 2;
        declareSubstrates({"A"}, {1.0f}, {}, {});
        declarePopulation({gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "g")}, {}, {}, {}, {});
    }

    void buildTwoSites() {
        buildLattice(2, 1, 1, [](uint64_t x, uint64_t, uint64_t) { return std::vector<double>{x == 0 ? 100.0 : 300.0}; });
    }

    // The N gene of the first population of a site.
    GeneticSpectrumVector& siteGene(uint64_t x) { return site(x, 0, 0).registry().at(0).genome().geneAt(GENE_N, 0); }
    GeneticSpectrumVector& templateGene(size_t q) { return templates().at(q).genome().geneAt(GENE_N, 0); }

    // The whole-lattice size table of the set-up state.
    History3D::SizeTable setUpSizes() {
        History3D::SizeTable sizes(1, std::vector<double>(templates().size(), 0.0));
        for (uint64_t x = 0; x < 2; ++x)
            for (size_t p = 0; p < site(x, 0, 0).registry().size(); ++p) {
                const PolymorphPopulation& population = site(x, 0, 0).registry().at(p);
                for (size_t q = 0; q < templates().size(); ++q)
                    if (templates().at(q).code() == population.code()) sizes[0][q] += population.size();
            }
        return sizes;
    }
};

TEST_F(SpectraFilesTest, SiteSpectraLinesHoldTheLabelAndEveryConcentrationWithoutTrailingTab) {
    templateGene(0) = gene(0, {1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f}, GENE_N, "g");
    buildTwoSites();
    recordSetUp();
    processor().generation = 7;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.txt"), "6\t0.2\t0.3\t0.5\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop1_g.txt"), "6\t0.2\t0.3\t0.5\n");
}

TEST_F(SpectraFilesTest, AGeneRecordedAtSeveralSitesGetsOneSizeWeightedWholeLatticeRecord) {
    buildTwoSites();
    siteGene(1) = gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N, "g");
    recordSetUp();

    GlobalSpectraStats::calculate(history().view(), &templates(), setUpSizes());
    const std::vector<SpectrumRecord>& global = history().globalSpectraRecords();
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0].templateIndex, 0);
    EXPECT_EQ(global[0].name, "g");
    ASSERT_EQ(global[0].snapshots.size(), 1u);
    // 0.5 * 100 / 400 + 0.25 * 300 / 400 and 0.5 * 100 / 400 + 0.75 * 300 / 400.
    EXPECT_EQ(listOf(global[0].snapshots[0].values), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(listOf(global[0].snapshots[0].concentrations), (std::vector<float>{0.3125f, 0.6875f}));
    EXPECT_EQ(templateGene(0).getMinValue(), GlobalSpectraStats::aggregationMark);
    history().globalSpectraRecords().clear();

    processor().generation = 1;
    swap();
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0.3125\t0.6875\n");
    // The swap empties the whole-lattice records and clears the marks: the
    // gene gets its lowest allowed allele value back.
    EXPECT_TRUE(history().globalSpectraRecords().empty());
    EXPECT_EQ(templateGene(0).getMinValue(), 0.05f);
}

TEST_F(SpectraFilesTest, DifferentAlleleListsAreSummedAlleleByAllele) {
    buildTwoSites();
    // Site (1, 0, 0) lacks allele 1 and carries a new allele 3.
    siteGene(1) = gene(0, {2.0f, 3.0f}, {0.25f, 0.75f}, GENE_N, "g");
    recordSetUp();
    CaptureStream err;
    swap();
    EXPECT_EQ(err.text(), "");
    // 1: 0.5 * 0.25; 2: 0.5 * 0.25 + 0.25 * 0.75; 3: 0.75 * 0.75.
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0.125\t0.3125\t0.5625\n");
}

TEST_F(SpectraFilesTest, AllelesWithinTheToleranceAddUpAndLongerListsAreNotCutOff) {
    buildTwoSites();
    // 2.005 is allele 2 within the tolerance 0.01; allele 0.5 goes in front.
    siteGene(1) = gene(0, {0.5f, 1.0f, 2.005f}, {0.5f, 0.25f, 0.25f}, GENE_N, "g");
    recordSetUp();
    GlobalSpectraStats::calculate(history().view(), &templates(), setUpSizes());
    const SpectrumSnapshotView sum = history().globalSpectraRecords().at(0).snapshots[0];
    ASSERT_EQ(history().globalSpectraRecords().at(0).snapshots.size(), 1u);
    EXPECT_EQ(listOf(sum.values), (std::vector<float>{0.5f, 1.0f, 2.0f}));
    // 0.5 * 0.75; 0.5 * 0.25 + 0.25 * 0.75; 0.5 * 0.25 + 0.25 * 0.75.
    EXPECT_EQ(listOf(sum.concentrations), (std::vector<float>{0.375f, 0.3125f, 0.3125f}));
}

TEST_F(SpectraFilesTest, AValueWithinTheToleranceOfTwoAllelesJoinsTheFirst) {
    buildTwoSites();
    // The sum starts with alleles 1 and 1.015 (site (0, 0, 0)); 1.008, the
    // second allele of site (1, 0, 0), lies within 0.01 of both: it joins 1,
    // the first one, like 0.995 before it.
    siteGene(0) = gene(0, {1.0f, 1.015f}, {0.5f, 0.5f}, GENE_N, "g");
    siteGene(1) = gene(0, {0.995f, 1.008f}, {0.5f, 0.5f}, GENE_N, "g");
    recordSetUp();
    GlobalSpectraStats::calculate(history().view(), &templates(), setUpSizes());
    ASSERT_EQ(history().globalSpectraRecords().size(), 1u);
    const SpectrumSnapshotView sum = history().globalSpectraRecords().at(0).snapshots[0];
    EXPECT_EQ(listOf(sum.values), (std::vector<float>{1.0f, 1.015f}));
    // 1: 0.5 * 100 / 400 + 0.5 * 300 / 400 + 0.5 * 300 / 400; 1.015: 0.5 * 100 / 400.
    EXPECT_EQ(listOf(sum.concentrations), (std::vector<float>{0.875f, 0.125f}));
}

TEST_F(SpectraFilesTest, ARecordWhoseTemplateGeneIsAlreadyMarkedIsStillSummed) {
    buildTwoSites();
    recordSetUp();
    templateGene(0).setMinValue(GlobalSpectraStats::aggregationMark);
    CaptureStream err;
    swap();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0.5\t0.5\n");
}

TEST_F(SpectraFilesTest, ATemplateAbsentFromTheFirstSiteGetsItsWholeLatticeSpectrum) {
    declarePopulation({gene(1, {4.0f}, {1.0f}, GENE_N, "h")}, {}, {}, {}, {});
    buildLatticeOf(2, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        return x == 0 ? registryOf({0}, {100.0}) : registryOf({1}, {40.0});
    });
    recordSetUp();
    swap();
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0.5\t0.5\n");
    EXPECT_EQ(readFile("statistics/global_spectra/Pop2_h.txt"), "0\t1\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop2_h.txt"), "0\t1\n");
}

TEST_F(SpectraFilesTest, AZeroWholeLatticeSizeAddsNothing) {
    buildLattice(2, 1, 1, [](uint64_t, uint64_t, uint64_t) { return std::vector<double>{0.0}; });
    recordSetUp();
    swap();
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0\t0\n");
}

TEST_F(SpectraFilesTest, AnEmptySwapAddsNoWholeLatticeRecord) {
    buildTwoSites();
    recordSetUp();
    GlobalSpectraStats::calculate(history().view(), &templates(), {});
    EXPECT_TRUE(history().globalSpectraRecords().empty());
    EXPECT_EQ(templateGene(0).getMinValue(), 0.05f);

    swap();
    const std::string first = readFile("statistics/global_spectra/Pop1_g.txt");
    swap();
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), first);
    EXPECT_TRUE(history().globalSpectraRecords().empty());
}

TEST_F(SpectraFilesTest, SeveralGenerationsGiveOneWholeLatticeLinePerGeneration) {
    buildTwoSites();
    recordSetUp();
    siteGene(0) = gene(0, {1.0f, 2.0f}, {1.0f, 0.0f}, GENE_N, "g");
    site(1, 0, 0).registry().at(0).setSize(100.0);
    recordAll();
    processor().generation = 2;
    swap();
    // Generation 0: equal halves everywhere; generation 1: 100 of allele 1 at
    // the first site, halves of 100 at the second.
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.txt"), "0\t0.5\t0.5\n1\t0.75\t0.25\n");
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.txt"), "0\t0.5\t0.5\n1\t1\t0\n");
}

// A concentration the line before (or another site) printed in its column
// is written with the same text; a different value, a zero of the other
// sign or a longer list gets its own.
TEST_F(SpectraFilesTest, RepeatedConcentrationsPrintAsTheirOwnValuesInEveryColumn) {
    buildTwoSites();
    recordSetUp();  // generation 0: halves at both sites
    recordAll();    // generation 1: the same
    siteGene(0) = gene(0, {1.0f, 2.0f}, {0.75f, 0.25f}, GENE_N, "g");
    siteGene(1) = gene(0, {1.0f, 2.0f}, {0.25f, 0.75f}, GENE_N, "g");
    recordAll();  // generation 2: columns swapped between the sites
    siteGene(0) = gene(0, {1.0f, 2.0f}, {0.0f, -0.0f}, GENE_N, "g");
    siteGene(1) = gene(0, {1.0f, 2.0f, 3.0f}, {0.25f, 0.5f, 0.25f}, GENE_N, "g");
    recordAll();  // generation 3: signed zeros; a third allele
    siteGene(0) = gene(0, {1.0f, 2.0f}, {-0.0f, 0.0f}, GENE_N, "g");
    recordAll();  // generation 4: the zeros' signs swapped, the rest the same
    processor().generation = 5;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.txt"),
              "0\t0.5\t0.5\n1\t0.5\t0.5\n2\t0.75\t0.25\n3\t0\t-0\n4\t-0\t0\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop1_g.txt"),
              "0\t0.5\t0.5\n1\t0.5\t0.5\n2\t0.25\t0.75\n3\t0.25\t0.5\t0.25\n4\t0.25\t0.5\t0.25\n");
}

TEST_F(SpectraFilesTest, AlleleValueFilesNameTheColumnsWhenTheSwapStartsAndWhenTheValuesChange) {
    buildTwoSites();
    recordSetUp();
    recordAll();  // generation 1: the same alleles
    siteGene(0) = gene(0, {1.0f, 1.5f, 2.0f}, {0.5f, 0.25f, 0.25f}, GENE_N, "g");
    recordAll();  // generation 2: a new allele 1.5 at the first site
    recordAll();  // generation 3: unchanged
    processor().generation = 4;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.alleles.tsv"), "0\t1\t2\n2\t1\t1.5\t2\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop1_g.alleles.tsv"), "0\t1\t2\n");
    // The whole-lattice spectrum gains the new allele of the first site.
    EXPECT_EQ(readFile("statistics/global_spectra/Pop1_g.alleles.tsv"), "0\t1\t2\n2\t1\t1.5\t2\n");
    // The next swap repeats the values on its first line, so every swap's
    // lines can be read alone.
    recordAll();
    processor().generation = 5;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.alleles.tsv"), "0\t1\t2\n2\t1\t1.5\t2\n4\t1\t1.5\t2\n");
}

// Allele values are compared as numbers from one snapshot to the next: a
// zero turned into a negative zero names no new columns, while a value that
// is not a number equals nothing, so its list is named again at every
// snapshot, also when the lists are the very same.
TEST_F(SpectraFilesTest, AlleleValueFilesCompareValuesAsNumbers) {
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    buildTwoSites();
    siteGene(0) = gene(0, {0.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "g");
    siteGene(1) = gene(0, {1.0f, notANumber}, {0.5f, 0.5f}, GENE_N, "g");
    recordSetUp();
    recordAll();  // generation 1: unchanged
    siteGene(0) = gene(0, {-0.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "g");
    recordAll();  // generation 2: the first site's zero now negative
    recordAll();  // generation 3: unchanged
    processor().generation = 4;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.alleles.tsv"), "0\t0\t2\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop1_g.alleles.tsv"),
              "0\t1\tnan\n1\t1\tnan\n2\t1\tnan\n3\t1\tnan\n");
    EXPECT_EQ(readFile("statistics/spectra/2.1.1_Pop1_g.txt"), "0\t0.5\t0.5\n1\t0.5\t0.5\n2\t0.5\t0.5\n3\t0.5\t0.5\n");
}

// Printed concentrations are remembered by value for reuse: more distinct
// values than can be remembered at once, repeated in another order, each
// still print as their own value.
TEST_F(SpectraFilesTest, ManyDistinctConcentrationsRepeatedInAnotherOrderPrintAsTheirOwnValues) {
    constexpr int alleles = 40000;
    std::vector<float> values(alleles), rising(alleles), falling(alleles);
    for (int i = 0; i < alleles; ++i) {
        values[static_cast<size_t>(i)] = static_cast<float>(i + 1);
        rising[static_cast<size_t>(i)] = static_cast<float>(i + 1) * 1.25e-5f;
        falling[static_cast<size_t>(alleles - 1 - i)] = rising[static_cast<size_t>(i)];
    }
    auto line = [](int label, const std::vector<float>& concentrations) {
        std::string text = std::to_string(label);
        char number[32];
        for (float c : concentrations) {
            std::snprintf(number, sizeof number, "\t%.6g", static_cast<double>(c));
            text += number;
        }
        return text + "\n";
    };
    buildTwoSites();
    siteGene(0) = gene(0, values, rising, GENE_N, "g");
    recordSetUp();
    siteGene(0) = gene(0, values, falling, GENE_N, "g");
    recordAll();
    siteGene(0) = gene(0, values, rising, GENE_N, "g");
    recordAll();
    // The recorded concentrations (the gene keeps its spectrum normalised),
    // each written by printf.
    std::string expected;
    const SpectrumSeries& recorded = history().spectraRecords(0, 0, 0).front().snapshots;
    ASSERT_EQ(recorded.size(), 3u);
    for (size_t k = 0; k < recorded.size(); ++k) {
        const std::span<const float> concentrations = recorded[k].concentrations;
        ASSERT_EQ(concentrations.size(), static_cast<size_t>(alleles));
        expected += line(static_cast<int>(k), std::vector<float>(concentrations.begin(), concentrations.end()));
    }
    processor().generation = 3;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.txt"), expected);
}

// The labels of a record's lines count up across a power of ten.
TEST_F(SpectraFilesTest, LabelsCountUpAcrossAPowerOfTen) {
    buildTwoSites();
    recordSetUp();
    for (int i = 0; i < 3; ++i) recordAll();
    processor().generation = 101;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.txt"),
              "97\t0.5\t0.5\n98\t0.5\t0.5\n99\t0.5\t0.5\n100\t0.5\t0.5\n");
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_g.alleles.tsv"), "97\t1\t2\n");
}

}  // namespace
