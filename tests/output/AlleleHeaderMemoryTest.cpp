#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/AlleleHeaderMemory.h"

namespace {

using Values = AlleleHeaderMemory::Values;

std::vector<float> listOf(const Values* values) {
    return values ? std::vector<float>(values->begin(), values->end()) : std::vector<float>{};
}

// A path of site file n in one of two directories, or one without a directory.
std::string pathOf(size_t n) {
    if (n % 7 == 6) return "plain" + std::to_string(n) + ".txt";
    return std::string(n % 2 ? "statistics/global/" : "statistics/site/") + "Pop" + std::to_string(n) + "_gene.txt";
}

TEST(AlleleHeaderMemoryTest, KeepsEveryPathsValuesApartThroughGrowthAndFindsNoOtherPath) {
    AlleleHeaderMemory memory;
    EXPECT_EQ(memory.find("statistics/site/Pop1_gene.txt"), nullptr);
    EXPECT_FALSE(memory.erase("statistics/site/Pop1_gene.txt"));
    // Enough paths to rebuild the table several times; values of every length.
    const size_t count = 3000;
    for (size_t n = 0; n < count; ++n) {
        Values& values = memory[pathOf(n)];
        EXPECT_TRUE(values.empty());
        for (size_t v = 0; v < n % 9; ++v) values.push_back(static_cast<float>(n) + 0.25f * static_cast<float>(v));
    }
    EXPECT_EQ(memory.size(), count);
    for (size_t n = 0; n < count; ++n) {
        std::vector<float> expected;
        for (size_t v = 0; v < n % 9; ++v) expected.push_back(static_cast<float>(n) + 0.25f * static_cast<float>(v));
        ASSERT_EQ(listOf(memory.find(pathOf(n))), expected) << pathOf(n);
    }
    // The same name in another directory, a prefix and an extension are other paths.
    EXPECT_EQ(memory.find("statistics/other/Pop2_gene.txt"), nullptr);
    EXPECT_EQ(memory.find("statistics/site/Pop2_gene.tx"), nullptr);
    EXPECT_EQ(memory.find("statistics/site/Pop2_gene.txt.1"), nullptr);
    EXPECT_EQ(memory.find("Pop2_gene.txt"), nullptr);
    // Asking again gives the kept values, not a new list.
    EXPECT_EQ(listOf(&memory[pathOf(5)]), (std::vector<float>{5.0f, 5.25f, 5.5f, 5.75f, 6.0f}));
    EXPECT_EQ(memory.size(), count);
}

TEST(AlleleHeaderMemoryTest, AForgottenPathIsGoneWhileTheOthersOfItsProbeRunStayAndItCanComeBack) {
    AlleleHeaderMemory memory;
    for (size_t n = 0; n < 500; ++n) memory[pathOf(n)] = {static_cast<float>(n)};
    for (size_t n = 0; n < 500; n += 3) EXPECT_TRUE(memory.erase(pathOf(n)));
    EXPECT_FALSE(memory.erase(pathOf(0)));
    EXPECT_EQ(memory.size(), 500u - 167u);
    for (size_t n = 0; n < 500; ++n) {
        if (n % 3 == 0) {
            EXPECT_EQ(memory.find(pathOf(n)), nullptr) << n;
        } else {
            EXPECT_EQ(listOf(memory.find(pathOf(n))), std::vector<float>{static_cast<float>(n)}) << n;
        }
    }
    // Forgotten paths come back empty, and many more paths still find room.
    for (size_t n = 0; n < 500; n += 3) EXPECT_TRUE(memory[pathOf(n)].empty());
    for (size_t n = 500; n < 2000; ++n) memory[pathOf(n)] = {1.0f};
    EXPECT_EQ(memory.size(), 2000u);
    EXPECT_EQ(listOf(memory.find(pathOf(4))), std::vector<float>{4.0f});
    memory.clear();
    EXPECT_TRUE(memory.empty());
    EXPECT_EQ(memory.find(pathOf(4)), nullptr);
}

TEST(AlleleHeaderMemoryTest, NamesThatShareTheirSiteCoordinatesOrTheirRestStayApart) {
    // Site files are named by the coordinates and then the same rest for
    // every site: names that differ only in where the digits and dots end,
    // in one digit, in the rest, or that are all digits, are other paths.
    const std::vector<std::string> paths = {
        "s/1.2.3.monomorphPop1_n.txt", "s/1.2.3.monomorphPop1_s.txt", "s/12.3.monomorphPop1_n.txt",
        "s/1.23.monomorphPop1_n.txt",  "s/1.2.3monomorphPop1_n.txt",  "s/1.2.3..monomorphPop1_n.txt",
        "s/monomorphPop1_n.txt",       "s/1.2.3.",                    "s/123",
        "s/1.2.3.monomorphPop11_n.txt", "t/1.2.3.monomorphPop1_n.txt", "1.2.3.monomorphPop1_n.txt",
        "s/1.2.4.monomorphPop1_n.txt", "s/.txt",                      "s/",
    };
    AlleleHeaderMemory memory;
    for (size_t n = 0; n < paths.size(); ++n) memory[paths[n]] = {static_cast<float>(n)};
    EXPECT_EQ(memory.size(), paths.size());
    for (size_t n = 0; n < paths.size(); ++n)
        EXPECT_EQ(listOf(memory.find(paths[n])), std::vector<float>{static_cast<float>(n)}) << paths[n];
    for (const char* other : {"s/1.2.monomorphPop1_n.txt", "s/1.2.3.4.monomorphPop1_n.txt", "s/1.2.3.monomorphPop1_n",
                              "s/12", "s/1.2.3", "s/monomorphPop1_s.txt"})
        EXPECT_EQ(memory.find(other), nullptr) << other;
    // The map form gives the whole paths back; a copy finds them all too.
    const AlleleHeaderMemory::Map map = memory;
    ASSERT_EQ(map.size(), paths.size());
    for (size_t n = 0; n < paths.size(); ++n) EXPECT_EQ(map.at(paths[n]), std::vector<float>{static_cast<float>(n)});
    const AlleleHeaderMemory copy = memory;
    for (size_t n = 0; n < paths.size(); ++n)
        EXPECT_EQ(listOf(copy.find(paths[n])), std::vector<float>{static_cast<float>(n)}) << paths[n];
}

TEST(AlleleHeaderMemoryTest, ConvertsToAndFromAMapOfPaths) {
    const AlleleHeaderMemory::Map map = {{"statistics/a/x.txt", {1.0f, 2.5f}},
                                         {"statistics/b/x.txt", {}},
                                         {"y.txt", {3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}}};
    AlleleHeaderMemory memory;
    memory["statistics/a/old.txt"] = {9.0f};
    memory = map;
    EXPECT_EQ(memory.size(), 3u);
    EXPECT_EQ(memory.find("statistics/a/old.txt"), nullptr);
    EXPECT_EQ(listOf(memory.find("y.txt")), (std::vector<float>{3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}));
    memory.erase("statistics/b/x.txt");
    memory["statistics/b/z.txt"] = {0.5f};
    const AlleleHeaderMemory::Map back = memory;
    const AlleleHeaderMemory::Map expected = {{"statistics/a/x.txt", {1.0f, 2.5f}},
                                              {"statistics/b/z.txt", {0.5f}},
                                              {"y.txt", {3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}}};
    EXPECT_EQ(back, expected);
}

}  // namespace
