/*
 * Checks that RunStatus turns what a run noted into an exit status ranked by severity: script
 * problems give 3, an output failure 4 and an interrupt 128 plus the signal number, with the worst
 * one winning. RunStatus keeps process-wide state, so every test resets it first.
 */
#include "base/RunStatus.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {
struct StatusCase {
    const char* name;
    uint64_t scriptProblems;
    bool outputFailure;
    int signal;
    bool lenient;
    int expected;
};

class RunStatusTest : public ::testing::TestWithParam<StatusCase> {
protected:
    // Reset on both sides so that counts and a noted failure from one case cannot reach the next
    // case or another test.
    void SetUp() override { RunStatus::reset(); }
    void TearDown() override { RunStatus::reset(); }
};

TEST_P(RunStatusTest, ExitStatusFollowsTheWorstThingNoted) {
    const StatusCase& c = GetParam();
    for (uint64_t i = 0; i < c.scriptProblems; ++i) RunStatus::noteScriptProblem();
    if (c.outputFailure) RunStatus::noteOutputFailure("popSize.txt: No space left on device");
    if (c.signal != 0) RunStatus::noteInterrupt(c.signal);
    EXPECT_EQ(RunStatus::exitStatus(c.lenient), c.expected);
    EXPECT_EQ(RunStatus::scriptProblems(), c.scriptProblems);
}

// SIGINT is 2 and SIGTERM 15, giving 130 and 143; the sigint case also notes an output failure, so
// an interrupt outranks it, and lenient clears only the script-problem status, never the 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunStatusTest,
    ::testing::Values(StatusCase{"clean", 0, false, 0, false, 0},
                      StatusCase{"scriptProblems", 2, false, 0, false, 3},
                      StatusCase{"scriptProblemsLenient", 2, false, 0, true, 0},
                      StatusCase{"outputFailureBeatsScript", 1, true, 0, false, 4},
                      StatusCase{"outputFailureEvenLenient", 0, true, 0, true, 4},
                      StatusCase{"sigint", 1, true, SIGINT, false, 130},
                      StatusCase{"sigterm", 0, false, SIGTERM, true, 143}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(RunStatusFailure, KeepsTheFirstOutputFailureAndResetForgetsIt) {
    RunStatus::reset();
    RunStatus::noteOutputFailure("first");
    RunStatus::noteOutputFailure("second");
    EXPECT_TRUE(RunStatus::outputFailed());
    EXPECT_EQ(RunStatus::firstOutputFailure(), "first");
    RunStatus::reset();
    EXPECT_FALSE(RunStatus::outputFailed());
    EXPECT_EQ(RunStatus::firstOutputFailure(), "");
}
}  // namespace
