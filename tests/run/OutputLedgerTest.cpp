// The output ledger of a checkpoint: files that only grow are cut back, allele
// concentration files whose header was widened later are rebuilt without the
// padding, files made later are removed, and a directory that no longer holds
// the recorded outputs is refused without a change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "output/History3D.h"
#include "run/Checkpoint.h"
#include "run/OutputLedger.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string kSite = "statistics/monomorph_concentration/site.txt";
const std::string kGlobal = "statistics/global_monomorph_concentration/global.txt";
const std::string kSiteAtCheckpoint = "Al.values:\t1\t2\n0\t0.5\t0.5\n1\t0.25\t0.75\n";
const std::string kGlobalAtCheckpoint = "Al.values:\t1.5\n";

std::map<std::string, std::string> contents() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), ".").generic_string()] = readFile(entry.path());
    return files;
}

class OutputLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories("statistics/monomorph_concentration");
        fs::create_directories("statistics/global_monomorph_concentration");
        fs::create_directories("vtk");
        writeFile(kSite, kSiteAtCheckpoint);
        writeFile(kGlobal, kGlobalAtCheckpoint);
        writeFile("popSize.txt", "0\t5\n1\t6\n");
        writeFile("vtk/lattice_000000.vti", "<snapshot 0/>\n");
        writeFile("vtk/lattice.pvd", "<collection 0/>\n");
        atCheckpoint_ = contents();
        record_ = OutputLedger::take(nullptr);
    }

    // What a run writes after the checkpoint: two allele values added to the
    // site file's header (its two former lines padded), one to the
    // whole-lattice file's (which had no data lines), lines appended, a
    // snapshot added and the collection rewritten.
    static void writeLater() {
        writeFile(kSite, "Al.values:\t1\t2\t3\t10\n0\t0.5\t0.5\t0\t0\n1\t0.25\t0.75\t0\t0\n2\t0.1\t0.2\t0.3\t0.4\n");
        writeFile(kGlobal, "Al.values:\t1.5\t2\n2\t0.5\t0.5\n");
        writeFile("popSize.txt", "0\t5\n1\t6\n2\t7\n");
        writeFile("statistics/later.txt", "made after the checkpoint\n");
        writeFile("vtk/lattice_000002.vti", "<snapshot 2/>\n");
        writeFile("vtk/lattice.pvd", "<collection 0 2/>\n");
    }

    TempWorkDir dir_;
    std::map<std::string, std::string> atCheckpoint_;
    OutputLedgerRecord record_;
};

}  // namespace

TEST_F(OutputLedgerTest, RecordsTheAlleleFilesByHeaderAndDataLines) {
    ASSERT_EQ(record_.alleleFiles.size(), 2u);
    // Sorted by path: "global_..." before "monomorph_...".
    EXPECT_EQ(record_.alleleFiles[0].path, kGlobal);
    EXPECT_EQ(record_.alleleFiles[0].header, "Al.values:\t1.5");
    EXPECT_EQ(record_.alleleFiles[0].dataLines, 0u);
    EXPECT_EQ(record_.alleleFiles[1].path, kSite);
    EXPECT_EQ(record_.alleleFiles[1].header, "Al.values:\t1\t2");
    EXPECT_EQ(record_.alleleFiles[1].dataLines, 2u);
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"popSize.txt", 8}, {kGlobal, 15}, {kSite, 37}, {"vtk/lattice.pvd", 16}, {"vtk/lattice_000000.vti", 14}};
    EXPECT_EQ(record_.files, files);
    // The collection is rewritten whole by every snapshot: kept by its bytes.
    const std::vector<std::pair<std::string, std::string>> whole = {{"vtk/lattice.pvd", "<collection 0/>\n"}};
    EXPECT_EQ(record_.wholeFiles, whole);
    EXPECT_TRUE(record_.alleleHeaders.empty());

    // With a history, the header values it keeps go with the ledger.
    History3D history(1, 1, 1);
    history.alleleHeaders()[kSite] = {1.0f, 2.0f};
    const std::map<std::string, std::vector<float>> kept = {{kSite, {1.0f, 2.0f}}};
    EXPECT_EQ(OutputLedger::take(&history).alleleHeaders, kept);
}

TEST_F(OutputLedgerTest, RestoresTheOutputsAsTheyWereAtTheCheckpoint) {
    writeLater();
    writeFile("statistics/state.ckp", "the checkpoint itself\n");
    writeFile("vtk/notes.txt", "not an output of the run\n");
    OutputLedger(record_).restore("statistics/state.ckp");
    auto expected = atCheckpoint_;
    expected["statistics/state.ckp"] = "the checkpoint itself\n";
    expected["vtk/notes.txt"] = "not an output of the run\n";
    EXPECT_EQ(contents(), expected);
}

TEST_F(OutputLedgerTest, RefusesOutputsThatNoLongerHoldTheRecordedLinesAndChangesNothing) {
    const std::string elsewhere = "; restart in the working directory of the interrupted run";
    const std::string notHeld = "the output file \"" + kSite +
                                "\" no longer holds the lines it had when the checkpoint was taken" + elsewhere;
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string message;
    };
    const Case cases[] = {
        {"header_written_anew", [] { writeFile(kSite, "Al.values:\t3\n0\t1\n1\t1\n2\t1\n3\t1\n4\t1\n5\t1\n6\t1\n"); },
         notHeld},
        // "2" became "25": the recorded header is a prefix of the text, not of the values.
        {"header_value_changed",
         [] { writeFile(kSite, "Al.values:\t1\t25\n0\t0.5\t0.5\n1\t0.25\t0.75\n2\t0.1\t0.2\n"); }, notHeld},
        {"padding_that_is_not_zero",
         [] { writeFile(kSite, "Al.values:\t1\t2\t3\n0\t0.5\t0.5\t0\n1\t0.25\t0.75\t7\n"); }, notHeld},
        {"data_line_lost", [] { writeFile(kSite, "Al.values:\t1\t2\t3\t4\t5\t6\n0\t0.5\t0.5\t0\t0\t0\t0\n"); }, notHeld},
        {"data_line_changed",
         [] { writeFile(kSite, "Al.values:\t1\t2\t3\n0\t0.5\t0.5\t0\n1\t0.2\t0.75\t0\n2\t1\t1\t1\n"); }, notHeld},
        {"shorter", [] { writeFile("popSize.txt", "0\t5\n"); },
         "the output file \"popSize.txt\" is shorter than when the checkpoint was taken" + elsewhere},
        {"missing", [] { fs::remove(kGlobal); }, "the output file \"" + kGlobal + "\" is missing" + elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [file, bytes] : atCheckpoint_) writeFile(file, bytes);
        c.change();
        const auto before = contents();
        try {
            OutputLedger ledger(record_);
            ADD_FAILURE() << "the outputs were accepted";
        } catch (const CheckpointError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(contents(), before);
    }
}
