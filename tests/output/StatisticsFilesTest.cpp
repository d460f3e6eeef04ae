/*
 * Checks the text tables that a history swap writes: the whole-lattice popSize.txt and
 * dump.substr.txt, the per-site tables under statistics/, and one biography file per substrate and
 * template, with one column per site. Each test builds a small lattice, records snapshots through
 * recordSetUp, recordAll or recordSite, sets processor().generation and calls swap, then compares
 * file contents. Every line ends with a tab. Data lines are labelled with generations counting up
 * to the one before processor().generation, one label per entry buffered at site (0, 0, 0).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OutputWorld.h"
#include "output/BiographyWriter.h"

namespace fs = std::filesystem;

namespace {

// Header of a biography file after its subject's name: one column per site, named by 1-based
// coordinates, each followed by a tab.
const char* const columns = "\t(1, 1, 1)\t(2, 1, 1)\t\n";

// A 2 x 1 x 1 lattice of volume 1 (0.5 per site) with the nonspecific
// substrate A at 2 and the specific substrate B at 0.5, and two templates: the
// first named "first", the second unnamed.
class StatisticsFilesTest : public OutputWorldTest {
protected:
    void SetUp() override {
        OutputWorldTest::SetUp();
        declareSubstrates({"A"}, {2.0f}, {"B"}, {0.5f});
        declarePopulation({gene(0, {1.0f}, {1.0f}, GENE_N, "n0")}, {}, {}, {}, {});
        declarePopulation({gene(1, {1.0f}, {1.0f}, GENE_N, "n1")}, {}, {}, {}, {});
        // Only the first template gets a name, so the second one's biography and header appear as
        // "Pop2", from its kind and 1-based number.
        processor().populationNames = {"first"};
    }

    // Site (0, 0, 0) holds 100 of the first template and 0 of the second;
    // site (1, 0, 0) holds 300 and 50.
    void buildTwoSites() {
        buildLattice(2, 1, 1, [](uint64_t x, uint64_t, uint64_t) {
            return x == 0 ? std::vector<double>{100.0, 0.0} : std::vector<double>{300.0, 50.0};
        });
    }
};

TEST_F(StatisticsFilesTest, FirstSwapWritesTheSetUpStateLabelledWithThePreviousGeneration) {
    History3D::resetStatisticsFiles();
    buildTwoSites();
    recordSetUp();
    // Before any swap the per-site tables are empty and the biography holds only its header line.
    EXPECT_EQ(readFile("statistics/1.1.1_popSize.txt"), "");
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), "");
    EXPECT_EQ(readFile("statistics/biography/A.txt"), std::string("A") + columns);

    swap();
    // Whole-lattice sizes sum the sites per template: 100 + 300 = 400 and 0 + 50 = 50.
    EXPECT_EQ(readFile("popSize.txt"), "400\t50\t\n");
    EXPECT_EQ(readFile("statistics/1.1.1_popSize.txt"), "100\t0\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t50\t\n");
    // The mean over the sites: (0.5 * 2 + 0.5 * 2) / 1.
    EXPECT_EQ(readFile("dump.substr.txt"), "NS\t2\tSS\t0.5\t\n");
    EXPECT_EQ(readFile("statistics/1.1.1_dump.substr.txt"), "NS\t2\tSS\t0.5\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), "NS\t2\tSS\t0.5\t\n");
    // The first data line is labelled 0 and holds A at site (1, 1, 1), then at (2, 1, 1).
    EXPECT_EQ(readFile("statistics/biography/A.txt"), std::string("A") + columns + "0\t2\t2\t\n");
    EXPECT_EQ(readFile("statistics/biography/B.txt"), std::string("B") + columns + "0\t0.5\t0.5\t\n");
    EXPECT_EQ(readFile("statistics/biography/first.txt"), std::string("first") + columns + "0\t100\t300\t\n");
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), std::string("Pop2") + columns + "0\t0\t50\t\n");
}

TEST_F(StatisticsFilesTest, AnEmptySwapOpensTheTablesAndAppendsNothing) {
    buildTwoSites();
    recordSetUp();
    swap();
    const std::vector<std::string> kept = {"popSize.txt", "dump.substr.txt", "statistics/1.1.1_dump.substr.txt",
                                           "statistics/biography/A.txt", "statistics/biography/first.txt"};
    std::vector<std::string> before;
    for (const std::string& path : kept) before.push_back(readFile(path));
    // Deleting this table shows that the empty swap below creates it again, even with nothing to
    // append.
    fs::remove("statistics/2.1.1_popSize.txt");

    // The swap's returned text is its progress message alone.
    EXPECT_EQ(swap(), "Iter #0 swapping history to disk\n");
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(readFile(kept[i]), before[i]) << kept[i];
    EXPECT_TRUE(fs::exists("statistics/2.1.1_popSize.txt"));
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "");
}

TEST_F(StatisticsFilesTest, BufferedGenerationsAreLabelledUpToThePreviousGeneration) {
    buildTwoSites();
    recordSetUp();
    swap();
    for (int32_t generation = 1; generation <= 3; ++generation) {
        processor().generation = generation;
        // Site (0, 0, 0) gets A equal to the generation, so its biography column reads 1, 2, 3
        // after the set-up 2.
        site(0, 0, 0).nsConcentrations()[0] = static_cast<float>(generation);
        site(1, 0, 0).registry().at(1).setSize(50.0 + generation);
        recordAll();
    }
    processor().generation = 4;
    swap();
    EXPECT_EQ(readFile("statistics/biography/A.txt"),
              std::string("A") + columns + "0\t2\t2\t\n1\t1\t2\t\n2\t2\t2\t\n3\t3\t2\t\n");
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"),
              std::string("Pop2") + columns + "0\t0\t50\t\n1\t0\t51\t\n2\t0\t52\t\n3\t0\t53\t\n");
    // The second template only changes at site (1, 0, 0), so the whole-lattice total is 50 +
    // generation.
    EXPECT_EQ(readFile("popSize.txt"), "400\t50\t\n400\t51\t\n400\t52\t\n400\t53\t\n");
    // (0.5 * 1 + 0.5 * 2) / 1 = 1.5, then 2, then 2.5.
    EXPECT_EQ(readFile("dump.substr.txt"),
              "NS\t2\tSS\t0.5\t\nNS\t1.5\tSS\t0.5\t\nNS\t2\tSS\t0.5\t\nNS\t2.5\tSS\t0.5\t\n");
    // The per-site table of (0, 0, 0) shows that site's own A, not the mean.
    EXPECT_EQ(readFile("statistics/1.1.1_dump.substr.txt"),
              "NS\t2\tSS\t0.5\t\nNS\t1\tSS\t0.5\t\nNS\t2\tSS\t0.5\t\nNS\t3\tSS\t0.5\t\n");
}

TEST_F(StatisticsFilesTest, BiographiesAreNamedByPopNameOrByKindAndNumber) {
    // A phage template after the two populations (its growth strategy is of
    // no interest here).
    CaptureStream err;
    // A third template of the phage kind; its biography is named "Phage3". The captured stream
    // keeps any messages from the call out of the test output.
    templates().addPhagePopulation({gene(0, {1.0f}, {1.0f}, GENE_V, "v")}, 500.0);
    ASSERT_EQ(templates().size(), 3u);
    buildLattice(2, 1, 1, [](uint64_t, uint64_t, uint64_t) { return std::vector<double>{10.0, 20.0, 30.0}; });
    // Headers are written without recording anything, so each file holds only its header line.
    history().writeBiographyHeaders();
    EXPECT_EQ(readFile("statistics/biography/A.txt"), "A\t(1, 1, 1)\t(2, 1, 1)\t\n");
    EXPECT_EQ(readFile("statistics/biography/B.txt"), "B\t(1, 1, 1)\t(2, 1, 1)\t\n");
    EXPECT_EQ(readFile("statistics/biography/first.txt"), std::string("first") + columns);
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), std::string("Pop2") + columns);
    EXPECT_EQ(readFile("statistics/biography/Phage3.txt"), std::string("Phage3") + columns);

    // A repeated call writes the same headers again.
    writeFile("statistics/biography/A.txt", "old");
    // Calling again replaces the file's content with the header rather than appending to it.
    history().writeBiographyHeaders();
    EXPECT_EQ(readFile("statistics/biography/A.txt"), "A\t(1, 1, 1)\t(2, 1, 1)\t\n");
}

TEST_F(StatisticsFilesTest, AnAbsentPopulationWritesZero) {
    buildLatticeOf(2, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        // Site (0, 0, 0) holds only the second template and site (1, 0, 0) only the first, so each
        // one's missing template is written as 0.
        return x == 0 ? registryOf({1}, {50.0}) : registryOf({0}, {300.0});
    });
    recordSetUp();
    swap();
    EXPECT_EQ(readFile("statistics/biography/first.txt"), std::string("first") + columns + "0\t0\t300\t\n");
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), std::string("Pop2") + columns + "0\t50\t0\t\n");
    EXPECT_EQ(readFile("statistics/1.1.1_popSize.txt"), "0\t50\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t0\t\n");
    EXPECT_EQ(readFile("popSize.txt"), "300\t50\t\n");
}

TEST_F(StatisticsFilesTest, SitesWithFewerEntriesThanTheFirstSiteCountAsZero) {
    buildTwoSites();
    processor().generation = 3;
    // Site (1, 0, 0) lies outside the stepped box: it has the set-up entry only.
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordSite(1, 0, 0, site(1, 0, 0));
    history().recordSite(0, 0, 0, site(0, 0, 0));
    CaptureStream err;
    swap();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(readFile("statistics/biography/A.txt"), "1\t2\t2\t\n2\t2\t0\t\n");
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), "1\t0\t50\t\n2\t0\t0\t\n");
    EXPECT_EQ(readFile("popSize.txt"), "400\t50\t\n100\t0\t\n");
    EXPECT_EQ(readFile("dump.substr.txt"), "NS\t2\tSS\t0.5\t\nNS\t1\tSS\t0.25\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t50\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), "NS\t2\tSS\t0.5\t\n");
}

// The biographies are gathered a few generations at a time, for all of their
// files at once (four subjects of three sites: 12 values a generation):
// however the generations are cut into stretches (one each, two and a partial
// last one, three and two, all at once), every line holds its own
// generation's values in site order.
TEST_F(StatisticsFilesTest, BiographiesGatheredInStretchesKeepEveryGenerationsValuesInSiteOrder) {
    // Three sites; the third holds the first template only.
    buildLatticeOf(3, 1, 1, [this](uint64_t x, uint64_t, uint64_t) {
        // The third site lacks the second template, so its column in Pop2.txt is 0 in every line.
        return x < 2 ? registryOf({0, 1}, {1.0, 1.0}) : registryOf({0}, {1.0});
    });
    constexpr int generations = 5;
    // Generation g, site x: A = 1 + g + x / 2, the first template 100 (g + 1) + x,
    // the second 7 (g + 1).
    std::string a, first, second;
    for (int g = 0; g < generations; ++g) {
        const std::string label = std::to_string(g) + "\t";
        a += label;
        first += label;
        second += label;
        for (int x = 0; x < 3; ++x) {
            // For example g = 1, x = 1 gives 2.5, printed as "2.5", and x = 2 gives 3, printed as
            // "3".
            const double value = 1 + g + 0.5 * x;
            a += (value == static_cast<int>(value) ? std::to_string(static_cast<int>(value))
                                                   : std::to_string(static_cast<int>(value)) + ".5") +
                 "\t";
            first += std::to_string(100 * (g + 1) + x) + "\t";
            second += (x < 2 ? std::to_string(7 * (g + 1)) : std::string("0")) + "\t";
        }
        a += "\n";
        first += "\n";
        second += "\n";
    }
    // Each limit is passed to limitGathering. The three files must read the same whatever limit is
    // used.
    for (size_t limit : {size_t{0}, size_t{3}, size_t{6}, size_t{9}, size_t{24}, size_t{36}}) {
        SCOPED_TRACE("gathering " + std::to_string(limit));
        BiographyWriter::limitGathering(limit);
        // Files are removed so each pass is compared on its own output. The expected text holds
        // data lines only, as no header is written in this test.
        for (const char* name : {"A", "B", "first", "Pop2"}) fs::remove(std::string("statistics/biography/") + name + ".txt");
        for (int g = 0; g < generations; ++g)
            for (uint64_t x = 0; x < 3; ++x) {
                Environment& environment = site(x, 0, 0);
                environment.nsConcentrations()[0] = static_cast<float>(1 + g + 0.5 * static_cast<double>(x));
                environment.registry().at(0).setSize(100.0 * (g + 1) + static_cast<double>(x));
                if (x < 2) environment.registry().at(1).setSize(7.0 * (g + 1));
                // Entries are recorded generation by generation, site by site in x order.
                history().recordSite(x, 0, 0, environment);
            }
        // With generation 5, the five buffered entries are labelled 0 to 4.
        processor().generation = generations;
        swap();
        EXPECT_EQ(readFile("statistics/biography/A.txt"), a);
        EXPECT_EQ(readFile("statistics/biography/first.txt"), first);
        EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), second);
    }
    // The limit is set back to 0 so the setting does not carry into other tests.
    BiographyWriter::limitGathering(0);
}

TEST_F(StatisticsFilesTest, SitesWithMoreEntriesThanTheFirstSiteKeepTheWholeLatticeTablesAtItsCount) {
    buildTwoSites();
    processor().generation = 2;
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordSite(1, 0, 0, site(1, 0, 0));
    // Site (1, 0, 0) gets two entries while site (0, 0, 0) gets one.
    history().recordSite(1, 0, 0, site(1, 0, 0));
    swap();
    // Whole-lattice tables and biographies get one line, matching site (0, 0, 0), labelled 1. The
    // per-site table of (1, 0, 0) keeps both entries.
    EXPECT_EQ(readFile("popSize.txt"), "400\t50\t\n");
    EXPECT_EQ(readFile("dump.substr.txt"), "NS\t2\tSS\t0.5\t\n");
    EXPECT_EQ(readFile("statistics/biography/first.txt"), "1\t100\t300\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t50\t\n300\t50\t\n");
}

TEST_F(StatisticsFilesTest, BufferedPositionsBeyondTheCurrentRegistryAreLeftOut) {
    buildTwoSites();
    recordSetUp();
    // The site is rebuilt with only the first template's population: the
    // buffered entry still holds two sizes.
    replaceSite(1, 0, 0, registryOf({0}, {300.0}));
    CaptureStream err;
    swap();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t0\t\n");
    EXPECT_EQ(readFile("popSize.txt"), "400\t0\t\n");
    EXPECT_EQ(readFile("statistics/biography/Pop2.txt"), std::string("Pop2") + columns + "0\t0\t0\t\n");
    EXPECT_EQ(readFile("statistics/biography/first.txt"), std::string("first") + columns + "0\t100\t300\t\n");
}

}  // namespace
