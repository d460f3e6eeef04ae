/*
 * Checks ProgressLine: format builds the line from the command, steps done of total, generation
 * and seconds elapsed, and an update loop whose output is not a terminal writes nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "run/ProgressLine.h"
#include "support/TestSupport.h"

TEST(ProgressLineTest, FormatsGenerationRateAndTimeLeft) {
    EXPECT_EQ(ProgressLine::format("ITERATE", 0, 1000, 1, 0.0), "ITERATE: generation 1 (0/1000)");
    // 250 steps in 2.0 s give 125.0 gen/s, and the 750 steps left take 750 / 125 = 6.0 s.
    EXPECT_EQ(ProgressLine::format("ITERATE", 250, 1000, 251, 2.0),
              "ITERATE: generation 251 (250/1000), 125.0 gen/s, 6.0 s left");
}

TEST(ProgressLineTest, StaysSilentWhenOutputIsNotATerminal) {
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal here";
    CaptureStream out(std::cout);
    {
        ProgressLine progress("ITERATE", 100000);
        for (uint64_t s = 1; s <= 1000; ++s) progress.update(s, static_cast<int32_t>(s));
    }
    EXPECT_EQ(out.text(), "");
}
