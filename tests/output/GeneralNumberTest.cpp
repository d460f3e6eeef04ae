#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "output/GeneralNumber.h"

TEST(GeneralNumberTest, WritesTheSameBytesAsTheStreamDefault) {
    const double values[] = {0.0, -0.0, 1.0, 0.5, 100.0, 123456.0, 1234567.0, 1e6, 999999.5, 1e-4, 1e-5, 0.00012345678,
                             -2.5e-7, 6.02e23, 1.0 / 3.0, 1e300, std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             static_cast<double>(0.1f), static_cast<double>(2.0000002f)};
    for (int precision : {4, 6, 7}) {
        for (double value : values) {
            std::ostringstream expected;
            expected.precision(precision);
            expected << value;
            std::ostringstream actual;
            actual << GeneralNumber{value, precision};
            EXPECT_EQ(actual.str(), expected.str()) << value << " at precision " << precision;
        }
    }
    std::ostringstream floats;
    floats << GeneralNumber{0.1f} << ' ' << GeneralNumber{std::nanf("")};
    std::ostringstream reference;
    reference << 0.1f << ' ' << std::nanf("");
    EXPECT_EQ(floats.str(), reference.str());
}
