#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "OutputWorld.h"
#include "base/Threads.h"
#include "output/AlleleTable.h"
#include "output/GenotypeSnapshots.h"
#include "output/MonomorphWriter.h"
#include "output/StatisticsContext.h"

namespace fs = std::filesystem;

namespace {

// Text left-aligned / right-aligned in a field of `width` characters.
std::string left(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
std::string right(const std::string& text, size_t width) { return std::string(width - text.size(), ' ') + text; }

const char* const siteN = "statistics/monomorph_concentration/1.1.1.monomorphConcentrationPop1_n.txt";
const char* const siteS = "statistics/monomorph_concentration/1.1.1.monomorphConcentrationPop1_s.txt";
const char* const globalN = "statistics/global_monomorph_concentration/monomorphConcentrationPop1_n.txt";
const char* const globalS = "statistics/global_monomorph_concentration/monomorphConcentrationPop1_s.txt";

// The genotype-list model with one template: the N gene "n" with the single
// allele 1.234567 and the S gene "s" with alleles 2 and 3 at shares 1/3 and
// 2/3, so its genotypes are (1.234567, 2) and (1.234567, 3).
class GenotypeStatisticsTest : public OutputWorldTest {
protected:
    void SetUp() override {
        OutputWorldTest::SetUp();
        declareSubstrates({"A"}, {1.0f}, {"B"}, {0.0f});
        declarePopulation({gene(0, {1.234567f}, {1.0f}, GENE_N, "n")}, {gene(0, {2.0f, 3.0f}, {1.0f, 2.0f}, GENE_S, "s")},
                          {}, {}, {});
    }

    void buildOneSite(double size = 100.0) {
        buildLattice(1, 1, 1, [size](uint64_t, uint64_t, uint64_t) { return std::vector<double>{size}; });
    }
};

TEST_F(GenotypeStatisticsTest, SnapshotListsTheGenotypesInFixedWidthColumns) {
    buildOneSite();
    std::ostringstream out;
    MonomorphWriter::writeSnapshot(out, site(0, 0, 0).registry().at(0), 5);
    // Widths: 20 per slot type (N 1, S 1, P, I and CH none but reserved), 100 in all.
    const std::string expected =
        left("Gene allelic values ", 25) + right("Concentration", 100) + right("PartOfPopulationSize", 25) + "\n" +
        left("nSS util. genes", 20) + left("SS util. genes", 20) + left("SS prod. genes", 20) +
        left("Immune genes", 20) + left("Chemotaxis genes", 20) + "\n" +
        // The first row's allele values still have 6 significant digits, later ones 7.
        left("1.23457", 20) + left("2", 20) + left("No such genes", 20) + left("No such genes", 20) +
        left("No such genes", 20) + "\t0.3333333" + right("33.33333", 25) + "\n" + left("1.234567", 20) +
        left("3", 20) + left("No such genes", 20) + left("No such genes", 20) + left("No such genes", 20) +
        "\t0.6666667" + right("66.66667", 25) + "\n" + "\nPopulationSize on 5 generation is equal to 100";
    EXPECT_EQ(out.str(), expected);
}

TEST_F(GenotypeStatisticsTest, DeadPopulationSnapshotSaysSo) {
    buildOneSite(0.0);
    std::ostringstream out;
    MonomorphWriter::writeSnapshot(out, site(0, 0, 0).registry().at(0), 5);
    EXPECT_EQ(out.str(), "Population is dead, concentrations are equal to 0\n");
}

TEST_F(GenotypeStatisticsTest, EverySwapWritesOneSnapshotFilePerPopulationNamedByTheGeneration) {
    buildOneSite();
    recordSetUp();
    processor().generation = 10;
    swap();
    const std::string path = "statistics/monomorph_population/1.1.1.monomorphPop1_on_000009_generation.txt";
    ASSERT_TRUE(fs::exists(path));
    std::ostringstream expected;
    MonomorphWriter::writeSnapshot(expected, site(0, 0, 0).registry().at(0), 10);
    EXPECT_EQ(readFile(path), expected.str());
}

TEST_F(GenotypeStatisticsTest, SetUpWritesTheHeadersAndTheFirstSwapTheSetUpConcentrations) {
    buildOneSite();
    recordSetUp();
    EXPECT_EQ(readFile(siteN), "Al.values:\t1.23457\n");
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\n");
    EXPECT_EQ(readFile(globalS), "Al.values:\t2\t3\n");

    swap();
    // Four significant digits; the global files hold shares of the total size.
    EXPECT_EQ(readFile(siteN), "Al.values:\t1.23457\n0\t100\n");
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\n0\t33.33\t66.67\n");
    EXPECT_EQ(readFile(globalN), "Al.values:\t1.23457\n0\t1\n");
    EXPECT_EQ(readFile(globalS), "Al.values:\t2\t3\n0\t0.3333\t0.6667\n");
    EXPECT_TRUE(history().monomorphRecords(0, 0, 0)[0].empty());
    EXPECT_TRUE(history().monomorphTotals()[0].empty());
}

TEST_F(GenotypeStatisticsTest, AHeaderGainingTwoValuesPadsEveryFormerLine) {
    buildOneSite();
    recordSetUp();
    // A file this history did not write (it keeps the headers of its own
    // files and reads only the others).
    writeFile(siteS, "Al.values:\t5\n0\t10\n1\t20\n");
    history().alleleHeaders().erase(siteS);
    processor().generation = 3;
    swap();
    EXPECT_EQ(readFile(siteS), "Al.values:\t5\t2\t3\n0\t10\t0\t0\n1\t20\t0\t0\n2\t0\t33.33\t66.67\n");
}

// An allele whose header shows fewer digits than it has (1234.567 shows as
// 1234.57, 0.001 away) keeps its one column at every later swap.
TEST_F(OutputWorldTest, AnAlleleShownWithFewerDigitsKeepsItsColumn) {
    declareSubstrates({"A"}, {1.0f}, {}, {});
    declarePopulation({gene(0, {1234.567f, 2.0f}, {1.0f, 1.0f}, GENE_N, "n")}, {}, {}, {}, {});
    buildLattice(1, 1, 1, [](uint64_t, uint64_t, uint64_t) { return std::vector<double>{100.0}; });
    recordSetUp();
    swap();
    for (int32_t generation = 2; generation <= 3; ++generation) {
        processor().generation = generation;
        recordAll();
        swap();
    }
    EXPECT_EQ(readFile(siteN), "Al.values:\t1234.57\t2\n0\t50\t50\n1\t50\t50\n2\t50\t50\n");
    EXPECT_EQ(readFile(globalN), "Al.values:\t1234.57\t2\n0\t0.5\t0.5\n1\t0.5\t0.5\n2\t0.5\t0.5\n");
}

TEST_F(GenotypeStatisticsTest, AnAlleleNewToTheRunWidensTheKeptHeaderWithoutReadingItBack) {
    buildOneSite();
    recordSetUp();
    swap();
    // The kept header is what counts: a header changed on disk is not read.
    writeFile(siteS, "Al.values:\t7\n0\t33.33\t66.67\n");
    // The genotype with S allele 3 now carries 4.
    site(0, 0, 0).registry().at(0).genotypes()[1].values[1][0] = 4.0f;
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordMonomorphs(0, 0, 0);
    processor().generation = 2;
    swap();
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\t4\n0\t33.33\t66.67\t0\n1\t33.33\t0\t66.67\n");
    EXPECT_EQ(readFile(siteN), "Al.values:\t1.23457\n0\t100\n1\t100\n");
}

// The values of a slot change within one period: kept, swapped between the
// genotypes, replaced. Every line shows each header allele's own
// concentration, however the table before it was ordered.
TEST_F(GenotypeStatisticsTest, EveryLineOfAPeriodFindsTheAllelesOfItsOwnTable) {
    buildOneSite();
    recordSetUp();
    swap();
    // The S alleles of the two genotypes (sizes 33.33 and 66.67), one
    // recorded generation each.
    const float alleles[][2] = {{2.0f, 3.0f}, {2.0f, 3.0f}, {3.0f, 2.0f}, {4.0f, 2.0f}, {3.0f, 4.0f}};
    for (const auto& pair : alleles) {
        site(0, 0, 0).registry().at(0).genotypes()[0].values[1][0] = pair[0];
        site(0, 0, 0).registry().at(0).genotypes()[1].values[1][0] = pair[1];
        history().recordSite(0, 0, 0, site(0, 0, 0));
        history().recordMonomorphs(0, 0, 0);
    }
    processor().generation = 6;
    swap();
    EXPECT_EQ(readFile(siteS),
              "Al.values:\t2\t3\t4\n0\t33.33\t66.67\t0\n1\t33.33\t66.67\t0\n2\t33.33\t66.67\t0\n"
              "3\t66.67\t33.33\t0\n4\t66.67\t0\t33.33\n5\t0\t33.33\t66.67\n");
    EXPECT_EQ(readFile(globalS),
              "Al.values:\t2\t3\t4\n0\t0.3333\t0.6667\t0\n1\t0.3333\t0.6667\t0\n2\t0.3333\t0.6667\t0\n"
              "3\t0.6667\t0.3333\t0\n4\t0.6667\t0\t0.3333\n5\t0\t0.3333\t0.6667\n");
}

TEST_F(GenotypeStatisticsTest, SiteConcentrationsAtARoundingTiePrintTheEvenDigit) {
    buildOneSite();
    recordSetUp();
    swap();
    // Exact binary ties: 1000.5 rounds to 1000, 9999.5 to 1e+04; their sum
    // 11000 is exact.
    site(0, 0, 0).registry().at(0).genotypes()[0].size = 1000.5;
    site(0, 0, 0).registry().at(0).genotypes()[1].size = 9999.5;
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordMonomorphs(0, 0, 0);
    processor().generation = 2;
    swap();
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\n0\t33.33\t66.67\n1\t1000\t1e+04\n");
    EXPECT_EQ(readFile(siteN), "Al.values:\t1.23457\n0\t100\n1\t1.1e+04\n");
}

TEST_F(GenotypeStatisticsTest, AFileWithoutHeaderGetsOneFromTheNewestTable) {
    buildOneSite();
    recordSetUp();
    fs::remove(siteS);
    fs::remove(globalS);
    history().alleleHeaders().clear();
    swap();
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\n0\t33.33\t66.67\n");
    EXPECT_EQ(readFile(globalS), "Al.values:\t2\t3\n0\t0.3333\t0.6667\n");
}

TEST_F(GenotypeStatisticsTest, ATemplateOfWholeLatticeSizeZeroWritesZeroShares) {
    buildOneSite(0.0);
    recordSetUp();
    swap();
    EXPECT_EQ(readFile(globalS), "Al.values:\t2\t3\n0\t0\t0\n");
    EXPECT_EQ(readFile(siteS), "Al.values:\t2\t3\n0\t0\t0\n");
}

TEST_F(GenotypeStatisticsTest, ATemplateLivingOnlyAwayFromTheFirstSiteGetsItsWholeLatticeFile) {
    declarePopulation({gene(1, {7.0f, 8.0f}, {1.0f, 3.0f}, GENE_N, "m")}, {}, {}, {}, {});
    buildLatticeOf(2, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        return x == 0 ? registryOf({0}, {100.0}) : registryOf({1}, {40.0});
    });
    recordSetUp();
    const std::string global = "statistics/global_monomorph_concentration/monomorphConcentrationPop2_m.txt";
    EXPECT_EQ(readFile(global), "Al.values:\t7\t8\n");
    // A second recorded generation in which the population doubles.
    site(1, 0, 0).registry().at(0).rescale(80.0);
    recordAll();
    processor().generation = 2;
    swap();
    EXPECT_EQ(readFile(global), "Al.values:\t7\t8\n0\t0.25\t0.75\n1\t0.25\t0.75\n");
    EXPECT_EQ(readFile("statistics/monomorph_concentration/2.1.1.monomorphConcentrationPop1_m.txt"),
              "Al.values:\t7\t8\n0\t10\t30\n1\t20\t60\n");
    EXPECT_EQ(readFile(globalS), "Al.values:\t2\t3\n0\t0.3333\t0.6667\n1\t0.3333\t0.6667\n");
}

TEST_F(GenotypeStatisticsTest, WholeLatticeTotalsOfManySitesAreTheSumsInLatticeOrderOnOneThreadAndOnTwo) {
    // Forty sites holding the two templates in either order, one of them or
    // none, with sizes of very different magnitudes (so that any other
    // order of the additions rounds differently). Three passes: two of one
    // round each and one of two rounds (the sites twice over). On one
    // thread the populations are added as the sites come; on two the
    // templates' tables are filled side by side. Both must hold, bit for
    // bit, what adding every genotype to its template's table one by one in
    // lattice order holds.
    declarePopulation({gene(1, {7.0f, 8.0f}, {1.0f, 3.0f}, GENE_N, "m")}, {}, {}, {}, {});
    const uint64_t nx = 5, ny = 4, nz = 2;
    const auto sizeAt = [](uint64_t x, uint64_t y, uint64_t z, int pass) {
        const uint64_t site = (x * 4 + y) * 2 + z;
        return (site % 3 == 0 ? 1e16 : 1.0 + 0.1 * static_cast<double>(site)) * (1.0 + 0.25 * pass);
    };
    const auto templatesAt = [](uint64_t x, uint64_t y, uint64_t z) -> std::vector<size_t> {
        switch ((x * 4 + y) * 2 + z) {
            case 7: return {};
            case 11: return {1};
            case 12: return {0};
            default: return (x + y + z) % 2 == 0 ? std::vector<size_t>{0, 1} : std::vector<size_t>{1, 0};
        }
    };
    for (int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        Threads::set(threads);
        buildLatticeOf(nx, ny, nz, [&](uint64_t x, uint64_t y, uint64_t z) {
            const std::vector<size_t> indices = templatesAt(x, y, z);
            return registryOf(indices, std::vector<double>(indices.size(), sizeAt(x, y, z, 0)));
        });
        // The reference: per template and round, a table built genotype by
        // genotype (slot 0 the first N value, slot 1 the first S value).
        std::vector<std::vector<AlleleTable>> expected(2);
        std::vector<History3D::RecordedSite> sites;
        for (uint64_t x = 0; x < nx; ++x)
            for (uint64_t y = 0; y < ny; ++y)
                for (uint64_t z = 0; z < nz; ++z) sites.push_back({x, y, z, &site(x, y, z).registry()});
        for (int pass = 0; pass < 3; ++pass) {
            for (const History3D::RecordedSite& at : sites) {
                PopulationRegistry& registry = site(at.x, at.y, at.z).registry();
                for (size_t p = 0; p < registry.size(); ++p) registry.at(p).rescale(sizeAt(at.x, at.y, at.z, pass));
                history().recordSiteAlleles(at.x, at.y, at.z, registry);
            }
            std::vector<History3D::RecordedSite> passSites = sites;
            const int rounds = pass == 2 ? 2 : 1;
            if (rounds == 2) passSites.insert(passSites.end(), sites.begin(), sites.end());
            for (int round = 0; round < rounds; ++round) {
                for (std::vector<AlleleTable>& tables : expected) tables.emplace_back();
                for (const History3D::RecordedSite& at : sites) {
                    const PopulationRegistry& registry = *at.populations;
                    for (size_t p = 0; p < registry.size(); ++p) {
                        const size_t t = registry.at(p).code() == templates().at(0).code() ? 0 : 1;
                        for (const Genotype& genotype : registry.at(p).genotypes()) {
                            expected[t].back().add(0, genotype.values[0][0], genotype.size);
                            if (t == 0) expected[t].back().add(1, genotype.values[1][0], genotype.size);
                        }
                    }
                }
            }
            history().addToAlleleTotals(passSites);
        }
        const std::vector<History3D::AlleleSeries>& totals = history().monomorphTotals();
        ASSERT_EQ(totals.size(), 2u);
        for (size_t t = 0; t < 2; ++t) {
            ASSERT_EQ(totals[t].size(), expected[t].size()) << "template " << t;
            for (size_t k = 0; k < expected[t].size(); ++k) {
                const AlleleTableView table = totals[t][k];
                const AlleleTableView want = expected[t][k].view();
                ASSERT_EQ(table.slotCount(), want.slotCount());
                for (size_t s = 0; s < want.slotCount(); ++s) {
                    ASSERT_EQ(table.slot(s).size(), want.slot(s).size()) << "template " << t << ", table " << k;
                    for (size_t q = 0; q < want.slot(s).size(); ++q) {
                        EXPECT_EQ(table.slot(s)[q].value, want.slot(s)[q].value);
                        EXPECT_EQ(table.slot(s)[q].concentration, want.slot(s)[q].concentration)
                            << "template " << t << ", table " << k << ", slot " << s << ", pair " << q;
                    }
                }
            }
        }
    }
    Threads::set(0);
}

TEST_F(GenotypeStatisticsTest, WholeLatticeTablesSumTheSitesOfEachGeneration) {
    buildLattice(2, 1, 1, [](uint64_t x, uint64_t, uint64_t) { return std::vector<double>{x == 0 ? 30.0 : 60.0}; });
    recordSetUp();
    recordAll();
    ASSERT_EQ(history().monomorphTotals().size(), 1u);
    const History3D::AlleleSeries& totals = history().monomorphTotals()[0];
    ASSERT_EQ(totals.size(), 2u);
    for (const AlleleTableView table : totals) {
        ASSERT_EQ(table.slotCount(), 2u);
        ASSERT_EQ(table.slot(1).size(), 2u);
        EXPECT_NEAR(table.slot(1)[0].concentration, 30.0, 1e-4);
        EXPECT_NEAR(table.slot(1)[1].concentration, 60.0, 1e-4);
        EXPECT_NEAR(table.slot(0)[0].concentration, 90.0, 1e-4);
    }
    EXPECT_EQ(history().monomorphRecords(1, 0, 0)[0].size(), 2u);
}

TEST_F(GenotypeStatisticsTest, APassAddsEverySitesPopulationsToTheirOwnTemplatesWhereverTheyStand) {
    // The second template ("m": alleles 7 and 8 at shares 1/4 and 3/4) stands
    // second at the first site, first at the second one, and alone at the
    // third: a population's template is never taken from the population
    // that stood at its position before.
    declarePopulation({gene(1, {7.0f, 8.0f}, {1.0f, 3.0f}, GENE_N, "m")}, {}, {}, {}, {});
    buildLatticeOf(3, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        if (x == 0) return registryOf({0, 1}, {30.0, 40.0});
        if (x == 1) return registryOf({1, 0}, {80.0, 60.0});
        return registryOf({1}, {200.0});
    });
    // One pass as the apply pass records it: every site's tables, then the
    // whole-lattice totals of the sites in lattice order.
    std::vector<History3D::RecordedSite> sites;
    for (uint64_t x = 0; x < 3; ++x) {
        history().recordSiteAlleles(x, 0, 0, site(x, 0, 0).registry());
        sites.push_back({x, 0, 0, &site(x, 0, 0).registry()});
    }
    history().addToAlleleTotals(sites);
    ASSERT_EQ(history().monomorphTotals().size(), 2u);
    ASSERT_EQ(history().monomorphTotals()[0].size(), 1u);
    ASSERT_EQ(history().monomorphTotals()[1].size(), 1u);
    // "n" 1.234567 carried by 30 + 60; "s" 2 and 3 by a third and two thirds.
    const AlleleTableView first = history().monomorphTotals()[0].back();
    ASSERT_EQ(first.slotCount(), 2u);
    ASSERT_EQ(first.slot(0).size(), 1u);
    EXPECT_NEAR(first.slot(0)[0].concentration, 90.0, 1e-9);
    ASSERT_EQ(first.slot(1).size(), 2u);
    EXPECT_EQ(first.slot(1)[0].value, 2.0f);
    EXPECT_NEAR(first.slot(1)[0].concentration, 30.0, 1e-9);
    EXPECT_NEAR(first.slot(1)[1].concentration, 60.0, 1e-9);
    // "m": 7 carried by a quarter of 40 + 80 + 200, 8 by three quarters.
    const AlleleTableView second = history().monomorphTotals()[1].back();
    ASSERT_EQ(second.slotCount(), 1u);
    ASSERT_EQ(second.slot(0).size(), 2u);
    EXPECT_EQ(second.slot(0)[0].value, 7.0f);
    EXPECT_NEAR(second.slot(0)[0].concentration, 80.0, 1e-9);
    EXPECT_EQ(second.slot(0)[1].value, 8.0f);
    EXPECT_NEAR(second.slot(0)[1].concentration, 240.0, 1e-9);
}

}  // namespace

// The snapshot files of a swap show the genotypes as they were at the swap,
// although the writer thread writes them while the population changes.
TEST_F(GenotypeStatisticsTest, ABackgroundSwapWritesTheSnapshotTakenAtTheSwap) {
    buildOneSite();
    recordSetUp();
    processor().generation = 10;
    std::ostringstream expected;
    MonomorphWriter::writeSnapshot(expected, site(0, 0, 0).registry().at(0), 10);
    {
        CaptureStream out(std::cout);
        history().swapToDiskInBackground();
    }
    site(0, 0, 0).registry().at(0).rescale(40.0);
    history().finishWriting();
    EXPECT_EQ(readFile("statistics/monomorph_population/1.1.1.monomorphPop1_on_000009_generation.txt"),
              expected.str());
    std::ostringstream changed;
    MonomorphWriter::writeSnapshot(changed, site(0, 0, 0).registry().at(0), 10);
    EXPECT_NE(changed.str(), expected.str());
}

TEST_F(GenotypeStatisticsTest, ACaptureSharesEqualSlotNamesAndKeepsEachSitesPopulationsAndGenotypes) {
    // Site 0 and 1 hold the template, site 2 nothing, site 3 a copy whose
    // S gene has another name.
    buildLatticeOf(4, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        return x == 2 ? registryOf({}, {}) : registryOf({0}, {100.0 + static_cast<double>(x)});
    });
    site(3, 0, 0).registry().at(0).genome().genes(GENE_S)[0].setName("t");
    StatisticsContext context = StatisticsContext::fromProcessor();
    context.capture(4, 1, 1, true);

    using Names = StatisticsContext::SlotNames;
    const Names template0{{0, "n"}, {1, "s"}};
    const Names renamed{{0, "n"}, {1, "t"}};
    ASSERT_EQ(context.populationsAt(0).size(), 1u);
    ASSERT_EQ(context.populationsAt(1).size(), 1u);
    EXPECT_TRUE(context.populationsAt(2).empty());
    ASSERT_EQ(context.populationsAt(3).size(), 1u);
    EXPECT_TRUE(context.populationsAt(4).empty());
    EXPECT_EQ(context.populationsAt(0)[0].slots(), template0);
    EXPECT_EQ(context.populationsAt(0)[0].slotNames, context.populationsAt(1)[0].slotNames);
    EXPECT_EQ(context.populationsAt(3)[0].slots(), renamed);
    EXPECT_EQ(context.populationsAt(0)[0].code, context.populationsAt(3)[0].code);

    // The snapshots: per site its population, two genotypes each (sizes a
    // third and two thirds of the site's size), values (1.234567, 2|3).
    const GenotypeSnapshots& snapshots = *context.genotypes();
    ASSERT_EQ(snapshots.siteCount(), 4u);
    for (size_t s : {0u, 1u, 3u}) {
        const auto populations = snapshots.populationsOf(s);
        ASSERT_EQ(populations.size(), 1u);
        const double size = 100.0 + static_cast<double>(s);
        EXPECT_EQ(populations[0].size, size);
        const auto rows = snapshots.rowsOf(populations[0]);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_DOUBLE_EQ(rows[0].size, size / 3.0);
        EXPECT_DOUBLE_EQ(rows[1].size, size * 2.0 / 3.0);
        EXPECT_EQ(listOf(snapshots.valuesOf(rows[1], 0)), std::vector<float>{1.234567f});
        EXPECT_EQ(listOf(snapshots.valuesOf(rows[1], 1)), std::vector<float>{3.0f});
        EXPECT_TRUE(snapshots.valuesOf(rows[1], 2).empty());
    }
    EXPECT_TRUE(snapshots.populationsOf(2).empty());
    // The three sites' genotypes show the same two value lists: kept once,
    // and so is the list of the two rows' shapes.
    EXPECT_EQ(snapshots.shapeCount(), 2u);
    EXPECT_EQ(snapshots.rowShapesKept(), 2u);
    EXPECT_EQ(snapshots.rowsOf(snapshots.populationsOf(0)[0])[1].shape,
              snapshots.rowsOf(snapshots.populationsOf(3)[0])[1].shape);
}

// A population shares the row shapes of the last one at its position only
// when it shows all of them, row for row: one with fewer rows, whose first
// row shows the same, keeps its own list, and so does the next one after it.
TEST_F(GenotypeStatisticsTest, RowShapesAreSharedOnlyWhenEveryRowMatches) {
    buildLatticeOf(3, 1, 1, [this](uint64_t x, uint64_t, uint64_t) { return registryOf({0}, {100.0 + static_cast<double>(x)}); });
    std::vector<Genotype>& shortened = site(1, 0, 0).registry().at(0).genotypes();
    shortened.pop_back();
    shortened[0].size = 7.0;
    StatisticsContext context = StatisticsContext::fromProcessor();
    context.capture(3, 1, 1, true);
    const GenotypeSnapshots& snapshots = *context.genotypes();

    const auto first = snapshots.rowsOf(snapshots.populationsOf(0)[0]);
    const auto one = snapshots.rowsOf(snapshots.populationsOf(1)[0]);
    const auto last = snapshots.rowsOf(snapshots.populationsOf(2)[0]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(one[0].shape, first[0].shape);
    EXPECT_EQ(one[0].size, 7.0);
    for (size_t r = 0; r < 2; ++r) {
        EXPECT_EQ(last[r].shape, first[r].shape) << r;
        EXPECT_DOUBLE_EQ(last[r].size, 102.0 * static_cast<double>(r + 1) / 3.0) << r;
    }
    // Read in order, as the writers do.
    std::vector<double> sizes;
    for (const GenotypeSnapshots::Row& row : last) sizes.push_back(row.size);
    EXPECT_EQ(sizes, (std::vector<double>{last[0].size, last[1].size}));
    EXPECT_EQ(snapshots.shapeCount(), 2u);
    EXPECT_EQ(snapshots.rowShapesKept(), 2u + 1u + 2u);
}

TEST_F(GenotypeStatisticsTest, ACaptureKeepsEveryGenotypesOwnValuesWhereTheyDiffer) {
    // Three sites of the template; at site 1 the second genotype carries
    // another N value, and at site 2 one that differs from 1.234567 only in
    // its last bit (it prints the same, but is another float); -0 and 0 are
    // told apart by their bits too.
    buildLatticeOf(3, 1, 1, [this](uint64_t x, uint64_t, uint64_t) { return registryOf({0}, {100.0 + static_cast<double>(x)}); });
    site(1, 0, 0).registry().at(0).genotypes()[1].values[0] = {5.5f};
    const float nearly = std::nextafter(1.234567f, 2.0f);
    site(2, 0, 0).registry().at(0).genotypes()[1].values[0] = {nearly};
    site(2, 0, 0).registry().at(0).genotypes()[0].values[1] = {-0.0f};
    site(0, 0, 0).registry().at(0).genotypes()[0].values[1] = {0.0f};
    StatisticsContext context = StatisticsContext::fromProcessor();
    context.capture(3, 1, 1, true);
    const GenotypeSnapshots& snapshots = *context.genotypes();

    struct Case {
        size_t site;
        size_t row;
        float n;
        float s;
    };
    const Case cases[] = {{0, 0, 1.234567f, 0.0f}, {0, 1, 1.234567f, 3.0f}, {1, 0, 1.234567f, 2.0f},
                          {1, 1, 5.5f, 3.0f},      {2, 0, 1.234567f, -0.0f}, {2, 1, nearly, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "site " << c.site << " row " << c.row);
        const auto rows = snapshots.rowsOf(snapshots.populationsOf(c.site)[0]);
        ASSERT_EQ(rows.size(), 2u);
        const auto n = snapshots.valuesOf(rows[c.row], 0);
        const auto s = snapshots.valuesOf(rows[c.row], 1);
        ASSERT_EQ(n.size(), 1u);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(std::bit_cast<uint32_t>(n[0]), std::bit_cast<uint32_t>(c.n));
        EXPECT_EQ(std::bit_cast<uint32_t>(s[0]), std::bit_cast<uint32_t>(c.s));
        EXPECT_TRUE(snapshots.valuesOf(rows[c.row], 2).empty());
    }
    // Six distinct shapes: (1.234567, 0), (1.234567, 3), (1.234567, 2),
    // (5.5, 3), (1.234567, -0), (nearly, 3); every site's rows show their
    // own pair of them.
    EXPECT_EQ(snapshots.shapeCount(), 6u);
    EXPECT_EQ(snapshots.rowShapesKept(), 6u);
}
