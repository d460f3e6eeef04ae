#include "base/LogLines.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// A buffer that takes at most `room` characters and refuses the rest.
class SmallBuffer : public std::streambuf {
public:
    explicit SmallBuffer(size_t room) : room_(room) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text.size() >= room_) return traits_type::eof();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    size_t room_;
};
}  // namespace

// Two threads write their lines in small pieces, flushing after each as the
// error stream does: every line arrives whole, and each thread's lines keep
// their order.
TEST(LogLinesTest, LinesWrittenInPiecesByTwoThreadsArriveWhole) {
    std::stringbuf target;
    LogLines lines(&target);
    constexpr int kLines = 2000;
    const auto write = [&lines](char who) {
        std::ostream out(&lines);
        out << std::unitbuf;
        for (int n = 0; n < kLines; ++n) out << "Iter " << n << ":\t" << who << "-" << n << '\n';
    };
    std::thread a(write, 'a');
    std::thread b(write, 'b');
    a.join();
    b.join();
    ASSERT_TRUE(lines.finish());
    std::istringstream text(target.str());
    std::map<char, int> next{{'a', 0}, {'b', 0}};
    std::string line;
    int count = 0;
    while (std::getline(text, line)) {
        ++count;
        ASSERT_GE(line.size(), 3u) << line;
        const char who = line[line.find('\t') + 1];
        ASSERT_TRUE(who == 'a' || who == 'b') << line;
        const int n = next[who]++;
        EXPECT_EQ(line, "Iter " + std::to_string(n) + ":\t" + who + "-" + std::to_string(n));
    }
    EXPECT_EQ(count, 2 * kLines);
}

// An unfinished line is held through flushes and written, ended, by finish();
// a target that refuses a write makes finish() say so.
TEST(LogLinesTest, UnfinishedLinesAreEndedByFinishAndRefusalsAreReported) {
    struct Case {
        const char* what;
        size_t room;
        std::string expected;
        bool finished;
    };
    const Case cases[] = {
        {"room for all", 100, "first\nsecond half\n", true},
        {"the unfinished line refused", 8, "first\nse", false},
        {"the first line refused", 3, "fir", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallBuffer target(c.room);
        {
            LogLines lines(&target);
            std::ostream out(&lines);
            out << "first" << std::endl << "second";
            out.flush();
            EXPECT_EQ(target.text, std::string("first\n").substr(0, c.room));
            out << " half";
            EXPECT_EQ(lines.finish(), c.finished);
        }
        EXPECT_EQ(target.text, c.expected);
    }
}
