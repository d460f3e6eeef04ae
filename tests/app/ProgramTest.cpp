// End-to-end tests of the microcosm executable: command line, exit status,
// the files of a minimal run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/TestSupport.h"

namespace {
struct Result {
    int status = -1;
    std::string out;
};

// Runs the program in the current directory with arguments; collects stdout
// (stderr goes to a file "stderr.txt").
Result runProgram(const std::string& arguments) {
    Result result;
    // The binary path is quoted, but the arguments go in unquoted so the shell splits them into
    // separate words; the cases below such as "ok.txt 1 extra" rely on that. Standard error goes
    // to stderr.txt in the current directory and is overwritten on every call.
    std::string command = std::string("\"") + MICROCOSM_BINARY + "\" " + arguments + " 2>stderr.txt";
    FILE* pipe = popen(command.c_str(), "r");
    // If the shell cannot be started, the result keeps status -1 and empty output.
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
    // pclose returns a wait status. Only a normal exit gives an exit code; a run ended by a signal
    // is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class ProgramTest : public ::testing::Test {
protected:
    TempWorkDir dir;
};
}  // namespace

TEST_F(ProgramTest, RunsAMinimalScript) {
    writeFile("minimal.txt", "declare\nend declare\n");
    Result result = runProgram("minimal.txt");
    EXPECT_EQ(result.status, 0);
    // The elapsed processor time depends on the machine: only its form is fixed.
    const std::regex expected("Iter #0 swapping history to disk\nTime elapsed: [0-9]+ sec\n");
    EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
    EXPECT_EQ(readFile("log.txt"), "Run information: run-info.txt\n");
    EXPECT_EQ(readFile("popCodes.txt"), "Polymorph populations codes\n");
    EXPECT_TRUE(std::filesystem::exists("popSize.txt"));
    EXPECT_TRUE(std::filesystem::exists("statistics/1.1.1_popSize.txt"));
}

TEST_F(ProgramTest, ReportsScriptsThatCannotRun) {
    struct Case {
        std::string arguments;
        std::string script;
        int status;
        std::string errStart;
    };
    // Each errStart is a prefix of the expected stderr. Script and model errors expect status 1;
    // bad options or extra arguments expect status 2.
    const Case cases[] = {
        {"missing.txt", "", 1,
         "Script error: the script \"missing.txt\" cannot be opened: No such file or directory\n"},
        {"nodeclare.txt", "ITERATE = 5\n", 1, "Script error: no DECLARE line in the script\n"},
        {"ok.txt 3", "declare\nend declare\n", 1, "microcosm: population model must be 1"},
        {"ok.txt abc", "declare\nend declare\n", 1, "microcosm: population model must be 1"},
        {"ok.txt 2x", "declare\nend declare\n", 1, "microcosm: population model must be 1"},
        {"ok.txt 1 extra", "declare\nend declare\n", 2, "microcosm: unexpected argument \"extra\"\nUsage: "},
        {"--seed x ok.txt", "declare\nend declare\n", 2, "microcosm: --seed needs a whole number"},
        {"--seed -1 ok.txt", "declare\nend declare\n", 2, "microcosm: --seed needs a whole number from 0 to"},
        {"--seed 4294967296 ok.txt", "declare\nend declare\n", 2,
         "microcosm: --seed needs a whole number from 0 to 4294967295, not \"4294967296\""},
        {"--bogus", "", 2, "microcosm: unknown option --bogus"},
        {"--threads 0 ok.txt", "declare\nend declare\n", 2,
         "microcosm: --threads needs a whole number from 1 to 4096, not \"0\""},
        {"--threads=two ok.txt", "declare\nend declare\n", 2,
         "microcosm: --threads needs a whole number from 1 to 4096, not \"two\""},
        {"--threads 5000 ok.txt", "declare\nend declare\n", 2,
         "microcosm: --threads needs a whole number from 1 to 4096, not \"5000\""},
        {"ok.txt --threads", "declare\nend declare\n", 2, "microcosm: --threads needs a whole number from 1 to 4096 (see"},
    };
    for (const auto& c : cases) {
        // A script file is written only if the arguments name it. For "--seed -1 ok.txt", ok.txt
        // is written; "missing.txt" is never written, so opening it fails.
        for (const auto& word : {std::string("nodeclare.txt"), std::string("ok.txt")})
            if (c.arguments.find(word) != std::string::npos) writeFile(word, c.script);
        Result result = runProgram(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        // rfind(prefix, 0) returns 0 only when stderr.txt starts with the prefix, and npos
        // otherwise. The file is the one just written by this case's run.
        EXPECT_EQ(readFile("stderr.txt").rfind(c.errStart, 0), 0u) << c.arguments << ": " << readFile("stderr.txt");
    }
}

TEST_F(ProgramTest, AnswersHelpAndVersion) {
    Result help = runProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: microcosm [options] [SCRIPT] [MODEL]"), std::string::npos);
    EXPECT_NE(help.out.find("--seed N"), std::string::npos);
    EXPECT_NE(help.out.find("--check"), std::string::npos);
    EXPECT_NE(help.out.find("--lenient"), std::string::npos);
    // The version names the build, as run-info.txt does.
    Result version = runProgram("--version");
    EXPECT_EQ(version.status, 0);
    // The version line must begin with the program name, the version macro and an opening
    // parenthesis. The compiler name is checked separately below.
    EXPECT_EQ(version.out.rfind("microcosm " MICROCOSM_VERSION " (", 0), 0u) << version.out;
    EXPECT_TRUE(version.out.find("GNU ") != std::string::npos || version.out.find("Clang ") != std::string::npos)
        << version.out;
    writeFile("minimal.txt", "declare\nend declare\n");
    ASSERT_EQ(runProgram("minimal.txt").status, 0);
    // version.out keeps its final newline, so the whole version output must appear as the value of
    // a "program = " line in run-info.txt.
    EXPECT_NE(readFile("run-info.txt").find("\nprogram = " + version.out), std::string::npos);
}

TEST_F(ProgramTest, ThreadsSleepWhileWaitingUnlessTheUserChoseHowTheyWait) {
    // The OpenMP runtime shows its settings on the error stream when it
    // starts (OMP_DISPLAY_ENV); the last display is that of the program that
    // runs the script. A thread that sleeps at once shows as a spin count
    // of 0 (GNU runtime) or a block time of 0 (LLVM runtime).
    struct Case {
        std::string environment;
        bool sleepsAtOnce;
        std::string alsoShows;
    };
    const Case cases[] = {
        {"", true, ""},
        {"OMP_WAIT_POLICY=active", false, "OMP_WAIT_POLICY='ACTIVE'"},
        {"GOMP_SPINCOUNT=1234", false, ""},
        {"KMP_BLOCKTIME=5", false, ""},
    };
    writeFile("minimal.txt", "declare\nend declare\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        // env -u clears the three wait settings inherited from the test's own environment, so only
        // c.environment can set them. With the empty case, no setting is made and the program's
        // default applies.
        const std::string command = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u KMP_BLOCKTIME OMP_DISPLAY_ENV=verbose " +
                                    c.environment + " \"" + MICROCOSM_BINARY +
                                    "\" minimal.txt --threads 2 >stdout.txt 2>stderr.txt";
        // std::system returns 0 only if the shell and the program both end with status 0.
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(readFile("stdout.txt").find("Time elapsed:"), std::string::npos);
        std::string shown = readFile("stderr.txt");
        // Only the last display block is kept, and everything before it is erased. Earlier blocks
        // come from processes that start before the program that runs the script.
        const size_t last = shown.rfind("OPENMP DISPLAY ENVIRONMENT BEGIN");
        ASSERT_NE(last, std::string::npos) << shown;
        shown.erase(0, last);
        // Spaces are removed so the checks below match "GOMP_SPINCOUNT='0'" whatever spacing the
        // runtime prints around "=".
        std::erase(shown, ' ');
        const bool sleepsAtOnce = shown.find("GOMP_SPINCOUNT='0'") != std::string::npos ||
                                  shown.find("KMP_BLOCKTIME='0'") != std::string::npos;
        EXPECT_EQ(sleepsAtOnce, c.sleepsAtOnce) << shown;
        // An empty alsoShows is found at position 0, so that check always passes for cases that
        // expect no extra setting.
        EXPECT_NE(shown.find(c.alsoShows), std::string::npos) << shown;
    }
}

TEST_F(ProgramTest, NamesTheSeedInTheLog) {
    writeFile("minimal.txt", "declare\nend declare\n");
    Result result = runProgram("minimal.txt --seed 42");
    EXPECT_EQ(result.status, 0);
    // The seed line comes before the run-information line, and only when --seed is given; the
    // minimal run's log has just the second line.
    EXPECT_EQ(readFile("log.txt"), "Random seed: 42\nRun information: run-info.txt\n");
}

TEST_F(ProgramTest, DefaultsToTest3DInTheWorkingDirectory) {
    writeFile("test3D.txt", "// a comment line\nDECLARE\nx\nEnd Declare\n");
    // With no arguments, the program reads test3D.txt from the working directory. This script also
    // checks that a comment line and mixed-case DECLARE/End Declare are accepted.
    Result result = runProgram("");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile("popCodes.txt"), "Polymorph populations codes\n");
}

TEST_F(ProgramTest, RepeatsAStochasticRunWithTheSameSeed) {
    namespace fs = std::filesystem;
    // The absolute path lets the script be found from the sub-directories that runIn switches
    // into.
    const fs::path script = fs::path(MICROCOSM_SOURCE_DIR) / "tests" / "regression" / "genetic_events" / "script.txt";
    auto runIn = [&](const std::string& name, const std::string& seed) {
        fs::create_directory(name);
        // runProgram writes its outputs and stderr.txt in the current directory, so each run fills
        // its own folder. The path is reset to ".." before the next run.
        fs::current_path(name);
        Result result = runProgram("\"" + script.string() + "\" --seed " + seed);
        EXPECT_EQ(result.status, 0);
        // Both removed files would differ between runs even with the same seed, so they are kept
        // out of the byte comparison below.
        fs::remove("stderr.txt");
        // The one file that holds times and paths.
        fs::remove("run-info.txt");
        fs::current_path("..");
    };
    runIn("first", "7");
    runIn("second", "7");
    runIn("other", "8");
    size_t files = 0;
    bool anyDifferent = false;
    // Every regular file of "first" is compared byte for byte with the same relative path in
    // "second" (same seed 7). At least one must differ from "other" (seed 8).
    for (const auto& entry : fs::recursive_directory_iterator("first")) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), "first");
        EXPECT_EQ(readFile(entry.path()), readFile("second" / relative)) << relative;
        if (readFile(entry.path()) != readFile("other" / relative)) anyDifferent = true;
        ++files;
    }
    // Requiring more than 10 files keeps the comparison from passing trivially on an almost empty
    // run.
    EXPECT_GT(files, 10u);
    EXPECT_TRUE(anyDifferent) << "another seed should give another run";
    // The run with seed 7 must record a genetic event at iteration 7 for some cell.
    EXPECT_NE(readFile("first/events.txt").find("Iter 7:\tCell: ("), std::string::npos);
}

TEST_F(ProgramTest, RunsAScriptThatSelectsTheExamplePlugins) {
    namespace fs = std::filesystem;
    // The example plug-ins are copied into the "plugin" folder of the working directory, where the
    // run is expected to find the LOGISTIC increaser and the DOMINANT synthesizer named in the
    // script.
    fs::copy(EXAMPLE_PLUGIN_DIR, "plugin", fs::copy_options::recursive);
    writeFile("plugins.txt",
              "declare\n"
              "DIMENSION = 1D: 2\n"
              "VOLUME = 2e-6\n"
              "NONSPECIFIC = 1\n"
              "SPECIFIC = 1\n"
              "SUBSTRATES_NS = 1\n"
              "SUBSTRATES_SS = 0\n"
              "POPULATION = 1\n"
              "SIZE = 2e6\n"
              "INCREASER = LOGISTIC\n"
              "SYNTHESIZER = DOMINANT\n"
              "K_DEATH = 1e-7\n"
              "GENE_N = 1; allele_values = 1; allele_concentrations = 1\n"
              "GENE_P = 1; allele_values = 2; allele_concentrations = 1\n"
              "end pop\n"
              "end declare\n"
              "ITERATE = 5\n");
    Result result = runProgram("plugins.txt");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Processing file:\t\""), std::string::npos);
    // Standard output lists each loaded plug-in file as a quoted path, so these checks look only
    // at the file's ending.
    EXPECT_NE(result.out.find("logistic.so\""), std::string::npos);
    EXPECT_NE(result.out.find("dominant.so\""), std::string::npos);
    const std::string log = readFile("log.txt");
    // The absence of these messages shows that both strategies selected by name were accepted.
    EXPECT_EQ(log.find("No such increaser"), std::string::npos) << log;
    EXPECT_EQ(log.find("synthesis strategy"), std::string::npos) << log;
    // The population code names the plug-in strategies' positions: with
    // LOGISTIC the trophic table holds 16 names and DOMINANT comes before SIMPLE.
    EXPECT_EQ(readFile("popCodes.txt"),
              "Polymorph populations codes\nP1:\t| 1 | 0 | 1 | immune: 0 | phages: 0 | chemotaxis: 0 |\n");
    // The product of the synthesis plug-in reaches the medium.
    std::string substrates = readFile("dump.substr.txt");
    // At least one SS row shows the specific substrate at 0, as it starts.
    EXPECT_NE(substrates.find("SS\t0\t\n"), std::string::npos);
    // The text from the last "SS\t" to the end must not be the zero row; the synthesis product has
    // raised the specific substrate by the last dump.
    EXPECT_NE(substrates.substr(substrates.rfind("SS\t")), "SS\t0\t\n");
}
