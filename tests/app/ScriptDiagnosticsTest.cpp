// Whole runs of scripts with the mistakes users make: each names its file
// line in the log, counts as a script problem, and gives the exit status 3
// (0 with --lenient); the dry run --check; the provenance file run-info.txt.
#include <gtest/gtest.h>

#include <boost/crc.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ScriptMessages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// Outcome of one run of the program. status stays -1 when the pipe cannot be opened or the process
// did not exit normally; out holds standard output and err standard error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell with the given arguments in the current directory. Standard
// output is read through the pipe, and standard error is captured in stderr.txt.
Result runProgram(const std::string& arguments) {
    Result result;
    // The binary path is quoted so that a path with spaces stays one word; the arguments are
    // passed unquoted, so the shell splits them.
    const std::string command = std::string("\"") + MICROCOSM_BINARY + "\" " + arguments + " 2>stderr.txt";
    FILE* pipe = popen(command.c_str(), "r");
    // On failure the returned result has status -1 and empty output, which no test case expects.
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // pclose waits for the child to end, so stderr.txt is complete before it is read below.
    const int status = pclose(pipe);
    // A run killed by a signal reports -1, which can never match the expected 0 or 3.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile("stderr.txt");
    return result;
}

// A small world (2 x 1 lattice, 1 NS and 1 SS substrate) whose declaration
// lines are lines 1 to 8; `declarations` come after them, then "end declare"
// and `commands`.
std::string script(const std::vector<std::string>& declarations, const std::vector<std::string>& commands = {}) {
    std::string text =
        "declare\n"
        "DIMENSION = 2D: 2x1x1\n"
        "VOLUME = 2e-6\n"
        "NONSPECIFIC = 1\n"
        "SPECIFIC = 1\n"
        "SUBSTRATES_NS = 1\n"
        "SUBSTRATES_SS = 0\n"
        "// line 8\n";
    // Each entry becomes exactly one line, so the line numbers in the expected messages follow
    // from the list positions.
    for (const auto& line : declarations) text += line + "\n";
    text += "end declare\n";
    for (const auto& line : commands) text += line + "\n";
    return text;
}

// The log without its first two lines (seed and run-info.txt).
std::string messages() {
    std::string log = readFile("log.txt");
    // Each pass drops one line including its newline. If a newline is missing, find gives npos and
    // npos + 1 wraps to 0, so nothing is erased.
    for (int line = 0; line < 2; ++line) log.erase(0, log.find('\n') + 1);
    return log;
}

// Fixture with one member, held for the lifetime of each test; every file the tests write or read
// is named relative to the current directory.
class ScriptDiagnosticsTest : public ::testing::Test {
protected:
    TempWorkDir dir;
};
}  // namespace

// Each case writes its script and runs it with seed 3. It then checks the exit status, the log
// messages after the two header lines, and the one-line summary on standard error. Finally it runs
// the same script with --lenient, which must exit 0.
TEST_F(ScriptDiagnosticsTest, NamesEachMistakeWithItsFileLineAndFailsTheRun) {
    const std::string population = "POPULATION = 1";
    struct Case {
        std::string name;
        std::vector<std::string> declarations;
        std::vector<std::string> commands;
        // Every expected log ends with a newline-terminated count line, such as "1 script
        // problem\n"; an empty log means a clean run.
        std::string log;  // the messages, problem count included
        int status;
    };
    const Case cases[] = {
        {"unknown declaration key",
         {"DIFUSION_RATE = 0.1"},
         {},
         "Script error at line 9 (DIFUSION_RATE = 0.1): unknown key DIFUSION_RATE (did you mean DIFFUSION_RATE?); the "
         "line is skipped\n1 script problem\n",
         3},
        {"unknown population key",
         {population, "K_DAETH = 0.1", "end pop"},
         {},
         "Script error at line 10 (K_DAETH = 0.1): unknown key K_DAETH (did you mean K_DEATH?); the line is "
         "skipped\n1 script problem\n",
         3},
        {"unknown command and a command without \"=\"",
         {},
         {"S_ITERRATE = 300", "ITERATE 200"},
         "Script error at line 10 (S_ITERRATE = 300): unknown command S_ITERRATE (did you mean S_ITERATE?); the "
         "command is skipped\n"
         "Script error at line 11 (ITERATE 200): the command ITERATE needs \"=\" before its argument; the command is "
         "skipped\n2 script problems\n",
         3},
        {"a population block left open before the next one",
         {population, "SIZE = 100", "POPULATION = 2", "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
          "end pop"},
         {},
         "Script error at line 11 (POPULATION = 2): the POPULATION block that starts at line 9 is not closed before "
         "this line; it ends here\n1 script problem\n",
         3},
        {"the last block never closed",
         {population, "SIZE = 100"},
         {"ITERATE = 2"},
         "Script error at line 9 (POPULATION = 1): the POPULATION block is never closed (no \"end pop\" line): the "
         "population is not created; the lines after it were not run\n1 script problem\n",
         3},
        {"a count-dependent key before its count",
         {"SUBSTRATES_SS = 1, 2"},
         {},
         "Script error at line 9 (SUBSTRATES_SS = 1, 2): 2 values given for 1 specific substrates; the surplus is "
         "ignored\n1 script problem\n",
         3},
        {"a refused lattice shape",
         {"DIMENSION = 2d: 10X5"},
         {},
         "Script error at line 9 (DIMENSION = 2d: 10X5): Bad dimension instruction!; the line is skipped\n"
         "1 script problem\n",
         3},
        {"a location outside the lattice",
         {},
         {"BUFFER_ON = LOCATION:(3,1);N:1:5"},
         "Script error at line 10 (BUFFER_ON = LOCATION:(3,1);N:1:5): the location (3,1,1) lies outside the lattice; "
         "the command is skipped\n1 script problem\n",
         3},
        {"values outside their domain",
         {population, "SIZE = nan", "K_DEATH = -1", "GENE_N = 1; allele_values = 1, 2; allele_concentrations = -1, 2",
          "GENE_N = 1; allele_values = 1; allele_concentrations = 0", "end pop", "ANTIVISCOSITY = -1",
          "MUT_PROBABILITY = 2"},
         {},
         "Script error at line 10 (SIZE = nan): \"nan\" is not a finite number; the line is skipped\n"
         "Script error at line 11 (K_DEATH = -1): K_DEATH = -1 is refused: it must be a finite number of at least 0; "
         "the line is skipped\n"
         "Script error at line 12 (GENE_N = 1; allele_values = 1, 2; allele_concentrations = -1, 2): allele "
         "concentrations cannot be negative; the line is skipped\n"
         "Script error at line 13 (GENE_N = 1; allele_values = 1; allele_concentrations = 0): the allele "
         "concentrations sum to 0: the gene would have no alleles; the line is skipped\n"
         "Script error at line 15 (ANTIVISCOSITY = -1): cannot read \"-1\" as a count: a count cannot be negative; "
         "the line is skipped\n"
         "Script error at line 16 (MUT_PROBABILITY = 2): MUT_PROBABILITY = 2 is refused: it must be a number from 0 "
         "to 1; the line is skipped\n6 script problems\n",
         3},
        {"an unusable distribution entry, reported while the world is built",
         {population, "distribution(1,x)=3", "end pop"},
         {},
         "Script error at line 10 (distribution(1,x)=3): Bad syntax! Cell coordinates should be written in this way: "
         "(i,j,k) (a coordinate is neither a number nor \"*\" in \"1,x)=3\")\n1 script problem\n",
         3},
        {"a repeated gene",
         {population, "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
          "GENE_N = 1; allele_values = 1; allele_concentrations = 1", "end pop"},
         {},
         "Script error at line 11 (GENE_N = 1; allele_values = 1; allele_concentrations = 1): a second GENE_N 1 in one "
         "block; the gene is declared once; the line is skipped\n1 script problem\n",
         3},
        {"genetic commands that would act on nothing",
         {population, "SIZE = 1e6", "GENE_N = 1; allele_values = 1, 2; allele_concentrations = 0.5, 0.5", "end pop"},
         {"MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:99;TO:2;COUNT:0.1",
          "MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:CH;SUB_NUM:1;TO:2;COUNT:0.1",
          "MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:1;TO:-5;COUNT:0.1",
          "MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:1;TO:2;COUNT:5",
          "GENE_LOSS = LOCATION:(1,1);POPULATION:1;GENE_TYPE:P;SUB_NUM:1;COUNT:0.5",
          "ADD_PHAGE = LOCATION:(1,1);P_SIZE:1e6;TYPE:1000000;VIRULENCE:0.3",
          "ADD_PHAGE = LOCATION:(1,1);P_SIZE:inf;TYPE:1;VIRULENCE:0.3",
          "HGT = LOCATION:(1,1);ACCEPTOR:1;DONOR:1;SUB_NUM:1;P_SIZE:nan"},
         "Script error at line 14 (MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:99;TO:2;COUNT:0.1): "
         "MUTATION: population 1 has no gene: type = 0, SUB_NUM = 99; nothing is done\n"
         "Script error at line 15 (MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:CH;SUB_NUM:1;TO:2;COUNT:0.1): "
         "MUTATION: population 1 has no gene: type = 5, SUB_NUM = 1; nothing is done\n"
         "Script error at line 16 (MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:1;TO:-5;COUNT:0.1): "
         "MUTATION: bad value of TO: an allele value cannot be negative; nothing is done\n"
         "Script error at line 17 (MUTATION = LOCATION:(1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:1;TO:2;COUNT:5): "
         "MUTATION: bad value of COUNT: the share must lie in [0, 1]; nothing is done\n"
         "Script error at line 18 (GENE_LOSS = LOCATION:(1,1);POPULATION:1;GENE_TYPE:P;SUB_NUM:1;COUNT:0.5): "
         "GENE_LOSS: population 1 has none of the genes named by SUB_NUM; nothing is done\n"
         "Script error at line 19 (ADD_PHAGE = LOCATION:(1,1);P_SIZE:1e6;TYPE:1000000;VIRULENCE:0.3): ADD_PHAGE: "
         "bad value of TYPE: gene numbers end at 32, not 1000000; nothing is done\n"
         "Script error at line 20 (ADD_PHAGE = LOCATION:(1,1);P_SIZE:inf;TYPE:1;VIRULENCE:0.3): ADD_PHAGE: bad value "
         "of P_SIZE: \"inf\" is not a finite number; nothing is done\n"
         "Script error at line 21 (HGT = LOCATION:(1,1);ACCEPTOR:1;DONOR:1;SUB_NUM:1;P_SIZE:nan): "
         "HORIZONTAL_TRANSFER: bad value of P_SIZE: \"nan\" is not a finite number; nothing is done\n"
         "8 script problems\n",
         3},
        {"a probability whose period does not fit an integer means never",
         {population, "SIZE = 1e6", "GENE_N = 1; allele_values = 1, 2; allele_concentrations = 0.5, 0.5", "end pop",
          "MUT_PROBABILITY = 1e-20", "GENE_LOSS_PROBABILITY = 1e-30", "HOR_NS_PROBABILITY = 1e-25"},
         {"S_ITERATE = 3"},
         "",
         0},
    };
    // All cases reuse the same script.txt and log.txt, so each run overwrites the previous case's
    // files.
    for (const auto& c : cases) {
        writeFile("script.txt", script(c.declarations, c.commands));
        Result result = runProgram("script.txt --seed 3");
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(messages(), c.log) << c.name;
        // The console names the count; nothing when there is none.
        const std::string count = c.log.empty() ? std::string() : c.log.substr(c.log.rfind('\n', c.log.size() - 2) + 1);
        // The trailing newline is dropped and the pointer to the log is appended: "1 script
        // problem: see log.txt\n".
        EXPECT_EQ(result.err, c.log.empty() ? "" : count.substr(0, count.size() - 1) + ": see log.txt\n") << c.name;
        // Only the exit status of the lenient run is checked; its log replaces the strict run's
        // log.
        EXPECT_EQ(runProgram("script.txt --seed 3 --lenient").status, 0) << c.name;
    }
}

TEST_F(ScriptDiagnosticsTest, AcceptsTrailingBlanksOnEveryLineAndCountsEveryFileLine) {
    // Blank and short lines count as lines; trailing blanks never matter.
    writeFile("script.txt", "\ndeclare \t\nx\n\nDIMENSION = 1D: 2  \nK_DAETH = 1\nend declare \nITERATE = 2 \n");
    // No --seed is given here, so the whole log is compared rather than the output of messages().
    Result result = runProgram("script.txt");
    EXPECT_EQ(result.status, 3);
    // The run still simulates despite the script problem, as shown by the first iteration's
    // message on standard output.
    EXPECT_NE(result.out.find("Iter #0 swapping history to disk"), std::string::npos) << result.out;
    // The stray "x" line and the trailing blanks and tabs produce no message; only the unknown key
    // is reported.
    EXPECT_EQ(readFile("log.txt"), "Run information: run-info.txt\n"
                                   "Script error at line 6 (K_DAETH = 1): unknown key K_DAETH; the line is skipped\n"
                                   "1 script problem\n");
}

// The --check run reports problems directly on standard error and prints the resolved settings on
// standard output. It leaves the directory as it was.
TEST_F(ScriptDiagnosticsTest, ChecksAScriptWithoutSimulatingOrTouchingTheDirectory) {
    writeFile("script.txt", script({"DIFUSION_RATE = 0.1", "ANTIVISCOSITY = 2"}, {"ITERATE = 50", "S_ITERATE = -1"}));
    // A log written beforehand must survive the check unchanged.
    writeFile("log.txt", "an earlier run's log\n");
    Result result = runProgram("--check script.txt");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err,
              "Script error at line 9 (DIFUSION_RATE = 0.1): unknown key DIFUSION_RATE (did you mean DIFFUSION_RATE?); "
              "the line is skipped\n"
              "Script error at line 13 (S_ITERATE = -1): cannot read \"-1\" as a count: a count cannot be negative; the "
              "command is skipped\n");
    // rfind(text, 0) == 0 checks that the output starts with the loading line and the first
    // resolved settings.
    EXPECT_EQ(result.out.rfind("2D version is loading...\nResolved settings of script.txt:\nDIMENSION = 2D: 2x1x1\n", 0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("\nANTIVISCOSITY = 2\n"), std::string::npos);
    // The misspelled key was skipped, so DIFFUSION_RATE shows the value 0.
    EXPECT_NE(result.out.find("\nDIFFUSION_RATE = 0\n"), std::string::npos);
    EXPECT_NE(result.out.find("\nsubstrate N1 = N0; distribution HOMOGENEOUS\n"), std::string::npos);
    // The summary is the last line that starts with "Check: ".
    EXPECT_EQ(result.out.substr(result.out.rfind("Check: ")), "Check: 2 script problems\n");
    // Nothing was simulated and nothing in the directory changed.
    EXPECT_EQ(result.out.find("swapping history"), std::string::npos);
    EXPECT_EQ(readFile("log.txt"), "an earlier run's log\n");
    // None of these run outputs may have been created by the check.
    for (const char* output : {"popSize.txt", "events.txt", "run-info.txt", "statistics", "popCodes.txt"})
        EXPECT_FALSE(fs::exists(output)) << output;

    // A script with no problems must give status 0 and nothing on standard error.
    writeFile("clean.txt", script({}, {"ITERATE = 5"}));
    Result clean = runProgram("--check clean.txt");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.out.substr(clean.out.rfind("Check: ")), "Check: no script problems\n");
}

// The run is given the argument 2 and seed 17; the test checks that run-info.txt records them and
// the script's exact bytes.
TEST_F(ScriptDiagnosticsTest, RecordsTheRunsProvenanceInRunInfo) {
    const std::string text = script({"ANTIVISCOSITY = 3", "POPULATION = 1", "SIZE = 1000", "end pop"}, {"ITERATE = 2"});
    writeFile("script.txt", text);
    Result result = runProgram("script.txt 2 --seed 17");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string info = readFile("run-info.txt");
    // CRC-32 of the exact text written to script.txt, formatted as 8 lowercase hexadecimal digits
    // to match the "script crc32" line.
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(crc.checksum()));
    // Every entry after the first starts with a newline, so each match must be a whole line rather
    // than the tail of a longer one.
    const std::string expected[] = {
        "# microcosm run information: one \"key = value\" per line\n",
        "\ncommand line = " + std::string(MICROCOSM_BINARY) + " script.txt 2 --seed 17\n",
        "\nmodel = 2\n",
        "\nseed = 17\n",
        "\nscript = " + (fs::current_path() / "script.txt").string() + "\n",
        "\nscript crc32 = " + std::string(checksum) + "\n",
        "\nstatus = completed\n",
        "\nexit status = 0\n",
        "\nscript problems = 0\n",
        // A value set in the script and one left to its default.
        "\nANTIVISCOSITY = 3\n",
        "\nDIFFUSION_RATE = 0\n",
        "\nBETA_MEAN_SS = 0.5\n",
        "\nDIMENSION = 2D: 2x1x1\n",
        "\npopulation 1 = P1; INCREASER SYMBIOTIC; K_DEATH 0 (stored); K_FLOW 1; MOTILITY 0; SIZE 1000; distribution "
        "HOMOGENEOUS\n",
    };
    // Each line is searched for separately, so their order in run-info.txt is not checked.
    for (const auto& line : expected) EXPECT_NE(info.find(line), std::string::npos) << line << "\nin\n" << info;
    // Only the presence and the first two digits of the start and end values are checked.
    EXPECT_NE(info.find("\nstart = 20"), std::string::npos);
    EXPECT_NE(info.find("\nend = 20"), std::string::npos);
    // With --seed, the log starts with the seed line, followed by the line naming run-info.txt.
    EXPECT_EQ(readFile("log.txt").rfind("Random seed: 17\nRun information: run-info.txt\n", 0), 0u);

    // A run with problems says so in the same place (read by tools/sweep).
    writeFile("script.txt", script({"K_DAETH = 1"}));
    EXPECT_EQ(runProgram("script.txt").status, 3);
    // The status, exit status and problem count must appear as consecutive lines in that order.
    EXPECT_NE(readFile("run-info.txt").find("\nstatus = completed with script problems\nexit status = 3\n"
                                            "script problems = 1\n"),
              std::string::npos)
        << readFile("run-info.txt");
}
