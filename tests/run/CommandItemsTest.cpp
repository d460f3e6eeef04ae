/*
 * Tests two parsers. CommandItems::parse splits a command argument into name and value items.
 * SiteLocation::parse turns 1-based location text into 0-based lattice coordinates for a given
 * dimension and writes a message to the error stream when it refuses.
 */
#include <gtest/gtest.h>

#include "run/CommandItems.h"
#include "support/TestSupport.h"

TEST(CommandItemsTest, CutsItemsAtTheFirstColon) {
    // Items are split at ';' and trimmed, and each is cut only at its first ':', so "GREATEST:2"
    // stays one value. An item with no colon gets an empty value.
    auto items = CommandItems::parse(" LOCATION : (1,2,1) ;N:2; ALLELE:GREATEST:2;bare").items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"LOCATION", "(1,2,1)"}));
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"N", "2"}));
    EXPECT_EQ(items[2], (std::pair<std::string, std::string>{"ALLELE", "GREATEST:2"}));
    EXPECT_EQ(items[3], (std::pair<std::string, std::string>{"bare", ""}));
}

TEST(CommandItemsTest, ReadsSiteLocationsForEachDimension) {
    struct Case {
        std::string text;
        int32_t dimension;
        bool ok;
        std::array<uint64_t, 3> site;
    };
    // Each coordinate is reduced by 1, and axes missing from the text become 0. A bare number is
    // read only in 1D, and the count of values must match the dimension.
    const Case cases[] = {
        {"(3,1,2)", 3, true, {2, 0, 1}},
        {"(2, 3)", 2, true, {1, 2, 0}},
        {"(5)", 1, true, {4, 0, 0}},
        {"5", 1, true, {4, 0, 0}},
        {"(1,1)", 3, false, {}},
        {"5", 3, false, {}},
        {"(1,x,1)", 3, false, {}},
    };
    for (const auto& c : cases) {
        CaptureStream err;
        auto location = SiteLocation::parse(c.text, c.dimension);
        EXPECT_EQ(location.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(location->coordinates, c.site) << c.text;
            EXPECT_EQ(err.text(), "");
        } else {
            EXPECT_FALSE(err.text().empty()) << c.text;
        }
    }
    CaptureStream err;
    SiteLocation::parse("(1,1)", 3);
    EXPECT_EQ(err.text(), "Wrong dimension of cell!\n");
}
