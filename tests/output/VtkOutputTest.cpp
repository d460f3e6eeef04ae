/*
 * Tests the ParaView output. VtkImageWriter writes one lattice snapshot as a VTK ImageData .vti
 * file, with one cell array per substrate and per template. VtkSeries writes such snapshots every
 * given period into a directory and keeps a lattice.pvd collection listing them. RunStatus records
 * output failures. The fixture uses names with XML special characters and a template named like a
 * substrate, to exercise escaping and uniqueness.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OutputWorld.h"
#include "base/RunStatus.h"
#include "output/StatisticsContext.h"
#include "output/VtkImageWriter.h"
#include "output/VtkSeries.h"

namespace fs = std::filesystem;

namespace {

// A 2 x 1 x 1 lattice with the substrates "a&b" (NS) and "S<1>" (SS) and two
// templates: one named "a&b" like the substrate and one that arose during the
// run (no declared name). Site (0,0,0) holds 100 and 0 individuals, site
// (1,0,0) 300 and 7.5.
class VtkOutputTest : public OutputWorldTest {
protected:
    void SetUp() override {
        OutputWorldTest::SetUp();
        // RunStatus is reset in both SetUp and TearDown, so a failure recorded in one test cannot
        // show in another.
        RunStatus::reset();
        declareSubstrates({"a&b"}, {0.25f}, {"S<1>"}, {0.125f});
        declarePopulation({gene(0, {1.0f}, {1.0f}, GENE_N, "a&b")}, {}, {}, {}, {});
        declarePopulation({}, {gene(0, {2.0f}, {1.0f}, GENE_S, "S<1>")}, {}, {}, {});
        processor().populationNames = {"a&b"};
        buildLattice(2, 1, 1, [](uint64_t x, uint64_t, uint64_t) {
            return x == 0 ? std::vector<double>{100.0, 0.0} : std::vector<double>{300.0, 7.5};
        });
        // The second site's NS value differs, so the array shows the cell order: 0.25, then 0.1.
        site(1, 0, 0).substrates().nsConcentrations()[0] = 0.1f;
    }
    void TearDown() override {
        RunStatus::reset();
        OutputWorldTest::TearDown();
    }
};

TEST_F(VtkOutputTest, FieldNamesAreTheBiographyNamesMadeUniqueAndEscapedInTheFile) {
    const StatisticsContext context = StatisticsContext::fromProcessor();
    // Names come in order NS substrates, SS substrates, then templates. The repeated "a&b" gets "
    // (2)", and the unnamed template becomes "Pop2".
    EXPECT_EQ(VtkImageWriter::fieldNames(context), (std::vector<std::string>{"a&b", "S<1>", "a&b (2)", "Pop2"}));

    ASSERT_TRUE(VtkImageWriter::write("one.vti", context));
    const std::string text = readFile("one.vti");
    // The extent counts points, 0 to 2 in x for two cells. Substrates are written as Float32 and
    // population sizes as Float64.
    EXPECT_NE(text.find("<ImageData WholeExtent=\"0 2 0 1 0 1\" Origin=\"0.5 0.5 0.5\" Spacing=\"1 1 1\">"),
              std::string::npos);
    // Cells run with x fastest: site (1,1,1) first, then (2,1,1).
    EXPECT_NE(text.find("<DataArray type=\"Float32\" Name=\"a&amp;b\" format=\"ascii\">\n          0.25 0.1\n"),
              std::string::npos);
    EXPECT_NE(text.find("<DataArray type=\"Float32\" Name=\"S&lt;1&gt;\" format=\"ascii\">\n          0.125 0.125\n"),
              std::string::npos);
    EXPECT_NE(text.find("<DataArray type=\"Float64\" Name=\"a&amp;b (2)\" format=\"ascii\">\n          100 300\n"),
              std::string::npos);
    EXPECT_NE(text.find("<DataArray type=\"Float64\" Name=\"Pop2\" format=\"ascii\">\n          0 7.5\n"),
              std::string::npos);
}

TEST_F(VtkOutputTest, SnapshotsAreWrittenEveryPeriodAndListedInTheCollection) {
    // With period 2, generations 0 to 5 write snapshots 0, 2 and 4 only, and each one is listed in
    // the collection.
    VtkSeries series(2, "out");
    const StatisticsContext context = StatisticsContext::fromProcessor();
    for (int32_t generation = 0; generation <= 5; ++generation) series.record(generation, context);
    EXPECT_TRUE(fs::exists("out/lattice_000000.vti"));
    EXPECT_FALSE(fs::exists("out/lattice_000001.vti"));
    EXPECT_TRUE(fs::exists("out/lattice_000004.vti"));
    EXPECT_EQ(readFile("out/lattice.pvd"),
              "<?xml version=\"1.0\"?>\n"
              "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
              "  <Collection>\n"
              "    <DataSet timestep=\"0\" group=\"\" part=\"0\" file=\"lattice_000000.vti\"/>\n"
              "    <DataSet timestep=\"2\" group=\"\" part=\"0\" file=\"lattice_000002.vti\"/>\n"
              "    <DataSet timestep=\"4\" group=\"\" part=\"0\" file=\"lattice_000004.vti\"/>\n"
              "  </Collection>\n"
              "</VTKFile>\n");
    // Numbers are padded to six digits, and wider ones are kept whole.
    EXPECT_EQ(VtkSeries::snapshotName(1234567), "lattice_1234567.vti");
    EXPECT_FALSE(RunStatus::outputFailed());
}

TEST_F(VtkOutputTest, AnEarlierRunsSnapshotsGoButOtherFilesStay) {
    fs::create_directories("out");
    std::ofstream("out/lattice_000007.vti") << "old";
    std::ofstream("out/notes.txt") << "mine";
    VtkSeries series(5, "out");
    series.record(0, StatisticsContext::fromProcessor());
    // An earlier run's lattice snapshot is removed at the first record, while unrelated files in
    // the directory stay.
    EXPECT_FALSE(fs::exists("out/lattice_000007.vti"));
    EXPECT_TRUE(fs::exists("out/notes.txt"));
    EXPECT_TRUE(fs::exists("out/lattice_000000.vti"));
}

TEST_F(VtkOutputTest, ADirectoryThatCannotBeMadeIsReportedAsAnOutputFailure) {
    // A plain file named "blocked" stands where the directory should go. Two records give a single
    // message, and the path is kept as the first failure.
    std::ofstream("blocked") << "a file in the way";
    VtkSeries series(1, "blocked");
    CaptureStream err(std::cerr);
    series.record(0, StatisticsContext::fromProcessor());
    series.record(1, StatisticsContext::fromProcessor());
    EXPECT_EQ(err.text(), "Cannot write blocked: the ParaView output of this generation is lost\n");
    EXPECT_TRUE(RunStatus::outputFailed());
    EXPECT_EQ(RunStatus::firstOutputFailure(), "blocked");
}

}  // namespace
