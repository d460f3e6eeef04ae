// End-to-end tests of the microcosm executable: command line, exit status,
// the files of a minimal run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    std::string command = std::string("\"") + MICROCOSM_BINARY + "\" " + arguments + " 2>stderr.txt";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = pclose(pipe);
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
    EXPECT_EQ(result.out, "Iter #0 swapping history to disk\nTime elapsed: 0 sec\n");
    EXPECT_EQ(readFile("log.txt"), "");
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
    const Case cases[] = {
        {"missing.txt", "", 1, "Script error: no DECLARE line in the script\n"},
        {"nodeclare.txt", "ITERATE = 5\n", 1, "Script error: no DECLARE line in the script\n"},
        {"ok.txt 3", "declare\nend declare\n", 1, "microcosm: population model must be 1"},
        {"ok.txt abc", "declare\nend declare\n", 1, "microcosm: population model must be 1"},
        {"--seed x ok.txt", "declare\nend declare\n", 2, "microcosm: --seed needs a whole number"},
        {"--bogus", "", 2, "microcosm: unknown option --bogus"},
    };
    for (const auto& c : cases) {
        for (const auto& word : {std::string("nodeclare.txt"), std::string("ok.txt")})
            if (c.arguments.find(word) != std::string::npos) writeFile(word, c.script);
        Result result = runProgram(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_EQ(readFile("stderr.txt").rfind(c.errStart, 0), 0u) << c.arguments << ": " << readFile("stderr.txt");
    }
}

TEST_F(ProgramTest, AnswersHelpAndVersion) {
    Result help = runProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: microcosm [options] [SCRIPT] [MODEL]"), std::string::npos);
    EXPECT_NE(help.out.find("--seed N"), std::string::npos);
    Result version = runProgram("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("microcosm ", 0), 0u);
}

TEST_F(ProgramTest, NamesTheSeedInTheLog) {
    writeFile("minimal.txt", "declare\nend declare\n");
    Result result = runProgram("minimal.txt --seed 42");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile("log.txt"), "Random seed: 42\n");
}

TEST_F(ProgramTest, DefaultsToTest3DInTheWorkingDirectory) {
    writeFile("test3D.txt", "// a comment line\nDECLARE\nx\nEnd Declare\n");
    Result result = runProgram("");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile("popCodes.txt"), "Polymorph populations codes\n");
}

TEST_F(ProgramTest, RepeatsAStochasticRunWithTheSameSeed) {
    namespace fs = std::filesystem;
    const fs::path script = fs::path(MICROCOSM_SOURCE_DIR) / "tests" / "regression" / "genetic_events" / "script.txt";
    auto runIn = [&](const std::string& name, const std::string& seed) {
        fs::create_directory(name);
        fs::current_path(name);
        Result result = runProgram("\"" + script.string() + "\" --seed " + seed);
        EXPECT_EQ(result.status, 0);
        fs::remove("stderr.txt");
        fs::current_path("..");
    };
    runIn("first", "7");
    runIn("second", "7");
    runIn("other", "8");
    size_t files = 0;
    bool anyDifferent = false;
    for (const auto& entry : fs::recursive_directory_iterator("first")) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), "first");
        EXPECT_EQ(readFile(entry.path()), readFile("second" / relative)) << relative;
        if (readFile(entry.path()) != readFile("other" / relative)) anyDifferent = true;
        ++files;
    }
    EXPECT_GT(files, 10u);
    EXPECT_TRUE(anyDifferent) << "another seed should give another run";
    EXPECT_NE(readFile("first/events.txt").find("Iter 7:\tCell: ("), std::string::npos);
}
