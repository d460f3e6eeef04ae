#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "population/GenotypeAlleles.h"

namespace {

using Lists = std::array<std::vector<float>, GenotypeAlleles::TYPES>;

// Every list of `alleles` equals the expected one, and the flat view holds
// them one after the other.
void expectLists(const GenotypeAlleles& alleles, const Lists& expected) {
    std::vector<float> flat;
    for (size_t t = 0; t < GenotypeAlleles::TYPES; ++t) {
        EXPECT_EQ(alleles[t].toVector(), expected[t]) << "list " << t;
        EXPECT_EQ(alleles.sizeOf(t), expected[t].size()) << "list " << t;
        flat.insert(flat.end(), expected[t].begin(), expected[t].end());
    }
    EXPECT_EQ(std::vector<float>(alleles.all().begin(), alleles.all().end()), flat);
    EXPECT_EQ(alleles.toLists(), expected);
}

TEST(GenotypeAllelesTest, ListsChangeInPlaceWithoutDisturbingTheirNeighbours) {
    // Each step changes one list; the lists around it keep their values.
    GenotypeAlleles alleles{{1.0f, 2.0f}, {}, {3.0f}};
    expectLists(alleles, {{{1.0f, 2.0f}, {}, {3.0f}, {}, {}}});

    alleles[1].push_back(5.0f);  // an empty list in the middle
    expectLists(alleles, {{{1.0f, 2.0f}, {5.0f}, {3.0f}, {}, {}}});

    alleles[4] = {7.0f, 8.0f};  // the last list
    alleles[0][1] = 2.5f;      // a value in place
    expectLists(alleles, {{{1.0f, 2.5f}, {5.0f}, {3.0f}, {}, {7.0f, 8.0f}}});

    alleles.insert(2, 0, 4.0f);  // before the first value of a list
    alleles.erase(0, 0);
    expectLists(alleles, {{{2.5f}, {5.0f}, {4.0f, 3.0f}, {}, {7.0f, 8.0f}}});

    alleles[2] = {9.0f};  // shorter
    alleles[3].assign(std::vector<float>{1.0f, 1.5f, 2.0f}.data(), 3);
    alleles[1].clear();
    expectLists(alleles, {{{2.5f}, {}, {9.0f}, {1.0f, 1.5f, 2.0f}, {7.0f, 8.0f}}});

    // A list taken from another list of the same genotype, longer than the
    // small buffer at the end.
    alleles[0] = alleles[3];
    for (float v : {10.0f, 11.0f, 12.0f}) alleles[4].push_back(v);
    expectLists(alleles,
                {{{1.0f, 1.5f, 2.0f}, {}, {9.0f}, {1.0f, 1.5f, 2.0f}, {7.0f, 8.0f, 10.0f, 11.0f, 12.0f}}});

    // Copies are independent.
    GenotypeAlleles copy = alleles;
    copy[2][0] = 0.0f;
    EXPECT_EQ(alleles[2][0], 9.0f);
}

TEST(GenotypeAllelesTest, EqualityComparesListLengthsAndValuesAsFloats) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        GenotypeAlleles a;
        GenotypeAlleles b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"same lists", {{1.0f}, {2.0f}}, {{1.0f}, {2.0f}}, true},
        {"a value moved to the next list", {{1.0f, 2.0f}, {}}, {{1.0f}, {2.0f}}, false},
        {"a different value", {{1.0f}, {2.0f}}, {{1.0f}, {3.0f}}, false},
        {"zero and minus zero", {{0.0f}}, {{-0.0f}}, true},
        {"a NaN equals nothing", {{nan}}, {{nan}}, false},
        {"both empty", {}, {{}, {}, {}, {}, {}}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    const GenotypeAlleles alleles{{1.0f, 2.0f}};
    EXPECT_TRUE(alleles[0] == (std::vector<float>{1.0f, 2.0f}));
    EXPECT_FALSE(alleles[0] == (std::vector<float>{1.0f}));
}

TEST(GenotypeAllelesTest, MoreValuesThanTheLengthsCanCountAreRefused) {
    GenotypeAlleles alleles;
    const std::vector<float> many(UINT16_MAX, 1.0f);
    alleles[2].assign(many.data(), many.size());
    EXPECT_EQ(alleles.sizeOf(2), many.size());
    EXPECT_THROW(alleles[0].push_back(2.0f), std::length_error);
    EXPECT_THROW(alleles[4] = {2.0f}, std::length_error);
    EXPECT_EQ(alleles.sizeOf(0) + alleles.sizeOf(4), 0u);
    EXPECT_THROW((GenotypeAlleles{{}, {}, {}, {}, {}, {}}), std::invalid_argument);
}

TEST(GenotypeAllelesTest, CopiesMovesAndAssignmentsKeepTheValuesOnEitherSideOfTheInPlaceRoom) {
    // Genotypes of 0, 3, 4 (the room held in place), 5 and 9 values, the
    // last two in a block of their own.
    const std::vector<Lists> cases = {
        {},
        {{{1.0f}, {2.0f, 3.0f}, {}, {}, {}}},
        {{{1.0f}, {2.0f}, {3.0f}, {4.0f}, {}}},
        {{{1.0f, 1.5f}, {2.0f}, {3.0f}, {}, {5.0f}}},
        {{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f}, {6.0f}, {7.0f, 8.0f}, {9.0f}}},
    };
    for (size_t a = 0; a < cases.size(); ++a) {
        SCOPED_TRACE(a);
        const GenotypeAlleles original(cases[a]);
        expectLists(original, cases[a]);
        GenotypeAlleles copy(original);
        expectLists(copy, cases[a]);
        copy[0].push_back(42.0f);  // the copy has storage of its own
        expectLists(original, cases[a]);
        GenotypeAlleles moved(std::move(copy));
        Lists grown = cases[a];
        grown[0].push_back(42.0f);
        expectLists(moved, grown);
        expectLists(copy, Lists{});  // a moved-from genotype is empty and usable
        copy[3].push_back(7.0f);
        expectLists(copy, Lists{{{}, {}, {}, {7.0f}, {}}});
        for (size_t b = 0; b < cases.size(); ++b) {
            SCOPED_TRACE(b);
            GenotypeAlleles target(cases[b]);
            target = original;
            expectLists(target, cases[a]);
            target = GenotypeAlleles(cases[b]);
            expectLists(target, cases[b]);
            GenotypeAlleles source(cases[a]);
            target = std::move(source);
            expectLists(target, cases[a]);
        }
        // Values inserted and erased one by one across the room held in place.
        GenotypeAlleles built;
        Lists expected;
        for (int v = 0; v < 7; ++v) {
            built.insert(static_cast<size_t>(v % 5), 0, static_cast<float>(v));
            expected[static_cast<size_t>(v % 5)].insert(expected[static_cast<size_t>(v % 5)].begin(), static_cast<float>(v));
        }
        expectLists(built, expected);
        for (size_t t : {0u, 0u, 1u, 4u}) {
            built.erase(t, 0);
            expected[t].erase(expected[t].begin());
        }
        expectLists(built, expected);
    }
}

}  // namespace
