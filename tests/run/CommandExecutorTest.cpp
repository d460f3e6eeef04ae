/*
 * Tests the command stage of a script run. Each test builds a script from a declaration block plus
 * commands, runs it on the reset Processor3D singleton, and then checks the lattice, processor
 * fields, log.txt, events.txt or captured output. runCommands is the shared path. It has to run
 * before log(), so that the log file read is the one that run just wrote. Tests that need another
 * world shape pass their own declaration lines, which replace all of the defaults.
 */
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/RunStatus.h"
#include "base/Settings.h"
#include "run/Processor3D.h"
#include <filesystem>
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"

namespace {
// Runs a script made of a small world (3 x 3 lattice, 3 NS and 1 SS
// substrates) and the given commands; returns the processor after the run.
class CommandExecutorTest : public FreshWorldTest {
protected:
    Processor3D& runCommands(const std::vector<std::string>& commands,
                             std::vector<std::string> world = {"DIM = 2D: 3x3", "VOLUME = 9", "NONSPEC = 3",
                                                               "SPEC = 1", "SUBSTRATES_NS = 1, 1, 1",
                                                               "SUBSTRATES_SS = 1", "INFLOW_NS = 0.1, 0.2, 0.3"}) {
        // Every call starts from the reset instance, so the cases in a loop do not see each
        // other's inflow, flow or held substrates.
        Processor3D& processor = Processor3D::resetInstance();
        processor.scriptLines = {"declare"};
        processor.scriptLines.insert(processor.scriptLines.end(), world.begin(), world.end());
        processor.scriptLines.push_back("end declare");
        processor.scriptLines.insert(processor.scriptLines.end(), commands.begin(), commands.end());
        // Stdout is captured only while run() executes, and the text is stored before the capture
        // goes out of scope.
        CaptureStream out(std::cout);
        // run() is expected to succeed even when commands are refused: refusals are reported and
        // counted, not fatal.
        EXPECT_TRUE(processor.run());
        stdoutText = out.text();
        return processor;
    }
    // The log of the run without its first line, which names run-info.txt.
    static std::string log() {
        const std::string text = readFile("log.txt");
        const std::string first = "Run information: run-info.txt\n";
        // rfind(first, 0) == 0 is a prefix test. If the prefix is missing, the expectation fails
        // and the whole text is returned, so the failure message shows what the log held.
        EXPECT_EQ(text.rfind(first, 0), 0u) << text;
        return text.substr(text.rfind(first, 0) == 0 ? first.size() : 0);
    }
    // What the most recent runCommands printed to stdout; later runs overwrite it.
    std::string stdoutText;
};
}  // namespace

// "set_nssc = 2:0.5" is written in lower case and addresses nonspecific substrate 2, which is
// index 1 of the inflow arrays.
TEST_F(CommandExecutorTest, ChangesTheInflowOfBoundarySites) {
    // A 3 x 3 x 3 lattice: only the centre site is not on the boundary.
    Processor3D& p = runCommands({"set_nssc = 2:0.5"}, {"DIM = 3x3x3", "VOLUME = 27", "NONSPEC = 3", "SPEC = 1",
                                                        "SUBSTRATES_NS = 1, 1, 1", "SUBSTRATES_SS = 1",
                                                        "INFLOW_NS = 0.1, 0.2, 0.3"});
    // Walks all 27 sites. The 26 boundary sites must carry the declared inflow with substrate 2
    // replaced by 0.5. The centre site has 0 for every substrate, so inflow applies to boundary
    // sites only.
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 3; ++j)
            for (uint64_t k = 0; k < 3; ++k) {
                const bool centre = i == 1 && j == 1 && k == 1;
                const auto& inflow = p.lattice->site(i, j, k)->siteInflow();
                EXPECT_FLOAT_EQ(inflow[1], centre ? 0.0f : 0.5f);
                EXPECT_FLOAT_EQ(inflow[0], centre ? 0.0f : 0.1f);
            }
    // The processor-wide inflow list changes too, not only the per-site copies.
    EXPECT_FLOAT_EQ(p.nsInflow[1], 0.5f);
    // The old value 0.2 comes from INFLOW_NS. "Iter 1" is the starting generation, because no
    // ITERATE has run yet. The same line is expected in both log.txt and events.txt.
    EXPECT_EQ(log(), "Iter 1:\tNON SPECIFIC SUBSTRATE concentration became 0.5 (was 0.2)\n");
    EXPECT_EQ(readFile("events.txt"), "Iter 1:\tNON SPECIFIC SUBSTRATE concentration became 0.5 (was 0.2)\n");
}

TEST_F(CommandExecutorTest, ReportsRefusedCommandsWithTheirFileLine) {
    // Each command is file line 10 (declare, 7 world lines, end declare);
    // every refusal is one counted script problem and changes nothing.
    struct Case {
        std::string command;
        // An empty reason marks the one accepted line, a comment, which must log nothing and count
        // no problem.
        std::string why;  // "" when the command is accepted
    };
    const Case cases[] = {
        {"SET_NSSC = 4:1.0", "Warning! No such nonspecific substrate: 4"},
        {"SET_NSSC = 1", "Wrong number of arguments in command SET_NSSC: 1"},
        {"SET_NSSC = x:1", "cannot read \"x\" as an unsigned 64-bit integer"},
        {"SET_NSSC = 1:nan", "\"nan\" is not a finite number"},
        {"SET_NSSC = 1:-5", "SET_NSSC = -5 is refused: it must be a finite number of at least 0"},
        {"SET_NSSC = -1:5", "cannot read \"-1\" as a count: a count cannot be negative"},
        {"BUFFER_OFF = LOCATION:(2,2);N:1:5.0", "Wrong number of arguments in command BUFFER_OFF: 3"},
        {"BUFFER_ON = LOCATION:(2,2);N:1", "Wrong number of arguments in command BUFFER_ON: 2"},
        {"BUFFER_ON = LOCATION:(2,2)", "You must specify location in command BUFFER_ON!"},
        {"BUFFER_ON = LOCATION:(2,2);N:-2147483648:1", "BUFFER_ON: there is no substrate N-2147483648"},
        {"BUFFER_OFF = LOCATION:(2,2);S:2", "BUFFER_OFF: there is no substrate S2"},
        {"BUFFER_ON = LOCATION:(2,2);N:1:-1", "BUFFER_ON = -1 is refused: it must be a finite number of at least 0"},
        {"BUFFER_ON = LOCATION:(4,1);N:1:5", "the location (4,1,1) lies outside the lattice"},
        {"BUFFER_ON = LOCATION:(-1,2);N:1:5", "the location \"(-1,2)\" cannot be used"},
        {"ITERATE", "the command ITERATE needs an argument after \"=\""},
        {"ITERATE 200", "the command ITERATE needs \"=\" before its argument"},
        {"ITERATE = -x", "cannot read \"-x\" as a count: a count cannot be negative"},
        {"ITERATE = -1", "cannot read \"-1\" as a count: a count cannot be negative"},
        {"S_ITERRATE = 300", "unknown command S_ITERRATE (did you mean S_ITERATE?)"},
        {"ADD_PHAGES = LOCATION:(1,1)", "unknown command ADD_PHAGES (did you mean ADD_PHAGE?)"},
        {"unknown = 5", "unknown command UNKNOWN"},
        {"SUB_CYCLE = N:1;LOCATION:(1,1)", "You should declare the cell coordinates in the SUB_CYCLE instruction!"},
        {"SUB_CYCLE = LOCATION:(1,1);S:2", "Error in SUB_CYCLE instruction: there is no such a substrate: S2"},
        {"SUB_CYCLE = LOCATION:(1,1);N:1;CONCENTRATION:0",
         "Error in SUB_CYCLE instruction: concentration must be above zero!"},
        {"SUB_CYCLE = LOCATION:(1,1);N:1;DURATION:0", "Error in SUB_CYCLE instruction: duration must be above zero!"},
        {"SUB_CYCLE = LOCATION:(1,1);N:1;PERIOD:-1", "Error in SUB_CYCLE instruction: period must be above zero!"},
        {"SUB_WAVE = LOCATION:(1,1)", "You should declare the cell coordinates in the SUB_WAVE instruction!"},
        {"SUB_WAVE = START_LOCATION:(1,1);N:1;TYPE:BOUNCE",
         "Error in SUB_WAVE instruction: type must be either reflected or periodic!"},
        {"// ITERATE = 10", ""},
    };
    for (const auto& c : cases) {
        Processor3D& p = runCommands({c.command});
        std::string expected;
        if (!c.why.empty()) {
            // The negative location is the only case whose location parsing also writes a warning
            // line, and that warning comes before the script error.
            if (c.command == "BUFFER_ON = LOCATION:(-1,2);N:1:5")
                expected = "Warning at line 10: Bad cell location \"(-1,2)\": cannot read \"-1\" as a count: a count "
                           "cannot be negative\n";
            // Each refused command produces its error line followed by a run-end summary of one
            // script problem.
            expected += "Script error at line 10 (" + c.command + "): " + c.why + "; the command is skipped\n" +
                        "1 script problem\n";
        }
        EXPECT_EQ(log(), expected) << c.command;
        EXPECT_EQ(RunStatus::scriptProblems(), c.why.empty() ? 0u : 1u) << c.command;
        // These checks show a refused command changes nothing: nonspecific substrate 1 keeps its
        // declared inflow 0.1, the flow stays zero, and site (1,1,0), which is location (2,2) in
        // 1-based coordinates, holds no substrate.
        EXPECT_FLOAT_EQ(p.nsInflow[0], 0.1f) << c.command;
        EXPECT_EQ(p.flow, (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << c.command;
        EXPECT_TRUE(p.lattice->site(1, 1, 0)->nsHeld().empty()) << c.command;
        // The generation staying at 1 shows that no refused ITERATE or S_ITERATE advanced the run.
        EXPECT_EQ(p.generation, 1) << c.command;
    }
}

TEST_F(CommandExecutorTest, ChecksCommandsWithoutSimulatingInCheckMode) {
    Processor3D& processor = Processor3D::resetInstance();
    // In check mode, commands are parsed and validated but not simulated.
    processor.checkOnly = true;
    processor.scriptLines = {"declare", "DIM = 2D: 2x2", "end declare", "ITERATE = 5", "S_ITERATE = 5",
                             "ITERATE = -5"};
    CaptureStream err;
    CaptureStream out(std::cout);
    EXPECT_TRUE(processor.run());
    // ITERATE = 5 and S_ITERATE = 5 are accepted, yet the generation stays 1 because nothing is
    // simulated.
    EXPECT_EQ(processor.generation, 1);
    // The error output holds only the refusal line, with no "1 script problem" summary after it.
    EXPECT_EQ(err.text(), "Script error at line 6 (ITERATE = -5): cannot read \"-5\" as a count: a count cannot be "
                          "negative; the command is skipped\n");
    // Check mode writes neither the log nor the run-information file.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_FALSE(std::filesystem::exists("run-info.txt"));
}

TEST_F(CommandExecutorTest, HoldsAndReleasesSubstrates) {
    // Location (2,2) becomes site (1,1,0) and (1,2) becomes (0,1,0). "N:1" and "S:1" are held
    // under key 0 of the nonspecific and specific maps, with the given amounts.
    Processor3D& p = runCommands({"BUFFER_ON = LOCATION:(2,2);N:1:5.0", "BUFFER_ON = LOCATION:(1,2);S:1:2.5"});
    EXPECT_EQ(p.lattice->site(1, 1, 0)->nsHeld(), (std::map<int32_t, float>{{0, 5.0f}}));
    EXPECT_EQ(p.lattice->site(0, 1, 0)->ssHeld(), (std::map<int32_t, float>{{0, 2.5f}}));
    Processor3D& q =
        runCommands({"BUFFER_ON = LOCATION:(2,2);N:1:5.0", "BUFFER_OFF = LOCATION:(2,2);N:1", "ITERATE = 1"});
    // BUFFER_OFF without an amount removes the held substrate. The empty log shows that buffer
    // commands and a plain ITERATE write no log lines.
    EXPECT_TRUE(q.lattice->site(1, 1, 0)->nsHeld().empty());
    EXPECT_EQ(log(), "");
}

TEST_F(CommandExecutorTest, RecordsFlowChangesEvenWhenRefused) {
    Processor3D& p = runCommands({"SET_FLOW = (0.1, 0.2)", "SET_F = (1,2,3,4)"});
    // Two flow values set x and y; z stays 0.
    EXPECT_FLOAT_EQ(p.flow[0], 0.1f);
    EXPECT_FLOAT_EQ(p.flow[1], 0.2f);
    // The refused SET_F line is reported and leaves the flow unchanged, yet it still records a
    // "Flow became" line whose new and old values are equal. That line comes after the error line.
    EXPECT_EQ(log(),
              "Iter 1:\tFlow became (x=0.1, y=0.2, z=0) (was (x=0, y=0, z=0))\n"
              "Script error at line 11 (SET_F = (1,2,3,4)): Bad flow instruction!\n"
              "Iter 1:\tFlow became (x=0.1, y=0.2, z=0) (was (x=0.1, y=0.2, z=0))\n"
              "1 script problem\n");
}

TEST_F(CommandExecutorTest, AddsSubstrateCyclesAndWaves) {
    // ITERATE = 2 runs generations 1 and 2, so the commands after it are logged at Iter 3, and the
    // first pattern's start is 3. Location (2,1) becomes (1,0,0), and START_LOCATION (1,3) becomes
    // (0,2,0).
    Processor3D& p = runCommands({"ITERATE = 2", "SUB_CYCLE = LOCATION:(2,1);N:2;CONCENTRATION:0.5;DURATION:10;PERIOD:90",
                                  "SUB_WAVE = START_LOCATION:(1,3);S:1;CONCENTRATION:2;DURATION:3;TYPE:PERIODIC",
                                  "SUB_CYCLE = LOCATION:(1,1);N:1;PERIODS:5;CONCENTRATION:1"});
    // The last SUB_CYCLE gives neither DURATION nor PERIOD. It is logged with duration 0 and
    // period 1000000, and its PERIODS:5 item changes neither of them.
    EXPECT_EQ(log(),
              "Iter 3:\tPeriodic Substrate Pattern added: location: (1, 0, 0), substrate N2: concentration=0.5, "
              "duration=10, period=90\n"
              "Iter 3:\tSubstrate wave initiated at: location: (0, 2, 0), substrate S1: concentration=2, peak "
              "duration=3, type=PERIODIC\n"
              "Iter 3:\tPeriodic Substrate Pattern added: location: (0, 0, 0), substrate N1: concentration=1, "
              "duration=0, period=1000000\n");
    // Both SUB_CYCLE lines add nonspecific patterns, while the single SUB_WAVE on S1 is the only
    // specific-substrate wave.
    ASSERT_EQ(p.lattice->nsPatterns().size(), 2u);
    EXPECT_EQ(p.lattice->nsPatterns()[0].start, 3);
    EXPECT_EQ(p.lattice->ssWaves().size(), 1u);
}

TEST_F(CommandExecutorTest, SwapsTheHistoryEveryPeriod) {
    // On a 10x10x10 lattice the history period is 100. Over 250 iterations the history is swapped
    // at iterations 0, 100 and 200, and again at 250, the last one.
    runCommands({"ITERATE = 250"}, {"DIM = 10x10x10"});
    EXPECT_EQ(stdoutText,
              "Iter #0 swapping history to disk\nIter #100 swapping history to disk\n"
              "Iter #200 swapping history to disk\nIter #250 swapping history to disk\n");
    Processor3D& p = Processor3D::instance();
    // 250 iterations that start from generation 1 end at generation 251.
    EXPECT_EQ(p.generation, 251);
    struct Case {
        int32_t nx, ny, nz, period;
    };
    // historyPeriod depends only on nx, ny and nz. The expected periods are 100 for 1000 sites,
    // 400 for 25 sites, 1000 for a single site and 100 for 10000 sites.
    for (const Case& c : {Case{10, 10, 10, 100}, Case{5, 5, 1, 400}, Case{1, 1, 1, 1000}, Case{100, 100, 1, 100}}) {
        p.nx = c.nx;
        p.ny = c.ny;
        p.nz = c.nz;
        EXPECT_EQ(p.historyPeriod(), c.period);
    }
}

TEST_F(CommandExecutorTest, StochasticIterationDrawsOncePerSiteWithoutEvents) {
    // The test relies on Clock::setSeed(100) leaving Random in the same state that
    // Random::srand(100) gives.
    Clock::setSeed(100);
    runCommands({"S_ITERATE = 3"}, {"DIM = 2D: 2x2"});
    const int32_t after = Random::rand();
    Random::srand(100);
    // Three stochastic iterations over the 2 x 2 = 4 sites make 12 draws. If the next value
    // matches, the run made exactly one draw per site per iteration and no other draws.
    for (int draw = 0; draw < 3 * 4; ++draw) Random::rand();
    EXPECT_EQ(after, Random::rand());
}
