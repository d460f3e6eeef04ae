#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

#include "support/TestSupport.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/SiteBuilder.h"
#include "world/SiteNeighbourhood.h"

using testworld::makeLattice;
using testworld::makeSite;
using testworld::SubstrateSpec;

namespace {

class SiteNeighbourhoodTest : public FreshWorldTest {};

// On a 2x3x2 lattice (flat index (i*3 + j)*2 + k) the neighbours of a site by
// direction code (1 -x, 2 +x, 3 -y, 4 +y, 5 -z, 6 +z), -1 where the grid
// ends; site (1, 2, 0) is left empty and every site but (0, 0, 0) has a buffer.
TEST_F(SiteNeighbourhoodTest, FindsTheSixNeighboursUpToTheEdges) {
    auto lattice = makeLattice(2, 3, 2, 3, [](uint64_t i, uint64_t j, uint64_t k) {
        return i == 1 && j == 2 && k == 0 ? nullptr : makeSite(SubstrateSpec{{1.0f}, {}, 1.0f, {}}, {});
    });
    for (uint64_t i = 0; i < 2; ++i)
        for (uint64_t j = 0; j < 3; ++j)
            for (uint64_t k = 0; k < 2; ++k)
                if (i + j + k > 0) lattice->setBuffer(i, j, k, std::make_unique<CellBuffer>(1, 0, 0));
    struct Case {
        std::array<uint64_t, 3> at;
        size_t flat;
        std::array<int, 7> neighbours;  // flat index by direction code, -1 none
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, {-1, -1, 6, -1, 2, -1, 1}},    // a corner: only the + sides
        {{0, 1, 1}, 3, {-1, -1, 9, 1, 5, 2, -1}},     // inner y, upper z edge
        {{1, 2, 1}, 11, {-1, 5, -1, 9, -1, -1, -1}},  // opposite corner; (1, 2, 0) is empty
        {{1, 1, 0}, 8, {-1, 2, -1, 6, -1, -1, 9}},    // +y is the empty site
        {{0, 1, 0}, 2, {-1, -1, 8, 0, 4, -1, 3}},     // -y has a site but no buffer
    };
    SiteNeighbourhood around;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flat);
        around.fill(*lattice, c.at[0], c.at[1], c.at[2]);
        EXPECT_EQ(around.site, c.flat);
        for (int32_t d = 1; d <= 6; ++d) {
            SCOPED_TRACE(d);
            const int expected = c.neighbours[static_cast<size_t>(d)];
            if (expected < 0) {
                EXPECT_EQ(around.neighbours[d], nullptr);
                EXPECT_EQ(around.buffers[d], nullptr);
                EXPECT_EQ(around.sites[d], 0u);
                continue;
            }
            const auto flat = static_cast<uint64_t>(expected);
            const uint64_t i = flat / 6;
            const uint64_t j = flat / 2 % 3;
            const uint64_t k = flat % 2;
            EXPECT_EQ(around.neighbours[d], lattice->site(i, j, k));
            EXPECT_NE(around.neighbours[d], nullptr);
            EXPECT_EQ(around.buffers[d], lattice->buffer(i, j, k));
            EXPECT_EQ(around.sites[d], flat);
        }
    }
}

}  // namespace
