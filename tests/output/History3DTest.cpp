#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

#include "OutputWorld.h"
#include "output/BlockPool.h"
#include "output/GlobalSpectraStats.h"
#include "output/HistoryView.h"
#include "output/OutputFiles.h"
#include "output/SiteFilesWriter.h"
#include "output/SpectraFilesWriter.h"
#include "output/StatisticsContext.h"
#include "base/Threads.h"

namespace fs = std::filesystem;

namespace {

// The values of a recorded list, as a vector.
template <typename T>
std::vector<std::remove_const_t<T>> listOf(std::span<T> values) {
    return {values.begin(), values.end()};
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

class History3DTest : public OutputWorldTest {
protected:
    // Two NS substrates, one SS substrate, one template with one gene of each
    // recorded type and an immunity gene, on a 2 x 1 x 1 lattice.
    void buildSmallWorld() {
        declareSubstrates({"A", "B"}, {1.0f, 2.0f}, {"C"}, {0.5f});
        declarePopulation({gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "nGene")}, {gene(0, {3.0f}, {1.0f}, GENE_S, "sGene")},
                          {gene(0, {4.0f}, {1.0f}, GENE_P, "pGene")}, {gene(0, {5.0f}, {1.0f}, GENE_I, "iGene")},
                          {gene(0, {6.0f}, {1.0f}, GENE_CH, "chGene")});
        buildLattice(2, 1, 1, [](uint64_t x, uint64_t, uint64_t) { return std::vector<double>{x == 0 ? 100.0 : 300.0}; });
    }

    // A period of three generations of the small world as handed to the
    // writers: each site's record (population size 5 every generation) and
    // one spectrum record of the N gene, made with one snapshot and given
    // `moreSnapshots` more.
    struct SmallPeriod {
        std::vector<SiteRecord> siteRecords = std::vector<SiteRecord>(2);
        std::vector<std::vector<AlleleSeries>> monomorphRecords = std::vector<std::vector<AlleleSeries>>(2);
        std::vector<AlleleSeries> monomorphTotals;
        std::vector<HistoryView::SiteSpectra> spectraRecords = std::vector<HistoryView::SiteSpectra>(2);
        std::vector<SpectrumRecord> globalSpectraRecords;
        std::vector<std::string> events;
        HistoryView::HeaderMemory headers;

        HistoryView::Buffers buffers(bool releaseSpectra, bool releaseSiteRecords,
                                     std::atomic<uint8_t>* siteReadersLeft = nullptr) {
            return {&siteRecords, &monomorphRecords, &monomorphTotals, &spectraRecords, &globalSpectraRecords,
                    &events, &headers, releaseSpectra, releaseSiteRecords, siteReadersLeft};
        }
    };
    void fillSmallPeriod(SmallPeriod& period, int moreSnapshots) {
        for (uint64_t x = 0; x < 2; ++x) {
            for (int t = 0; t < 3; ++t)
                period.siteRecords[x].append(1, site(x, 0, 0).nsConcentrations(), site(x, 0, 0).ssConcentrations())[0] =
                    5.0;
            HistoryView::SiteSpectra& spectra = period.spectraRecords[x];
            spectra.records.emplace_back(0, 0, GENE_N, 0, gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "nGene"));
            for (int t = 0; t < moreSnapshots; ++t)
                spectra.records[0].addSnapshot(gene(0, {1.0f, 2.0f}, {0.5f, 0.5f}, GENE_N, "nGene"));
            spectra.live = 1;
        }
    }
};

TEST_F(History3DTest, ConstructionCreatesTheStatisticsDirectories) {
    History3D history(1, 1, 1);
    EXPECT_TRUE(fs::is_directory("statistics/spectra"));
    EXPECT_TRUE(fs::is_directory("statistics/biography"));
    EXPECT_TRUE(fs::is_directory("statistics/global_spectra"));
    EXPECT_EQ(history.siteCount(), 1u);
    EXPECT_EQ(history.bufferedGenerations(), 0u);
}

// Failures of directories and files are reported once each and the run goes
// on, also when a swap writes the spectrum files on a second thread.
class History3DFailureTest : public History3DTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        History3DTest::SetUp();
        Threads::set(GetParam());
    }
    void TearDown() override {
        Threads::set(0);
        History3DTest::TearDown();
    }
};

TEST_P(History3DFailureTest, DirectoriesAndFilesThatCannotBeMadeAreReportedOnceAndTheRunGoesOn) {
    // A plain file named "statistics" makes every directory and site file under it impossible.
    writeFile("statistics", "in the way");
    declareSubstrates({"A"}, {1.0f}, {}, {});
    declarePopulation({gene(0, {1.0f}, {1.0f}, GENE_N, "g")}, {}, {}, {}, {});
    CaptureStream err;
    buildLattice(1, 1, 1, [](uint64_t, uint64_t, uint64_t) { return std::vector<double>{50.0}; });
    const std::vector<std::string> directoryLines = linesOf(err.text());
    ASSERT_EQ(directoryLines.size(), 3u) << err.text();
    EXPECT_EQ(directoryLines[0].rfind("Cannot create directory statistics/spectra", 0), 0u);
    EXPECT_EQ(directoryLines[1].rfind("Cannot create directory statistics/biography", 0), 0u);
    EXPECT_EQ(directoryLines[2].rfind("Cannot create directory statistics/global_spectra", 0), 0u);

    err.clear();
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordSiteAlleles(0, 0, 0, site(0, 0, 0).registry());
    swap();
    // The whole-lattice table is still written; each site file is named once.
    EXPECT_EQ(readFile("popSize.txt"), "50\t\n");
    const std::string firstSwap = err.text();
    EXPECT_NE(firstSwap.find("Cannot open file statistics/1.1.1_popSize.txt"), std::string::npos) << firstSwap;
    EXPECT_NE(firstSwap.find("Cannot open file statistics/1.1.1_dump.substr.txt"), std::string::npos) << firstSwap;
    EXPECT_NE(firstSwap.find("Cannot open file statistics/biography/A.txt"), std::string::npos) << firstSwap;
    EXPECT_NE(firstSwap.find("Cannot create directory statistics/monomorph_concentration"), std::string::npos) << firstSwap;
    for (const std::string& line : linesOf(firstSwap)) {
        EXPECT_EQ(firstSwap.find(line), firstSwap.rfind(line)) << "reported twice: " << line;
    }
    err.clear();
    history().recordSite(0, 0, 0, site(0, 0, 0));
    swap();
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(readFile("popSize.txt"), "50\t\n50\t\n");
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, History3DFailureTest, ::testing::Values(1, 2));

TEST_F(History3DTest, LoggedEventsGoToTheErrorStreamAndToEventsFileAtTheNextSwap) {
    buildSmallWorld();
    CaptureStream err;
    history().logEvent("Cell: (1,1,1); something happened", 12);
    EXPECT_EQ(err.text(), "Iter 12:\tCell: (1,1,1); something happened\n");
    ASSERT_EQ(history().events().size(), 1u);
    EXPECT_EQ(history().events()[0], "Iter 12:\tCell: (1,1,1); something happened");
    EXPECT_FALSE(fs::exists("events.txt"));

    swap();
    EXPECT_EQ(readFile("events.txt"), "Iter 12:\tCell: (1,1,1); something happened\n");
    EXPECT_TRUE(history().events().empty());
    history().logEvent("second", 13);
    swap();
    EXPECT_EQ(readFile("events.txt"), "Iter 12:\tCell: (1,1,1); something happened\nIter 13:\tsecond\n");
}

// A background swap writes the period as it stood at the swap, while the
// next period is recorded into the other buffers; a later swap appends that
// one after it.
TEST_F(History3DTest, ABackgroundSwapWritesThePeriodAsItWasWhileTheNextIsRecorded) {
    buildSmallWorld();
    recordSetUp();
    CaptureStream err;
    history().logEvent("first period", 0);
    processor().generation = 1;
    {
        CaptureStream out(std::cout);
        history().swapToDiskInBackground();
        EXPECT_EQ(out.text(), "Iter #0 swapping history to disk\n");
    }
    site(0, 0, 0).registry().at(0).setSize(7.0);
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordSite(1, 0, 0, site(1, 0, 0));
    history().logEvent("second period", 1);
    EXPECT_EQ(history().bufferedGenerations(), 1u);
    EXPECT_EQ(history().siteRecord(0, 0, 0).sizeAt(0, 0), 7.0);

    history().finishWriting();
    EXPECT_EQ(readFile("popSize.txt"), "400\t\n");
    EXPECT_EQ(readFile("statistics/1.1.1_popSize.txt"), "100\t\n");
    EXPECT_EQ(readFile("events.txt"), "Iter 0:\tfirst period\n");

    processor().generation = 2;
    swap();
    EXPECT_EQ(readFile("popSize.txt"), "400\t\n307\t\n");
    EXPECT_EQ(readFile("statistics/1.1.1_popSize.txt"), "100\t\n7\t\n");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "300\t\n300\t\n");
    EXPECT_EQ(readFile("events.txt"), "Iter 0:\tfirst period\nIter 1:\tsecond period\n");
    EXPECT_EQ(history().bufferedGenerations(), 0u);
}

TEST_F(History3DTest, EventsFileKeepsTheLinesOfAnEarlierRun) {
    writeFile("events.txt", "Iter 5:\tearlier run\n");
    History3D::resetStatisticsFiles();
    buildSmallWorld();
    CaptureStream err;
    history().logEvent("this run", 2);
    swap();
    EXPECT_EQ(readFile("events.txt"), "Iter 5:\tearlier run\nIter 2:\tthis run\n");
}

TEST_F(History3DTest, SwapAnnouncesThePreviousGenerationOnStandardOutput) {
    buildSmallWorld();
    processor().generation = 101;
    EXPECT_EQ(swap(), "Iter #100 swapping history to disk\n");
}

TEST_F(History3DTest, ResetStartsEveryPerRunOutputAfreshButKeepsTheEvents) {
    // What an earlier run (a longer one, on a larger lattice, with types that
    // arose during it) leaves behind.
    writeFile("popSize.txt", "1\t\n");
    writeFile("statistics/spectra/1.1.1_Pop1_g.txt", "0\t1\n");
    writeFile("statistics/global_spectra/Pop1_g.txt", "0\t1\n");
    writeFile("statistics/biography/Inf7.txt", "Inf7\t(1, 1, 1)\t\n");
    writeFile("statistics/monomorph_population/1.1.1.monomorphPop1_on_020000_generation.txt", "x\n");
    writeFile("statistics/monomorph_concentration/1.1.1.monomorphConcentrationPop3_S1.txt", "x\n");
    writeFile("statistics/global_monomorph_concentration/monomorphConcentrationPop3_S1.txt", "x\n");
    writeFile("statistics/9.9.9_popSize.txt", "1\t\n");
    writeFile("statistics/9.9.9_dump.substr.txt", "NS\t1\t\n");
    writeFile("statistics/notes.txt", "the user's own file\n");
    writeFile("events.txt", "Iter 1:\tkept\n");
    History3D::resetStatisticsFiles();
    EXPECT_TRUE(fs::exists("popSize.txt"));
    EXPECT_EQ(readFile("popSize.txt"), "");
    EXPECT_TRUE(fs::exists("dump.substr.txt"));
    EXPECT_EQ(readFile("dump.substr.txt"), "");
    for (const char* gone : {"statistics/spectra", "statistics/global_spectra", "statistics/biography",
                             "statistics/monomorph_population", "statistics/monomorph_concentration",
                             "statistics/global_monomorph_concentration", "statistics/9.9.9_popSize.txt",
                             "statistics/9.9.9_dump.substr.txt"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_EQ(readFile("statistics/notes.txt"), "the user's own file\n");
    EXPECT_EQ(readFile("events.txt"), "Iter 1:\tkept\n");

    History3D history(2, 1, 1);
    writeFile("statistics/2.1.1_popSize.txt", "5\t\n");
    history.resetSiteFiles(1, 0, 0);
    EXPECT_TRUE(fs::exists("statistics/2.1.1_dump.substr.txt"));
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), "");
    EXPECT_EQ(readFile("statistics/2.1.1_popSize.txt"), "");
}

TEST_F(History3DTest, SiteRecordsBufferSizesAndSubstrateCopies) {
    buildSmallWorld();
    history().recordSite(1, 0, 0, site(1, 0, 0));
    site(1, 0, 0).nsConcentrations()[0] = 7.0f;
    site(1, 0, 0).registry().at(0).setSize(42.0);
    history().recordSite(1, 0, 0, site(1, 0, 0));

    const SiteRecord& record = history().siteRecord(1, 0, 0);
    ASSERT_EQ(record.entries(), 2u);
    EXPECT_EQ(listOf(record.sizes(0)), std::vector<double>{300.0});
    EXPECT_EQ(listOf(record.sizes(1)), std::vector<double>{42.0});
    EXPECT_EQ(listOf(record.ns(0)), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(listOf(record.ns(1)), (std::vector<float>{7.0f, 2.0f}));
    EXPECT_EQ(listOf(record.ss(1)), std::vector<float>{0.5f});
    // The buffered generations are counted at the site (0, 0, 0).
    EXPECT_EQ(history().bufferedGenerations(), 0u);
    history().recordSite(0, 0, 0, site(0, 0, 0));
    EXPECT_EQ(history().bufferedGenerations(), 1u);

    swap();
    EXPECT_EQ(history().siteRecord(1, 0, 0).entries(), 0u);
    EXPECT_EQ(history().bufferedGenerations(), 0u);
}

// The memory of a history's records stays with the pool while histories
// record, and goes back to the system when the last one ends.
TEST_F(History3DTest, AHistoryThatEndsGivesItsMemoryBack) {
    buildSmallWorld();
    BlockPool& pool = BlockPool::shared();
    ASSERT_EQ(pool.bytesInUse(), 0u);
    {
        History3D history(2, 1, 1);
        history.recordSite(0, 0, 0, site(0, 0, 0));
        history.recordSite(1, 0, 0, site(1, 0, 0));
        EXPECT_GT(pool.bytesInUse(), 0u);
        EXPECT_GE(pool.bytesHeld(), pool.bytesInUse());
    }
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(pool.bytesHeld(), 0u);
}

// A period handed to the writer gives each site's storage back as soon as the
// last file that reads it is written, so that the recording period takes
// those blocks again; a view that does not release leaves it in place. The
// files are the same either way.
TEST_F(History3DTest, WritersReleaseASitesStorageOnceItsLastFileIsWritten) {
    Settings::POP_MODEL_TYPE = 2;
    buildSmallWorld();
    const StatisticsContext context = StatisticsContext::fromProcessor();
    OutputFiles files;
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "kept");
        SmallPeriod period;
        fillSmallPeriod(period, 0);
        std::vector<SiteRecord>& siteRecords = period.siteRecords;
        std::vector<HistoryView::SiteSpectra>& spectraRecords = period.spectraRecords;
        const HistoryView view(2, 1, 1, period.buffers(release, release));
        SpectraFilesWriter(view, context, files).appendSiteSpectra();
        SiteFilesWriter(view, context, files).appendSubstrateDumps();
        for (size_t x = 0; x < 2; ++x) {
            SCOPED_TRACE(x);
            EXPECT_EQ(siteRecords[x].entries(), release ? 0u : 3u);
            EXPECT_EQ(siteRecords[x].bytesHeld() == 0, release);
            EXPECT_EQ(spectraRecords[x].records[0].snapshots.size(), release ? 0u : 1u);
        }
    }
    // Three lines of each pass.
    const std::string line = "NS\t1\t2\tSS\t0.5\t\n";
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), line + line + line + line + line + line);
}

// With spectra, the site records are read last by two writers, the substrate
// dumps and the whole-lattice spectra (on different threads when the swap is
// split): whichever comes second gives a site's record back, in either order,
// and the first leaves it whole for the other.
TEST_F(History3DTest, ASiteRecordReadByTwoWritersGoesBackAfterTheSecond) {
    Settings::POP_MODEL_TYPE = 2;
    buildSmallWorld();
    StatisticsContext context = StatisticsContext::fromProcessor();
    context.capture(2, 1, 1);
    OutputFiles files;
    for (const bool dumpsFirst : {true, false}) {
        SCOPED_TRACE(dumpsFirst ? "dumps first" : "whole-lattice spectra first");
        SmallPeriod period;
        fillSmallPeriod(period, 2);  // one snapshot per generation
        std::vector<SiteRecord>& siteRecords = period.siteRecords;
        std::vector<SpectrumRecord>& globalSpectraRecords = period.globalSpectraRecords;
        std::atomic<uint8_t> readersLeft[2] = {2, 2};
        const HistoryView view(2, 1, 1, period.buffers(false, true, readersLeft));
        const HistoryView::SizeTable latticeSizes(3, std::vector<double>{10.0});
        auto dumps = [&]() { SiteFilesWriter(view, context, files).appendSubstrateDumps(); };
        auto spectra = [&]() { GlobalSpectraStats::calculate(view, context.templates, latticeSizes); };
        if (dumpsFirst) dumps();
        else spectra();
        for (size_t x = 0; x < 2; ++x) {
            EXPECT_EQ(siteRecords[x].entries(), 3u) << x;
            EXPECT_EQ(siteRecords[x].sizeAt(2, 0), 5.0) << x;
        }
        if (dumpsFirst) spectra();
        else dumps();
        for (size_t x = 0; x < 2; ++x) {
            EXPECT_EQ(siteRecords[x].entries(), 0u) << x;
            EXPECT_EQ(siteRecords[x].bytesHeld(), 0u) << x;
        }
        // The whole-lattice spectra read the sizes before they went: each
        // site adds 0.5 * 5 / 10 to both alleles of every generation.
        ASSERT_EQ(globalSpectraRecords.size(), 1u);
        ASSERT_EQ(globalSpectraRecords[0].snapshots.size(), 3u);
        globalSpectraRecords[0].snapshots.forEach(0, [](size_t k, const SpectrumSnapshotView& snapshot) {
            SCOPED_TRACE(k);
            EXPECT_EQ(std::vector<float>(snapshot.values.begin(), snapshot.values.end()),
                      (std::vector<float>{1.0f, 2.0f}));
            EXPECT_EQ(std::vector<float>(snapshot.concentrations.begin(), snapshot.concentrations.end()),
                      (std::vector<float>{0.5f, 0.5f}));
        });
    }
    // The dumps of both passes hold the three generations.
    const std::string line = "NS\t1\t2\tSS\t0.5\t\n";
    EXPECT_EQ(readFile("statistics/2.1.1_dump.substr.txt"), line + line + line + line + line + line);
}

// Generations of different lengths lie side by side in the flat lists; an
// emptied record takes a new period from its start.
TEST(SiteRecordTest, GenerationsKeepTheirOwnListsAcrossClearing) {
    SiteRecord record;
    const std::vector<float> ns{1.0f, 2.0f, 3.0f};
    const std::vector<float> ss{0.5f};
    std::span<double> sizes = record.append(3, ns, ss);
    sizes[0] = 10.0;
    sizes[1] = 20.0;
    sizes[2] = 30.0;
    record.append(1, std::span<const float>(ns).first(1), {})[0] = 4.0;
    ASSERT_EQ(record.entries(), 2u);
    EXPECT_EQ(listOf(record.sizes(0)), (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_EQ(listOf(record.sizes(1)), std::vector<double>{4.0});
    EXPECT_EQ(listOf(record.ns(1)), std::vector<float>{1.0f});
    EXPECT_TRUE(record.ss(1).empty());
    EXPECT_EQ(listOf(record.ss(0)), std::vector<float>{0.5f});
    // Beyond the recorded generations and positions: nothing, size 0.
    EXPECT_TRUE(record.sizes(2).empty());
    EXPECT_EQ(record.sizeAt(1, 1), 0.0);
    EXPECT_EQ(record.sizeAt(0, 2), 30.0);

    record.clear();
    EXPECT_EQ(record.entries(), 0u);
    EXPECT_TRUE(record.ns(0).empty());
    record.append(2, ss, ns)[1] = 8.0;
    EXPECT_EQ(listOf(record.sizes(0)), (std::vector<double>{0.0, 8.0}));
    EXPECT_EQ(listOf(record.ss(0)), ns);
}

// Generations of one length share it; a generation of another length in the
// middle of a period, and the ones after it, read back as recorded too.
TEST(SiteRecordTest, EveryGenerationReadsBackWhenTheLengthsChangeMidPeriod) {
    struct Generation {
        size_t populations;
        size_t nsCount;
        size_t ssCount;
    };
    std::vector<std::vector<Generation>> periods = {
        {{2, 3, 1}, {2, 3, 1}, {2, 3, 1}, {3, 3, 1}, {3, 3, 1}, {2, 0, 2}},
        {{1, 1, 0}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 0}, {1, 2, 0}},
    };
    // A long period over many blocks: 150 generations of 4 sizes and 3
    // concentrations (48 bytes with the padding to whole doubles), then 50 of
    // 40 sizes (336 bytes, more than a block), then 50 of 4 sizes and other
    // concentrations.
    periods.emplace_back(150, Generation{4, 3, 0});
    periods.back().insert(periods.back().end(), 50, Generation{40, 3, 0});
    periods.back().insert(periods.back().end(), 50, Generation{4, 1, 2});
    const std::vector<float> source{1.0f, 2.0f, 3.0f};
    SiteRecord record;
    for (const std::vector<Generation>& period : periods) {
        record.clear();
        for (size_t t = 0; t < period.size(); ++t) {
            const Generation& g = period[t];
            std::span<double> sizes = record.append(g.populations, std::span<const float>(source).first(g.nsCount),
                                                    std::span<const float>(source).last(g.ssCount));
            for (size_t p = 0; p < sizes.size(); ++p) sizes[p] = static_cast<double>(100 * t + p);
        }
        ASSERT_EQ(record.entries(), period.size());
        for (size_t t = 0; t < period.size(); ++t) {
            SCOPED_TRACE("generation " + std::to_string(t));
            const Generation& g = period[t];
            std::vector<double> sizes;
            for (size_t p = 0; p < g.populations; ++p) sizes.push_back(static_cast<double>(100 * t + p));
            EXPECT_EQ(listOf(record.sizes(t)), sizes);
            EXPECT_EQ(listOf(record.ns(t)), std::vector<float>(source.begin(), source.begin() + long(g.nsCount)));
            EXPECT_EQ(listOf(record.ss(t)), std::vector<float>(source.end() - long(g.ssCount), source.end()));
        }
        EXPECT_TRUE(record.sizes(period.size()).empty());
    }
}

TEST_F(History3DTest, SpectrumRecordsCoverEveryGeneButImmunityGenes) {
    Settings::POP_MODEL_TYPE = 2;
    buildSmallWorld();
    // A second template that carries immunity genes only.
    declarePopulation({}, {}, {}, {gene(1, {5.0f}, {1.0f}, GENE_I, "immune")}, {});
    auto registry = templates().copyWithSizes({100.0, 20.0});
    history().recordInitialSpectra(0, 0, 0, *registry);

    const std::span<const SpectrumRecord> records = history().spectraRecords(0, 0, 0);
    ASSERT_EQ(records.size(), 4u);
    const std::vector<int32_t> types = {0, 1, 2, 5};
    const std::vector<std::string> names = {"nGene", "sGene", "PpGene", "chGene"};
    for (size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(records[r].popIndex, 0);
        EXPECT_EQ(records[r].templateIndex, 0);
        EXPECT_EQ(records[r].geneType, types[r]);
        EXPECT_EQ(records[r].geneIndex, 0);
        EXPECT_EQ(records[r].name, names[r]);
        EXPECT_EQ(records[r].snapshots.size(), 1u);
    }
    EXPECT_EQ(listOf(records[0].snapshots[0].values), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(listOf(records[0].snapshots[0].concentrations), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(History3DTest, PopulationsArrivingMidPeriodGetShorterSeriesEndingWithEverybodyElse) {
    Settings::POP_MODEL_TYPE = 2;
    buildSmallWorld();
    PolymorphPopulation& other = declarePopulation({gene(1, {8.0f}, {1.0f}, GENE_N, "late")}, {}, {}, {}, {});
    processor().generation = 1;
    // Set-up state: only the first template lives at the site (0, 0, 0).
    history().recordSite(0, 0, 0, site(0, 0, 0));
    history().recordInitialSpectra(0, 0, 0, site(0, 0, 0).registry());
    history().recordSite(1, 0, 0, site(1, 0, 0));
    history().recordInitialSpectra(1, 0, 0, site(1, 0, 0).registry());
    // Generation 1: a population of the second template arrives; its first
    // gene spectrum changes before generation 2 is recorded.
    for (int step = 0; step < 2; ++step) {
        if (step == 0) site(0, 0, 0).registry().addNewPopulation(other, 30.0);
        site(0, 0, 0).registry().at(0).genome().geneAt(GENE_N, 0).mutableConcentrations() = {0.25f, 0.75f};
        recordAll();
    }
    const std::span<const SpectrumRecord> records = history().spectraRecords(0, 0, 0);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].snapshots.size(), 3u);
    EXPECT_EQ(records[4].snapshots.size(), 2u);
    EXPECT_EQ(records[4].popIndex, 1);
    EXPECT_EQ(records[4].templateIndex, 1);

    processor().generation = 3;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_nGene.txt"), "0\t0.5\t0.5\n1\t0.25\t0.75\n2\t0.25\t0.75\n");
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop2_late.txt"), "1\t1\n2\t1\n");
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_PpGene.txt"), "0\t1\n1\t1\n2\t1\n");
    EXPECT_FALSE(fs::exists("statistics/spectra/1.1.1_Pop1_iGene.txt"));
    EXPECT_TRUE(history().spectraRecords(0, 0, 0).empty());
}

TEST_F(History3DTest, RecordsReusedAfterASwapDescribeOnlyTheNewPeriodsPopulations) {
    Settings::POP_MODEL_TYPE = 2;
    buildSmallWorld();
    PolymorphPopulation& other = declarePopulation({gene(1, {8.0f}, {1.0f}, GENE_N, "late")}, {}, {}, {}, {});
    processor().generation = 1;
    recordSetUp();
    site(0, 0, 0).registry().addNewPopulation(other, 30.0);
    recordAll();
    processor().generation = 2;
    swap();
    ASSERT_TRUE(history().spectraRecords(0, 0, 0).empty());

    // The next period: the site holds the second template's population alone.
    // The record that held the first gene of the first population (two
    // snapshots) is taken for it.
    const auto registry = registryOf({1}, {30.0});
    history().recordSpectra(0, 0, 0, *registry);
    const std::span<const SpectrumRecord> records = history().spectraRecords(0, 0, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].popIndex, 0);
    EXPECT_EQ(records[0].templateIndex, 1);
    EXPECT_EQ(records[0].geneType, 0);
    EXPECT_EQ(records[0].name, "late");
    ASSERT_EQ(records[0].snapshots.size(), 1u);
    EXPECT_EQ(listOf(records[0].snapshots[0].values), (std::vector<float>{8.0f}));
    EXPECT_EQ(listOf(records[0].snapshots[0].concentrations), (std::vector<float>{1.0f}));

    processor().generation = 3;
    swap();
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop2_late.txt"), "1\t1\n2\t1\n");
    EXPECT_EQ(readFile("statistics/spectra/1.1.1_Pop1_nGene.txt"), "0\t0.5\t0.5\n1\t0.5\t0.5\n");
}

}  // namespace
