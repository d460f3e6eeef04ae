// The checked output helpers: every failure is reported once per path, on the
// log and on the console, and makes the run an output failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/RunStatus.h"
#include "output/OutputFiles.h"
#include "output/SafeFileName.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Fixture that starts and ends each test with no recorded output failure and no console buffer
// installed, so a stream set by one test cannot outlive it.
class OutputFilesTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        RunStatus::reset();
    }
    // The console is cleared before the base teardown because tests install the buffer of a local
    // ostringstream, which is gone once the test returns.
    void TearDown() override {
        OutputFiles::setConsole(nullptr);
        RunStatus::reset();
        FreshWorldTest::TearDown();
    }
};

TEST_F(OutputFilesTest, FailuresAreReportedOncePerPathOnLogAndConsoleAndMarkTheRun) {
    // Writes to /dev/full fail with "No space left on device" while opening it succeeds, so the
    // failure only shows at write, flush or close time.
    fs::create_symlink("/dev/full", "full.txt");
    // A plain file where a directory is expected makes creating "blocker/sub" fail with "Not a
    // directory".
    writeFile("blocker", "a file where a directory should be");
    // Each case runs one helper call and returns its result, which must be true exactly when no
    // failure line is expected.
    struct Case {
        const char* what;
        bool (*act)(OutputFiles& files);
        std::string line;  // empty: no failure
    };
    const Case cases[] = {
        {"written to a full device",
         [](OutputFiles& files) {
             std::ofstream out;
             // The row sits in the stream's buffer, so the device error surfaces only in close,
             // which reports the output as incomplete.
             files.openAppend(out, "full.txt");
             out << "a row\n";
             return files.close(out, "full.txt");
         },
         "Cannot write file full.txt (No space left on device): its output is incomplete"},
        {"flushed to a full device",
         [](OutputFiles& files) {
             std::ofstream out;
             // Truncating open of the full device succeeds; flush then reports the same
             // incomplete-output line that close would.
             files.openTruncate(out, "full.txt");
             out << "a row\n";
             return files.flush(out, "full.txt");
         },
         "Cannot write file full.txt (No space left on device): its output is incomplete"},
        {"opened in a missing directory",
         [](OutputFiles& files) {
             std::ofstream out;
             // The open itself fails, so openAppend returns false and the line says the output is
             // lost rather than incomplete.
             return files.openAppend(out, "missing/table.txt");
         },
         "Cannot open file missing/table.txt for appending (No such file or directory): its output is lost"},
        {"opened for writing in a missing directory",
         [](OutputFiles& files) {
             std::ofstream out;
             return files.openTruncate(out, "missing/table.txt");
         },
         "Cannot open file missing/table.txt for writing (No such file or directory): its output is lost"},
        {"written straight to a full device",
         [](OutputFiles& files) {
             // TextFile writes straight through system calls, so the first write already fails;
             // the second write also returns false, and close still returns false with only one
             // report.
             TextFile out;
             files.openAppend(out, "full.txt");
             EXPECT_FALSE(out.write("a row\n"));
             EXPECT_FALSE(out.write("skipped after the failure\n"));
             return files.close(out, "full.txt");
         },
         "Cannot write file full.txt (No space left on device): its output is incomplete"},
        {"opened straight in a missing directory",
         [](OutputFiles& files) {
             TextFile out;
             // A failed open leaves the TextFile closed, and writing to it returns false without
             // adding a line to the log.
             const bool opened = files.openAppend(out, "missing/table.txt");
             EXPECT_FALSE(out.isOpen());
             EXPECT_FALSE(out.write("lost"));
             return opened;
         },
         "Cannot open file missing/table.txt for appending (No such file or directory): its output is lost"},
        {"opened straight for writing in a missing directory",
         [](OutputFiles& files) {
             TextFile out;
             return files.openTruncate(out, "missing/table.txt");
         },
         "Cannot open file missing/table.txt for writing (No such file or directory): its output is lost"},
        {"written straight and closed",
         [](OutputFiles& files) {
             TextFile out;
             files.openTruncate(out, "straight.txt");
             out.write("a row\n");
             return files.close(out, "straight.txt");
         },
         ""},
        {"a directory behind a file", [](OutputFiles& files) { return files.ensureDirectory("blocker/sub"); },
         "Cannot create directory blocker/sub: Not a directory"},
        {"written and closed", 
         [](OutputFiles& files) {
             std::ofstream out;
             files.openTruncate(out, "table.txt");
             out << "a row\n";
             return files.close(out, "table.txt");
         },
         ""},
    };
    // Every case gets a reset RunStatus, a fresh console, log and OutputFiles, so full.txt, used
    // by several cases, is expected to be reported again in each one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunStatus::reset();
        std::ostringstream console;
        OutputFiles::setConsole(console.rdbuf());
        CaptureStream log;
        OutputFiles files;
        // The second call below must add nothing to log or console, which the exact comparisons
        // afterwards check.
        EXPECT_EQ(c.act(files), c.line.empty());
        // A second failure of the same path is not reported again.
        c.act(files);
        // The console is cleared before checking so the local stream is not left installed.
        OutputFiles::setConsole(nullptr);
        EXPECT_EQ(log.text(), c.line.empty() ? "" : c.line + "\n");
        // The console gets the same line as the log, prefixed with "microcosm: ".
        EXPECT_EQ(console.str(), c.line.empty() ? "" : "microcosm: " + c.line + "\n");
        EXPECT_EQ(RunStatus::outputFailed(), !c.line.empty());
        // The first failure's text is kept, and it is empty when nothing failed.
        EXPECT_EQ(RunStatus::firstOutputFailure(), c.line);
    }
    // The two successful cases leave exactly their one row on disk.
    EXPECT_EQ(readFile("table.txt"), "a row\n");
    EXPECT_EQ(readFile("straight.txt"), "a row\n");
}

// A file written with the system's calls appends or starts afresh as asked,
// keeps the pieces in order, and moves with its descriptor.
TEST_F(OutputFilesTest, StraightFilesAppendOrStartAfreshAndMoveWithTheirDescriptor) {
    CaptureStream log;
    OutputFiles files;
    writeFile("kept.txt", "earlier\n");
    TextFile out;
    // Appending keeps the earlier line in front of the new pieces.
    ASSERT_TRUE(files.openAppend(out, "kept.txt"));
    EXPECT_TRUE(out.write("one "));
    // A 100000-byte piece must arrive whole and in order between the short ones.
    EXPECT_TRUE(out.write(std::string(100000, 'x')));
    EXPECT_TRUE(out.write("\n"));
    // Opening again closes the former file first.
    ASSERT_TRUE(files.openTruncate(out, "fresh.txt"));
    EXPECT_TRUE(out.write("old"));
    // Moving hands the descriptor over: the source reports closed and the target stays open.
    TextFile moved = std::move(out);
    EXPECT_FALSE(out.isOpen());
    EXPECT_TRUE(moved.isOpen());
    EXPECT_TRUE(files.close(moved, "fresh.txt"));
    // A second close of the same file returns false but reports nothing, as the empty log at the
    // end shows.
    EXPECT_FALSE(files.close(moved, "fresh.txt")) << "closed twice";
    EXPECT_EQ(readFile("kept.txt"), "earlier\none " + std::string(100000, 'x') + "\n");
    EXPECT_EQ(readFile("fresh.txt"), "old");
    // Truncating reopen empties the "old" text written before.
    ASSERT_TRUE(files.openTruncate(moved, "fresh.txt"));
    EXPECT_TRUE(files.close(moved, "fresh.txt"));
    EXPECT_EQ(readFile("fresh.txt"), "");
    {
        // A file left open is closed with its owner, its text on disk.
        TextFile left;
        // No close is called: the TextFile destructor closes the file and its text is on disk
        // afterwards.
        ASSERT_TRUE(files.openAppend(left, "fresh.txt"));
        left.write("left open");
    }
    EXPECT_EQ(readFile("fresh.txt"), "left open");
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(RunStatus::outputFailed());
}

// Number of descriptors the process holds open.
size_t openDescriptors() {
    // Counts the entries of /proc/self/fd; the descriptor the iteration itself uses is counted in
    // every call alike, so differences between calls are exact.
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// While directories are held, files open relative to them: the bytes land
// where their paths say, a directory that is missing fails as a plain
// opening does, and releasing gives every directory descriptor back, so that
// a directory made anew afterwards gets the next files (not the old one).
TEST_F(OutputFilesTest, HeldDirectoriesOpenFilesInPlaceAndAreGivenBackOnRelease) {
    CaptureStream log;
    OutputFiles files;
    fs::create_directories("stats/deep");
    writeFile("stats/kept.txt", "earlier\n");
    // Baseline taken before any directory is held.
    const size_t before = openDescriptors();
    TextFile out;
    {
        // The hold lasts until the end of this block; files opened meanwhile open relative to held
        // directories.
        const OutputFiles::DirectoryHold held(files);
        ASSERT_TRUE(files.openAppend(out, "stats/kept.txt"));
        EXPECT_TRUE(out.write("appended\n"));
        EXPECT_TRUE(files.close(out, "stats/kept.txt"));
        ASSERT_TRUE(files.openTruncate(out, "stats/deep/new.txt"));
        EXPECT_TRUE(out.write("new"));
        EXPECT_TRUE(files.close(out, "stats/deep/new.txt"));
        ASSERT_TRUE(files.openAppend(out, "top.txt"));
        EXPECT_TRUE(files.close(out, "top.txt"));
        // Two directories held, nothing else left open.
        EXPECT_EQ(openDescriptors(), before + 2);
        // A missing directory under a hold fails with the same message a plain opening gives, as
        // the log check below shows.
        EXPECT_FALSE(files.openAppend(out, "missing/file.txt"));
    }
    // Releasing the hold returns both directory descriptors.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readFile("stats/kept.txt"), "earlier\nappended\n");
    EXPECT_EQ(readFile("stats/deep/new.txt"), "new");
    EXPECT_TRUE(fs::exists("top.txt"));
    EXPECT_EQ(log.text(),
              "Cannot open file missing/file.txt for appending (No such file or directory): its output is lost\n");

    // The old stats directory is deleted and made again; had the earlier descriptor been kept,
    // again.txt would land in the deleted directory and the read below would fail.
    fs::remove_all("stats");
    fs::create_directories("stats");
    {
        const OutputFiles::DirectoryHold held(files);
        ASSERT_TRUE(files.openAppend(out, "stats/again.txt"));
        EXPECT_TRUE(out.write("again"));
        EXPECT_TRUE(files.close(out, "stats/again.txt"));
    }
    EXPECT_EQ(readFile("stats/again.txt"), "again");
    EXPECT_EQ(openDescriptors(), before);
}

// Closing streams never opened returns false yet is not counted as an output failure.
TEST_F(OutputFilesTest, ClosingAStreamThatWasNeverOpenedIsNoNewFailure) {
    CaptureStream log;
    OutputFiles files;
    std::ofstream out;
    EXPECT_FALSE(files.close(out, "never.txt"));
    TextFile straight;
    EXPECT_FALSE(files.close(straight, "never.txt"));
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(RunStatus::outputFailed());
}

// usable returns true and leaves why untouched for a usable name; otherwise why names the setting,
// quotes the name, gives the reason and says the default name is used.
TEST(SafeFileNameTest, NamesThatWouldBePathsAreRefusedWithTheirReason) {
    struct Case {
        std::string name;
        std::string reason;  // empty: usable
    };
    // ".." is refused even inside a name such as "x..y"; both slash and backslash count as
    // separators; the NUL case uses an explicit length 8 so the byte stays in the string.
    const Case cases[] = {
        {"A", ""},
        {"Pop 1 (wild type)", ""},
        {"a.b", ""},
        {"x..y", "it contains \"..\" or is \".\""},
        {"..", "it contains \"..\" or is \".\""},
        {".", "it contains \"..\" or is \".\""},
        {"../../script", "it contains a path separator"},
        {"/etc/passwd", "it contains a path separator"},
        {"a\\b", "it contains a path separator"},
        {"", "it is empty"},
        {"tab\there", "it contains a control character"},
        {std::string("nul\0byte", 8), "it contains a control character"},
        {"del\x7f", "it contains a control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why = "unchanged";
        EXPECT_EQ(SafeFileName::usable(c.name, "POP_NAME", why), c.reason.empty());
        if (c.reason.empty()) {
            EXPECT_EQ(why, "unchanged");
        } else {
            EXPECT_NE(why.find("POP_NAME \""), std::string::npos) << why;
            EXPECT_NE(why.find("\" cannot name output files (" + c.reason + "); the default name is used"),
                      std::string::npos)
                << why;
        }
    }
    std::string why;
    // The literal is split so the hex escape stops at 01 instead of taking the "b"; the message
    // shows the control byte escaped as \x01.
    SafeFileName::usable("a\x01" "b", "SUB_NAME", why);
    EXPECT_EQ(why, "SUB_NAME \"a\\x01b\" cannot name output files (it contains a control character); the default name "
                   "is used");
}

// distinct keeps the order, leaves the first of equal names as is, and numbers later ones from _2
// upward, skipping any suffix another input already has.
TEST(SafeFileNameTest, EqualNamesGetSuffixesNoOtherNameHas) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> files;
    };
    // In the third case the second A would become A_2, but that name is taken, so it becomes A_3;
    // an empty list gives an empty list.
    const Case cases[] = {
        {{"A", "B", "C"}, {"A", "B", "C"}},
        {{"A", "A", "A"}, {"A", "A_2", "A_3"}},
        // "A_2" is a name of its own: the second A skips to A_3.
        {{"A", "A", "A_2"}, {"A", "A_3", "A_2"}},
        {{"N0", "S0", "N0"}, {"N0", "S0", "N0_2"}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileName::distinct(c.names), c.files);
}

}  // namespace
