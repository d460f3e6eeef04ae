#include <filesystem>
#include <string>
#include <vector>

#include <boost/algorithm/string.hpp>

#include "base/Settings.h"
#include "growth/InOutBreedingIncreaser.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Ten header lines, then the given records (one per line).
void writeConstructor(int32_t population, const std::vector<std::string>& records) {
    std::string text;
    for (int line = 1; line <= 10; ++line) text += "header line " + std::to_string(line) + "\n";
    for (const std::string& record : records) text += record + "\n";
    writeFile("fitnessConstructor" + std::to_string(population) + ".txt", text);
}

// A title, three unused numbers, then the range, each number with a trailing comment.
void writeRange(int32_t population, const std::string& rangeMin, const std::string& rangeMax) {
    writeFile("distrParameters" + std::to_string(population) + ".txt",
              "parameters\n7 unused\n8 unused\n9 unused\n" + rangeMin + " range min\n" + rangeMax + " range max\n");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    boost::split(result, text, boost::is_any_of("\n"));
    return result;
}

// One genotype: one N gene on nonspecific substrate 0 and two S genes with
// the alleles (ax, ay). The population has N = 200, K_FLOW 0.25, k = 0.0005,
// and its store share of substrate 0 is 50, so the N gene's fill level is
// 50/200 = 0.25; with CCONS_NSP G1 = 0.5, D = 0.25/0.5*F = 0.5*F and
// X' = X*0.5*F + X - 0.25*X - X*200*0.0005 = X*(0.5*F + 0.65).
struct Grower {
    double x = 100.0;
    int32_t nS = 2;
    std::vector<float> values;
    std::vector<int32_t> numbers{0, 0, 0};
    std::vector<double> nsShares{50.0};
    std::vector<double> ssShares{1.0};

    Grower(float ax, float ay) : values{1.0f, ax, ay} {}
    double grow(InOutBreedingIncreaser& strategy) const {
        return strategy.calculate(x, 1, nS, 0, values, numbers, nsShares, ssShares, 0.0005f, 0.25f, 200.0);
    }
};

class InOutBreedingIncreaserTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        Settings::growthCconsNsp = 0.5;
    }
};

// Flat landscape of height h1 (s1 = s2 = 0: P1 = h1, P2 = 0).
std::string flat(const std::string& start, const std::string& h1, const std::string& zoneValue,
                 const std::string& zoneOffset) {
    return start + " " + h1 + " 0 0 0 0 0 0 " + zoneValue + " " + zoneOffset;
}

TEST_F(InOutBreedingIncreaserTest, FirstCallLoadsLandscapeAndWritesViewEvenBelowTen) {
    // One cone of height 10 at (1, 1) falling by 1 per unit; a far zone
    // (radius (2-0)/2 + 10 = 11); a second record that starts at 100.
    writeConstructor(0, {"0 10 1 1 1 0 0 0 0 -10", "100 3 0.5 2 2 0.25 4 4 1.5 0.75"});
    writeRange(0, "0.0", "2.0");
    writeFile("dirName.txt", "results/run1\nsecond line ignored\n");
    InOutBreedingIncreaser strategy;
    EXPECT_FALSE(strategy.loaded());

    Grower small(1.0f, 1.0f);
    small.x = 5.0;
    CaptureStream log;
    EXPECT_EQ(small.grow(strategy), 0.0);
    EXPECT_EQ(log.text(), "");

    ASSERT_TRUE(strategy.loaded());
    EXPECT_EQ(strategy.rangeMin(), 0.0f);
    EXPECT_EQ(strategy.rangeMax(), 2.0f);
    const auto& records = strategy.landscapeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].start, 0);
    EXPECT_EQ(records[0].h1, 10.0f);
    EXPECT_EQ(records[0].zoneOffset, -10.0f);
    const LandscapeRecord& second = records[1];
    EXPECT_EQ(second.start, 100);
    EXPECT_EQ(second.h1, 3.0f);
    EXPECT_EQ(second.s1, 0.5f);
    EXPECT_EQ(second.x1, 2.0f);
    EXPECT_EQ(second.y1, 2.0f);
    EXPECT_EQ(second.unused, 0.0f);
    EXPECT_EQ(second.s2, 0.25f);
    EXPECT_EQ(second.x2, 4.0f);
    EXPECT_EQ(second.y2, 4.0f);
    EXPECT_EQ(second.zoneValue, 1.5f);
    EXPECT_EQ(second.zoneOffset, 0.75f);

    // The view of record 0 in the directory named by dirName.txt; below ten
    // no report is written even at the centre (1, 1).
    EXPECT_TRUE(fs::exists("results/run1/fitnessView_0_on_1_generation.txt"));
    EXPECT_FALSE(fs::exists("results/run1/peak_detected_0.txt"));
}

TEST_F(InOutBreedingIncreaserTest, ViewForRangeTopTwoHasSixLinesOfSixValues) {
    // Cone F = 10 - dist((x, y), (1, 1)); the zone (radius 11) never applies.
    writeConstructor(0, {"0 10 1 1 1 0 0 0 0 -10"});
    writeRange(0, "0.0", "2.0");
    InOutBreedingIncreaser strategy;
    Grower(1.0f, 1.0f).grow(strategy);

    // No dirName.txt: the view goes to the working directory.
    const std::vector<std::string> view = lines(readFile("fitnessView_0_on_1_generation.txt"));
    // Coordinates 1.0, 1.2, ..., 2.0000002 (single precision, the last still
    // below 2.0001): six lines, each closed by "\n" (so a seventh empty piece).
    ASSERT_EQ(view.size(), 7u);
    EXPECT_EQ(view[6], "");
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> values;
        boost::split(values, view[i], boost::is_any_of("\t"));
        ASSERT_EQ(values.size(), 7u);  // six values, each followed by a tab
        EXPECT_EQ(values[6], "");
    }
    // x = 1: F = 10 - (y - 1) for y = 1, 1.2, ..., 2.0000002.
    EXPECT_EQ(view[0], "10\t9.8\t9.6\t9.4\t9.2\t9\t");
    // x = 2.0000002 (dx = 1.0000002): F = 10 - sqrt(dx^2 + dy^2):
    // dy = 0 -> 9; 0.2 -> 10 - 1.0198041 = 8.9802; 0.4 -> 10 - 1.0770331 = 8.92297;
    // 0.6 -> 10 - 1.1661905 = 8.83381; 0.8 -> 10 - 1.2806251 = 8.71937; 1 -> 10 - 1.4142138 = 8.58579
    EXPECT_EQ(view[5], "9\t8.9802\t8.92297\t8.83381\t8.71937\t8.58579\t");
}

TEST_F(InOutBreedingIncreaserTest, FitnessTakesLargerTermAndZoneValueOutsideCircle) {
    // h1 = 10, s1 = 2 at (3, 4); s2 = 1 at (6, 8); zoneValue -1; range 0..20:
    // centre (10, 10), radius 10.
    writeConstructor(0, {"0 10 2 3 4 1 6 8 -1 0"});
    writeRange(0, "0", "20");
    InOutBreedingIncreaser strategy;
    Grower(0.0f, 0.0f).grow(strategy);
    ASSERT_EQ(strategy.landscapeRecords().size(), 1u);
    const LandscapeRecord& r = strategy.landscapeRecords()[0];
    struct Case {
        float x, y, expected;
    };
    const std::vector<Case> cases = {
        {3, 4, 10.0f},    // P1 = 10 - 0 = 10, P2 = 1*5 = 5
        {6, 8, 0.0f},     // P1 = 10 - 2*5 = 0, P2 = 0 (equal: P2)
        {9, 12, 5.0f},    // P1 = 10 - 2*10 = -10, P2 = sqrt(9 + 16) = 5
        {3, 8, 3.0f},     // P1 = 10 - 2*4 = 2, P2 = sqrt(9 + 0) = 3
        {4, 4, 8.0f},     // P1 = 10 - 2*1 = 8, P2 = sqrt(4 + 16) = 4.472136
        {0, 0, -1.0f},    // d^2 = 200 >= radius^2 = 100: zone value
        {10, 20, -1.0f},  // d = 10 = radius: zone value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_NEAR(strategy.fitness(c.x, c.y, r), c.expected, 1e-5f);
    }
}

TEST_F(InOutBreedingIncreaserTest, ZoneValueAppliesFromDistanceFiveWithZeroOffset) {
    // Flat height 4, zone value 1.5, zoneOffset 0, range 0..10: centre (5, 5), radius 5.
    writeConstructor(0, {flat("0", "4", "1.5", "0")});
    writeRange(0, "0", "10");
    InOutBreedingIncreaser strategy;
    // Alleles (8, 9): distance sqrt(9 + 16) = 5 -> F = 1.5; D = 0.5*1.5 = 0.75;
    // X' = 100*0.75 + 100 - 25 - 10 = 140. F is not above the zone value: no zone report.
    EXPECT_NEAR(Grower(8.0f, 9.0f).grow(strategy), 140.0, 1e-4);
    EXPECT_FALSE(fs::exists("zone_detected_0.txt"));
    const LandscapeRecord& r = strategy.landscapeRecords().at(0);
    EXPECT_EQ(strategy.fitness(10.0f, 5.0f, r), 1.5f);  // distance 5
    EXPECT_EQ(strategy.fitness(5.0f, 0.0f, r), 1.5f);   // distance 5
    EXPECT_EQ(strategy.fitness(0.0f, 0.0f, r), 1.5f);   // distance 7.07
    EXPECT_EQ(strategy.fitness(5.0f, 9.9f, r), 4.0f);   // distance 4.9: inside
}

TEST_F(InOutBreedingIncreaserTest, ZoneCircleFollowsRangeAndOffset) {
    // Range 2..8: centre (5, 5); zoneOffset 1: radius (8 - 2)/2 - 1 = 2.
    writeConstructor(0, {flat("0", "4", "1.5", "1")});
    writeRange(0, "2", "8");
    InOutBreedingIncreaser strategy;
    Grower(5.0f, 5.0f).grow(strategy);
    const LandscapeRecord& r = strategy.landscapeRecords().at(0);
    EXPECT_EQ(strategy.fitness(7.0f, 5.0f, r), 1.5f);  // distance 2 = radius
    EXPECT_EQ(strategy.fitness(5.0f, 3.0f, r), 1.5f);  // distance 2
    EXPECT_EQ(strategy.fitness(6.9f, 5.0f, r), 4.0f);  // distance 1.9: inside
    EXPECT_EQ(strategy.fitness(3.1f, 5.0f, r), 4.0f);  // distance 1.9: inside
    // The centre (5, 5) is the peak.
    EXPECT_EQ(readFile("peak_detected_0.txt"), "peak detected on generation 1");
}

TEST_F(InOutBreedingIncreaserTest, SingleRecordIsActiveFromFirstGrowthAndReportsZone) {
    // The only record starts at 500 but is active at growth counter 1.
    writeConstructor(0, {flat("500", "4", "0", "0")});
    writeRange(0, "0", "10");
    InOutBreedingIncreaser strategy;
    // Alleles (3, 4): d^2 = 4 + 1 = 5 < 25, F = 4; D = 0.5*4 = 2;
    // X' = 100*2 + 100 - 25 - 10 = 265.
    EXPECT_NEAR(Grower(3.0f, 4.0f).grow(strategy), 265.0, 1e-4);
    EXPECT_EQ(strategy.activeRecordIndex(), std::optional<size_t>(0));
    // F = 4 > zoneValue 0 inside the circle: zone report, no end of line.
    EXPECT_EQ(readFile("zone_detected_0.txt"), "zone detected on generation 1");
    EXPECT_FALSE(fs::exists("peak_detected_0.txt"));
}

TEST_F(InOutBreedingIncreaserTest, PeakAtRangeCentreIsReportedOnce) {
    Settings::currentPopulationIndex = 2;
    Settings::growthCounter = 7;
    writeConstructor(2, {flat("0", "4", "1", "0")});
    writeRange(2, "0", "10");
    writeFile("dirName.txt", "out");
    // A zone report from an earlier run is never rewritten.
    writeFile("out/zone_detected_2.txt", "old");
    InOutBreedingIncreaser strategy;
    // Alleles (5, 5) are the centre of 0..10: F = 4; X' = 100*(0.5*4 + 0.65) = 265.
    EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 265.0, 1e-4);
    EXPECT_EQ(readFile("out/peak_detected_2.txt"), "peak detected on generation 7");
    EXPECT_EQ(readFile("out/zone_detected_2.txt"), "old");

    Settings::growthCounter = 8;
    Grower(5.0f, 5.0f).grow(strategy);
    EXPECT_EQ(readFile("out/peak_detected_2.txt"), "peak detected on generation 7");
    // The counter was 7 at loading: the first view carries that number.
    EXPECT_TRUE(fs::exists("out/fitnessView_2_on_7_generation.txt"));
    EXPECT_FALSE(fs::exists("out/fitnessView_2_on_8_generation.txt"));
}

TEST_F(InOutBreedingIncreaserTest, GrowthCounterSwitchesRecordsAndWritesTheirViews) {
    // Flat records of heights 1, 2, 3 starting at 0, 10, 20; no zone (radius 105).
    writeConstructor(0, {flat("0", "1", "0", "-100"), flat("10", "2", "0", "-100"), flat("20", "3", "0", "-100")});
    writeRange(0, "0", "10");
    InOutBreedingIncreaser strategy;
    struct Step {
        int64_t counter;
        size_t record;
        double expected;  // X' = 100*(0.5*F + 0.65)
        bool view;        // counter equals the active record's start
    };
    const std::vector<Step> steps = {
        {1, 0, 115.0, false},   // F = 1: 100*1.15
        {9, 0, 115.0, false},
        {10, 1, 165.0, true},   // F = 2: 100*1.65
        {15, 1, 165.0, false},
        {20, 2, 215.0, true},   // F = 3: 100*2.15
        {1000, 2, 215.0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.counter);
        Settings::growthCounter = step.counter;
        EXPECT_NEAR(Grower(3.0f, 4.0f).grow(strategy), step.expected, 1e-4);
        EXPECT_EQ(strategy.activeRecordIndex(), std::optional<size_t>(step.record));
        const std::string view = "fitnessView_0_on_" + std::to_string(step.counter) + "_generation.txt";
        // Counter 1 has the view written at loading.
        EXPECT_EQ(fs::exists(view), step.view || step.counter == 1);
    }
    // Record 1 is flat at 2 inside the zone: every value of its view is 2.
    EXPECT_EQ(lines(readFile("fitnessView_0_on_10_generation.txt")).at(0).substr(0, 4), "2\t2\t");
    // Written again at every call while the counter equals the start.
    Settings::growthCounter = 20;
    fs::remove("fitnessView_0_on_20_generation.txt");
    Grower(3.0f, 4.0f).grow(strategy);
    EXPECT_TRUE(fs::exists("fitnessView_0_on_20_generation.txt"));
}

TEST_F(InOutBreedingIncreaserTest, FewerThanTwoSGenesGiveZeroFitnessAndNoReport) {
    writeConstructor(0, {flat("0", "4", "1", "0")});
    writeRange(0, "0", "10");
    InOutBreedingIncreaser strategy;
    Grower oneS(5.0f, 5.0f);
    oneS.nS = 1;
    // F = 0: X' = 100 - 25 - 10 = 65.
    EXPECT_NEAR(oneS.grow(strategy), 65.0, 1e-4);
    EXPECT_FALSE(fs::exists("peak_detected_0.txt"));
    EXPECT_FALSE(fs::exists("zone_detected_0.txt"));
}

TEST_F(InOutBreedingIncreaserTest, MissingOrEmptyLandscapeLogsOnceAndGivesZeroFitness) {
    Settings::currentPopulationIndex = 3;
    struct Case {
        const char* label;
        std::vector<std::string> records;
        bool present;  // false: no constructor file at all
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing", {}, false, "IN_OUT: cannot open fitnessConstructor3.txt (fitness is 0)\n"},
        {"headers only", {}, true, "IN_OUT: no fitness landscape records in fitnessConstructor3.txt (fitness is 0)\n"},
        {"incomplete record",
         {"5 1 2 3"},
         true,
         "IN_OUT: no fitness landscape records in fitnessConstructor3.txt (fitness is 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove("fitnessConstructor3.txt");
        if (c.present) writeConstructor(3, c.records);
        writeRange(3, "0", "10");
        InOutBreedingIncreaser strategy;
        CaptureStream log;
        // F = 0, so D = 0: X' = 100 - 25 - 10 = 65 (also at the centre).
        EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 65.0, 1e-4);
        EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 65.0, 1e-4);
        EXPECT_EQ(log.text(), c.message);
        EXPECT_TRUE(strategy.landscapeRecords().empty());
        EXPECT_EQ(strategy.activeRecordIndex(), std::nullopt);
        EXPECT_FALSE(fs::exists("fitnessView_3_on_1_generation.txt"));
        EXPECT_FALSE(fs::exists("peak_detected_3.txt"));
    }
}

TEST_F(InOutBreedingIncreaserTest, ReadingStopsAtFirstIncompleteRecord) {
    writeConstructor(0, {flat("0", "1", "0", "0"), "10 2 0 0 0 0 0 0 0", "20 3 0 0 0 0 0 0 0 0"});
    writeRange(0, "0", "10");
    InOutBreedingIncreaser strategy;
    Grower(3.0f, 4.0f).grow(strategy);
    // The second line has nine numbers: its record takes the first number of
    // the next line, which then leaves a record that cannot be completed.
    ASSERT_EQ(strategy.landscapeRecords().size(), 2u);
    EXPECT_EQ(strategy.landscapeRecords()[1].start, 10);
    EXPECT_EQ(strategy.landscapeRecords()[1].zoneOffset, 20.0f);
}

TEST_F(InOutBreedingIncreaserTest, MissingRangeFileLeavesZeroRange) {
    writeConstructor(0, {flat("0", "4", "1", "0")});
    InOutBreedingIncreaser strategy;
    CaptureStream log;
    // Range 0..0: radius 0, every point is in the zone value: F = 1;
    // X' = 100*(0.5*1 + 0.65) = 115. The view has no lines (1.0 > 0.0001).
    EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 115.0, 1e-4);
    EXPECT_EQ(strategy.rangeMin(), 0.0f);
    EXPECT_EQ(strategy.rangeMax(), 0.0f);
    EXPECT_EQ(readFile("fitnessView_0_on_1_generation.txt"), "");
    EXPECT_EQ(log.text(), "");
}

TEST_F(InOutBreedingIncreaserTest, UncreatableOutputFilesAreSkippedWithOneLogLineEach) {
    writeConstructor(0, {flat("0", "4", "1", "0")});
    writeRange(0, "0", "10");
    // A regular file where the output directory should go.
    writeFile("blocker", "x");
    writeFile("dirName.txt", "blocker/out\n");
    InOutBreedingIncreaser strategy;
    CaptureStream log;
    EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 265.0, 1e-4);
    EXPECT_NEAR(Grower(5.0f, 5.0f).grow(strategy), 265.0, 1e-4);
    EXPECT_EQ(log.text(),
              "IN_OUT: cannot create blocker/out//fitnessView_0_on_1_generation.txt\n"
              "IN_OUT: cannot create blocker/out//peak_detected_0.txt\n"
              "IN_OUT: cannot create blocker/out//zone_detected_0.txt\n");
}

TEST_F(InOutBreedingIncreaserTest, ARangeThatWouldMakeAViewOfMoreThanAMillionValuesIsRefused) {
    // The view has one value per raster point (1.0, 1.2, ... up to the top)
    // squared: a top of 60 gives about 296 per axis (87,616 values); a top of
    // 1e6 gives 4,999,996 per axis, about 2.5e13 values; 3e38 gives 1.5e39.
    struct Case {
        const char* top;
        bool written;
        std::string log;
    };
    const Case cases[] = {
        {"60", true, ""},
        {"1e6", false,
         "IN_OUT: the range top 1e+06 would make a landscape view of about 2.5e+13 values, more than 1000000: "
         "fitnessView_0_on_1_generation.txt is not written\n"},
        {"3e38", false,
         "IN_OUT: the range top 3e+38 would make a landscape view of about 2.25e+78 values, more than 1000000: "
         "fitnessView_0_on_1_generation.txt is not written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        TempWorkDir caseDir;
        writeConstructor(0, {flat("0", "4", "1", "0")});
        writeRange(0, "0", c.top);
        InOutBreedingIncreaser strategy;
        CaptureStream log;
        Grower(5.0f, 5.0f).grow(strategy);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(fs::exists("fitnessView_0_on_1_generation.txt"), c.written);
        if (c.written) {
            // The raster as single-precision coordinates stepped by 0.2 (the
            // rounding drift may drop the last point below the top).
            size_t points = 0;
            for (float x = 1.0f; x <= 60.0001; x = static_cast<float>(x + 0.2)) ++points;
            EXPECT_GE(points, 295u);
            EXPECT_EQ(lines(readFile("fitnessView_0_on_1_generation.txt")).size(), points + 1);
        }
    }
}

}  // namespace
