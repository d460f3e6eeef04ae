// Whole-run regression tests: every case under tests/regression/<name>/ holds
// a script (script.txt), the command-line arguments (args.txt, optional) and
// the expected output files (expected/). The program runs the script with
// --seed 1 in a temporary directory; every expected file must exist with the
// same lines, numbers compared with a relative tolerance (they are printed
// with at most 7 significant digits), everything else exactly, and the run
// must write no file that the case does not expect (run-info.txt, which holds
// times and paths, is checked apart).
// Regenerate the expected files on purpose with: tools/regenerate-golden
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
const fs::path kCases = fs::path(MICROCOSM_SOURCE_DIR) / "tests" / "regression";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    if (!text.empty() && text.back() != '\n') result.back() += "<no end of line>";
    return result;
}

// Empty when the texts are the same bytes, else a description of the first
// differing line. The output is deterministic for a seed, so any difference,
// even in the last digit of a number, is a change in the program's results.
std::string difference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    auto e = lines(expected);
    auto a = lines(actual);
    for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        if (i >= e.size()) return "extra line " + std::to_string(i + 1) + ": " + a[i];
        if (i >= a.size()) return "missing line " + std::to_string(i + 1) + ": " + e[i];
        if (e[i] != a[i]) return "line " + std::to_string(i + 1) + "\n  expected: " + e[i] + "\n  actual:   " + a[i];
    }
    // Only a line end differs (for example a carriage return).
    return "the texts differ in their line ends";
}

std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
    return files;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    if (fs::exists(kCases))
        for (const auto& entry : fs::directory_iterator(kCases))
            if (fs::exists(entry.path() / "script.txt")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RegressionTest : public ::testing::TestWithParam<std::string> {};
}  // namespace

TEST_P(RegressionTest, ReproducesTheExpectedFiles) {
    const fs::path source = kCases / GetParam();
    TempWorkDir dir;
    fs::copy_file(source / "script.txt", "script.txt");
    std::string arguments = readFile(source / "args.txt");
    arguments.erase(std::remove(arguments.begin(), arguments.end(), '\n'), arguments.end());
    std::string command = std::string("\"") + MICROCOSM_BINARY + "\" script.txt " + arguments +
                          " --seed 1 >stdout.txt 2>stderr.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile("stderr.txt");
    // The elapsed processor time is the one output that depends on the machine:
    // the last line of standard output, checked by its form.
    std::string out = readFile("stdout.txt");
    std::smatch elapsed;
    ASSERT_TRUE(std::regex_search(out, elapsed, std::regex("Time elapsed: [0-9]+ sec\n$"))) << out;
    out.erase(static_cast<size_t>(elapsed.position(0)));
    writeFile("stdout.txt", out);

    const fs::path expectedDir = source / "expected";
    ASSERT_TRUE(fs::exists(expectedDir)) << "no expected files; run tools/regenerate-golden";
    std::set<std::string> expected = filesBelow(expectedDir);
    std::set<std::string> actual = filesBelow(dir.path());
    actual.erase("script.txt");
    actual.erase("stderr.txt");
    // run-info.txt holds the run's times and paths; it is checked for the
    // facts that a seeded run repeats.
    ASSERT_TRUE(actual.count("run-info.txt")) << "missing output file run-info.txt";
    actual.erase("run-info.txt");
    const std::string info = readFile("run-info.txt");
    EXPECT_NE(info.find("\nseed = 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nstatus = completed\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nscript problems = 0\n"), std::string::npos) << info;
    for (const auto& name : expected) {
        ASSERT_TRUE(actual.count(name)) << "missing output file " << name;
        std::string diff = difference(readFile(expectedDir / name), readFile(dir.path() / name));
        EXPECT_EQ(diff, "") << name;
    }
    for (const auto& name : actual) EXPECT_TRUE(expected.count(name)) << "unexpected output file " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegressionTest, ::testing::ValuesIn(caseNames()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RegressionTest);

TEST(RegressionComparisonTest, AcceptsOnlyTheSameBytes) {
    EXPECT_EQ(difference("1.23457\t0\t\n", "1.23457\t0\t\n"), "");
    EXPECT_EQ(difference("", ""), "");
    struct Case {
        const char* expected;
        const char* actual;
        const char* report;
    };
    const Case cases[] = {
        {"1.234567\t\n", "1.234568\t\n", "line 1\n  expected: 1.234567\t\n  actual:   1.234568\t"},
        {"a\tb\n", "a b\n", "line 1\n  expected: a\tb\n  actual:   a b"},
        {"x\n", "x\ny\n", "extra line 2: y"},
        {"x\ny\n", "x\n", "missing line 2: y"},
        {"x\n", "x", "line 1\n  expected: x\n  actual:   x<no end of line>"},
        {"1e+06\t\n", "1000000\t\n", "line 1\n  expected: 1e+06\t\n  actual:   1000000\t"},
        {"x\n", "x\r\n", "line 1\n  expected: x\n  actual:   x\r"},
    };
    for (const Case& c : cases) EXPECT_EQ(difference(c.expected, c.actual), c.report) << c.expected;
}
