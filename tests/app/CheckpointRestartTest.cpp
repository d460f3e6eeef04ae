// Whole-run tests of checkpoints: a run restarted from a checkpoint writes
// the same bytes as the run that was never interrupted, and a checkpoint
// that does not fit the program, the script or the directory is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program in `dir` with arguments; its stderr goes to a file beside
// `dir` (so `dir` should lie inside the test's temporary directory).
Result runIn(const fs::path& dir, const std::string& arguments) {
    Result result;
    const fs::path errFile = dir.parent_path() / (dir.filename().string() + ".stderr");
    const std::string command = "cd \"" + dir.string() + "\" && \"" + MICROCOSM_BINARY + "\" " + arguments + " 2>\"" +
                                errFile.string() + "\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = readFile(errFile);
    return result;
}

// Every regular file under `dir`, by relative path, with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path());
    return files;
}

// Two producers and consumers on a 3 x 2 lattice with flow, diffusion,
// random genetic events, a wave and a substrate cycle (the commands follow).
const char* kSmallWorld = R"(declare
DIMENSION = 2D: 3x2
VOLUME = 6e-6
DIFFUSION_RATE = 0.05
FLOW = (0.1, 0)
NONSPECIFIC = 2
SPECIFIC = 1
SUBSTRATES_NS = 1.0, 0.5
SUBSTRATES_SS = 0.0
INFLOW_NS = 1.0, 0.5
MUT_PROBABILITY = 0.05
HOR_PROBABILITY = 0.05
GENE_LOSS_PROBABILITY = 0.05
POPULATION = 1
SIZE = 6e6
POP_NAME = Producer
INCREASER = LIEBIG
K_DEATH = 1e-9
K_FLOW = 0.5
GENE_N = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5
GENE_P = 1; allele_values = 0.5, 1.0; allele_concentrations = 0.5, 0.5
end pop
POPULATION = 2
SIZE = 6e5
POP_NAME = Consumer
INCREASER = LIEBIG
K_DEATH = 1e-9
GENE_N = 2; allele_values = 1.5; allele_concentrations = 1
GENE_S = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5
end pop
end declare
SUB_CYCLE = LOCATION:(1,1);N:1;CONCENTRATION:0.5;DURATION:2;PERIOD:3
ADD_PHAGE = LOCATION:(2,2);P_SIZE:1e6;TYPE:1;VIRULENCE:0.3
)";

// The same world on a 10 x 10 lattice, where the history swaps every 100
// generations, so that a periodic checkpoint falls inside a command.
std::string largeWorld() {
    std::string text = kSmallWorld;
    text.replace(text.find("3x2"), 3, "10x10");
    return text;
}

struct RestartCase {
    std::string name;
    std::string script;
    std::string options;         // model and options of the whole run
    std::string restartOptions = {};  // options the restart repeats
};

std::ostream& operator<<(std::ostream& out, const RestartCase& c) { return out << c.name; }

class CheckpointRestartTest : public ::testing::TestWithParam<RestartCase> {
protected:
    TempWorkDir dir;
};

}  // namespace

// The whole run writes a checkpoint and goes on to its end; a copy of its
// directory restarted from the checkpoint (its later outputs are cut off
// and written again) must end with exactly the same files.
TEST_P(CheckpointRestartTest, RestartedRunWritesTheSameBytes) {
    const RestartCase& c = GetParam();
    const fs::path whole = dir.path() / "whole";
    const fs::path restarted = dir.path() / "restarted";
    fs::create_directory(whole);
    writeFile(whole / "script.txt", c.script);

    const Result first = runIn(whole, "script.txt " + c.options);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(fs::exists(whole / "state.ckp")) << readFile(whole / "log.txt");
    fs::copy(whole, restarted, fs::copy_options::recursive);

    const Result again = runIn(restarted, c.restartOptions + " --restart state.ckp script.txt");
    ASSERT_EQ(again.status, 0) << again.err;
    // It went on from the checkpoint: the first swap of the run is not repeated.
    EXPECT_EQ(again.out.find("Iter #0 swapping"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("swapping history to disk"), std::string::npos) << again.out;

    const auto expected = contents(whole);
    const auto actual = contents(restarted);
    ASSERT_GT(expected.size(), 10u);
    // run-info.txt names the run's own command line and times; the restarted
    // run's says it completed.
    EXPECT_NE(actual.at("run-info.txt").find("status = completed"), std::string::npos) << actual.at("run-info.txt");
    for (const auto& [file, bytes] : expected) {
        if (file == "run-info.txt") continue;
        auto found = actual.find(file);
        ASSERT_NE(found, actual.end()) << file << " is missing after the restart";
        EXPECT_TRUE(found->second == bytes) << file << " differs after the restart";
    }
    for (const auto& [file, bytes] : actual) EXPECT_TRUE(expected.count(file)) << file << " is new after the restart";
}

INSTANTIATE_TEST_SUITE_P(
    BothModels, CheckpointRestartTest,
    ::testing::Values(
        // Model-1 growth and the infected populations the phages make draw
        // their random numbers from the clock unless the run has a seed: only
        // seeded runs repeat themselves (an unseeded pair of runs agrees only
        // while the clock's second favours it).
        RestartCase{"Iterate_Model1", std::string(kSmallWorld) + "ITERATE = 100\nCHECKPOINT = state.ckp\nITERATE = 100\n",
                    "--seed 3 1"},
        RestartCase{"Iterate_Model2", std::string(kSmallWorld) + "ITERATE = 100\nCHECKPOINT = state.ckp\nITERATE = 100\n",
                    "--seed 3 2"},
        RestartCase{"SeededStochastic_Model1",
                    std::string(kSmallWorld) + "S_ITERATE = 100\nCHECKPOINT = state.ckp\nS_ITERATE = 100\n",
                    "--seed 11 1"},
        RestartCase{"SeededStochastic_Model2",
                    std::string(kSmallWorld) + "S_ITERATE = 100\nCHECKPOINT = state.ckp\nS_ITERATE = 100\n",
                    "--seed 11 2"},
        // Taken at generation 201, inside the command (step 200 of 250).
        RestartCase{"PeriodicInsideIterate_Model1", largeWorld() + "ITERATE = 250\n",
                    "--seed 3 --checkpoint-every 150 state.ckp 1"},
        RestartCase{"PeriodicInsideSeededStochastic_Model1", largeWorld() + "S_ITERATE = 250\n",
                    "--seed 4 --checkpoint-every 150 state.ckp 1"},
        RestartCase{"PeriodicInsideSeededStochastic_Model2", largeWorld() + "S_ITERATE = 250\n",
                    "--seed 4 --checkpoint-every 150 state.ckp 2"},
        // Snapshots 0 to 90 before the checkpoint (generation 101), 120 to
        // 180 after it: the restart keeps the first, writes the others and
        // lists all of them in vtk/lattice.pvd.
        RestartCase{"ParaViewSnapshots_Model1",
                    std::string(kSmallWorld) + "S_ITERATE = 100\nCHECKPOINT = state.ckp\nS_ITERATE = 100\n",
                    "--seed 5 --vtk 30 1", "--vtk 30"}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

namespace {

class CheckpointRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = dir.path() / "run";
        fs::create_directory(run_);
        writeFile(run_ / "script.txt", std::string(kSmallWorld) + "ITERATE = 20\nCHECKPOINT = state.ckp\nITERATE = 20\n");
        const Result first = runIn(run_, "script.txt 2");
        ASSERT_EQ(first.status, 0) << first.err;
    }

    // A copy of the finished run, changed by `change`, restarted with `arguments`.
    Result restartCopy(const std::string& name, const std::function<void(const fs::path&)>& change,
                       const std::string& arguments) {
        const fs::path copy = dir.path() / name;
        fs::copy(run_, copy, fs::copy_options::recursive);
        change(copy);
        before_ = contents(copy);
        const Result result = runIn(copy, arguments);
        after_ = contents(copy);
        return result;
    }

    TempWorkDir dir;
    fs::path run_;
    std::map<std::string, std::string> before_;
    std::map<std::string, std::string> after_;
};

void patchByte(const fs::path& file, std::streamoff at, char value) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(at);
    io.put(value);
}

}  // namespace

TEST_F(CheckpointRefusalTest, RefusesCheckpointsThatDoNotFitAndChangesNothing) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        std::string arguments;
        std::string message;
    };
    const auto nothing = [](const fs::path&) {};
    // A run still going on in the directory: its lock names a living process
    // (this test's own).
    const std::string lockedDirectory = (dir.path() / "locked").string();
    const Case cases[] = {
        {"locked",
         [](const fs::path& d) { writeFile(d / "microcosm.lock", std::to_string(static_cast<long>(getpid())) + "\n"); },
         "--restart state.ckp script.txt",
         "microcosm: cannot restart: Another run (process " + std::to_string(static_cast<long>(getpid())) +
             ") is using the directory " + lockedDirectory + " (lock file microcosm.lock): this run is not started\n"},
        {"changed_script",
         [](const fs::path& d) {
             std::ofstream(d / "script.txt", std::ios::app) << "ITERATE = 5\n";
         },
         "--restart state.ckp script.txt",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" was taken with another script than \"script.txt\" "
         "(or the script has changed since); restart with the script of the run\n"},
        // The format version follows the 21-byte magic line.
        {"other_version", [](const fs::path& d) { patchByte(d / "state.ckp", 21, 7); },
         "--restart state.ckp script.txt",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" has format version 7; this program reads "
         "version 2 only\n"},
        {"not_a_checkpoint", [](const fs::path& d) { writeFile(d / "state.ckp", "declare\nend declare\n"); },
         "--restart state.ckp script.txt", "microcosm: cannot restart: \"state.ckp\" is not a microcosm checkpoint\n"},
        {"damaged",
         [](const fs::path& d) {
             const auto size = static_cast<std::streamoff>(fs::file_size(d / "state.ckp"));
             patchByte(d / "state.ckp", size - 3, 'x');
         },
         "--restart state.ckp script.txt",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" is damaged: its contents do not match their "
         "length and checksum\n"},
        {"cut_short", [](const fs::path& d) { fs::resize_file(d / "state.ckp", 30); }, "--restart state.ckp script.txt",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" is damaged: it ends inside its header\n"},
        {"missing", [](const fs::path& d) { fs::remove(d / "state.ckp"); }, "--restart state.ckp script.txt",
         "microcosm: cannot restart: cannot read the checkpoint \"state.ckp\": No such file or directory\n"},
        {"other_model", nothing, "--restart state.ckp script.txt 1",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" was taken with population model 2, not 1\n"},
        {"other_seed", nothing, "--seed 3 --restart state.ckp script.txt",
         "microcosm: cannot restart: the checkpoint \"state.ckp\" was taken without --seed, not with --seed 3\n"},
        {"missing_script", nothing, "--restart state.ckp other.txt",
         "Script error: the script \"other.txt\" cannot be opened: No such file or directory\n"
         "microcosm: cannot restart: cannot read the script \"other.txt\"\n"},
        {"outputs_of_another_directory", [](const fs::path& d) { fs::resize_file(d / "popSize.txt", 5); },
         "--restart state.ckp script.txt",
         "microcosm: cannot restart: the output file \"popSize.txt\" is shorter than when the checkpoint was taken; "
         "restart in the working directory of the interrupted run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = restartCopy(c.name, c.change, c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_TRUE(before_ == after_) << "a refused restart changed the directory";
    }
}

TEST_F(CheckpointRefusalTest, ACheckpointThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
    const fs::path other = dir.path() / "unwritable";
    fs::create_directory(other);
    writeFile(other / "script.txt",
              std::string(kSmallWorld) + "ITERATE = 5\nCHECKPOINT = missing/dir/state.ckp\nITERATE = 5\n");
    // (The exit status of a run with a failed output is the run status's business.)
    const Result result = runIn(other, "script.txt");
    const std::string log = readFile(other / "log.txt");
    EXPECT_NE(log.find("Checkpoint at generation 6: missing/dir/state.ckp\n"
                       "Checkpoint \"missing/dir/state.ckp\" could not be written: No such file or directory\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(other / "missing"));
    // The run went on to its end.
    EXPECT_NE(result.out.find("Iter #10 swapping history to disk"), std::string::npos) << result.out;
}

TEST(CheckpointOptionsTest, RefusesIncompleteCheckpointOptions) {
    TempWorkDir dir;
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::string every =
        "microcosm: --checkpoint-every needs a positive number of generations and a file (see --help)\n";
    const Case cases[] = {
        {"script.txt --checkpoint-every 0 state.ckp", every},
        {"script.txt --checkpoint-every ten state.ckp", every},
        {"script.txt --checkpoint-every 100", every},
        {"script.txt --restart", "microcosm: --restart needs a checkpoint file (see --help)\n"},
    };
    const fs::path run = dir.path() / "run";
    fs::create_directory(run);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = runIn(run, c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(fs::exists(run / "log.txt"));
    }
}

// Script messages after a restart name the file line of the command, as the
// uninterrupted run's do: the script's blank lines are not kept as commands,
// so the kept line's index differs from its file line.
TEST(CheckpointScriptLinesTest, MessagesAfterARestartNameTheFileLine) {
    TempWorkDir dir;
    const fs::path whole = dir.path() / "whole";
    const fs::path restarted = dir.path() / "restarted";
    fs::create_directory(whole);
    const std::string beforeBadLine = std::string(kSmallWorld) + "ITERATE = 10\nCHECKPOINT = state.ckp\n\n\n\n";
    writeFile(whole / "script.txt", beforeBadLine + "ITERATE = ten\nITERATE = 5\n");
    const auto fileLine = std::count(beforeBadLine.begin(), beforeBadLine.end(), '\n') + 1;
    const std::string message = "Script error at line " + std::to_string(fileLine) +
                                " (ITERATE = ten): cannot read \"ten\" as an unsigned 64-bit integer; the command is "
                                "skipped\n";

    const Result first = runIn(whole, "script.txt 1");
    ASSERT_EQ(first.status, 3) << first.err;
    const std::string log = readFile(whole / "log.txt");
    ASSERT_NE(log.find(message), std::string::npos) << log;
    fs::copy(whole, restarted, fs::copy_options::recursive);

    const Result again = runIn(restarted, "--restart state.ckp script.txt");
    EXPECT_EQ(again.status, 3) << again.err;
    // The log is cut back to the checkpoint and written again from there.
    EXPECT_EQ(readFile(restarted / "log.txt"), log);
    EXPECT_FALSE(fs::exists(restarted / "microcosm.lock"));
}
