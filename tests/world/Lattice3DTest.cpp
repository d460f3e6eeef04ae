/*
 * Exercises a three-dimensional grid of site and buffer slots: its sizes and the origin position
 * after construction, the flat index, bounds checks that throw OutOfLattice, boundary detection,
 * neighbour lookup by direction code from the current position, and storing, releasing and
 * replacing buffers and sites. Each test builds its own lattice; the fixture fills every slot so
 * neighbour accessors return real pointers to compare, while tests that leave slots empty check
 * for null results instead. No test relies on state from another.
 */
#include <optional>
#include <tuple>

#include "support/TestSupport.h"
#include "world/Lattice3D.h"

namespace {

// Fixture whose populate helper fills the whole grid so that every in-bounds neighbour lookup
// yields a non-null site and buffer.
class Lattice3DTest : public FreshWorldTest {
protected:
    // Fills every site with an Environment and a CellBuffer.
    static void populate(Lattice3D& lattice) {
        // One prototype serves every site; each site still gets its own new Environment and its
        // own empty PopulationRegistry.
        const SubstratesSet prototype(1, {0.0f}, 1, {0.0f}, 1.0f);
        for (uint64_t i = 0; i < lattice.nx(); ++i)
            for (uint64_t j = 0; j < lattice.ny(); ++j)
                for (uint64_t k = 0; k < lattice.nz(); ++k) {
                    lattice.setSite(i, j, k,
                                    std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), prototype,
                                                                  std::array<float, 3>{}, std::vector<float>{0.0f},
                                                                  1.0f));
                    // A buffer of one ns substrate, one ss substrate and no populations, going by
                    // the argument order the CellBuffer test checks.
                    lattice.setBuffer(i, j, k, std::make_unique<CellBuffer>(1, 1, 0));
                }
    }
};

TEST_F(Lattice3DTest, NeighbourCountFollowsTheDimension) {
    // Dimensions 1, 2 and 3 give two neighbours per dimension; every other value, such as 0, 4 or
    // -1, gives 6, the same as 3.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {2, 4}, {3, 6}, {0, 6}, {4, 6}, {-1, 6}};
    for (const auto& [dimension, count] : cases) {
        Lattice3D lattice(2, 2, 2, dimension);
        EXPECT_EQ(lattice.dimension(), dimension);
        EXPECT_EQ(lattice.neighbourCount(), count) << "dimension " << dimension;
    }
}

TEST_F(Lattice3DTest, ConstructionLeavesEmptySlotsAndTheOrigin) {
    Lattice3D lattice(2, 3, 4, 3);
    EXPECT_EQ(lattice.nx(), 2u);
    EXPECT_EQ(lattice.ny(), 3u);
    EXPECT_EQ(lattice.nz(), 4u);
    EXPECT_EQ(lattice.ci(), 0u);
    EXPECT_EQ(lattice.cj(), 0u);
    EXPECT_EQ(lattice.ck(), 0u);
    EXPECT_EQ(lattice.site(1, 2, 3), nullptr);
    EXPECT_EQ(lattice.buffer(1, 2, 3), nullptr);
    EXPECT_TRUE(lattice.nsPatterns().empty());
    EXPECT_TRUE(lattice.ssPatterns().empty());
    EXPECT_TRUE(lattice.nsWaves().empty());
    EXPECT_TRUE(lattice.ssWaves().empty());
    // The index runs k fastest, then j, then i: on 2x3x4, (1, 2, 3) is 1*12 + 2*4 + 3 = 23, and
    // (0, 1, 0) is 1*4 = 4.
    EXPECT_EQ(lattice.indexOf(1, 2, 3), 23u);
    EXPECT_EQ(lattice.indexOf(0, 1, 0), 4u);
}

TEST_F(Lattice3DTest, AccessOutsideTheGridSignalsOutOfLatticeWithValueZero) {
    Lattice3D lattice(3, 2, 4, 3);
    populate(lattice);
    // The first three points each exceed one axis by exactly one (nx 3, ny 2, nz 4); the last is
    // far outside on all three.
    const std::tuple<uint64_t, uint64_t, uint64_t> outside[] = {{3, 0, 0}, {0, 2, 0}, {0, 0, 4}, {99, 99, 99}};
    for (const auto& [i, j, k] : outside) {
        try {
            lattice.site(i, j, k);
            ADD_FAILURE() << "site(" << i << ", " << j << ", " << k << ") did not throw";
        } catch (const OutOfLattice& failure) {
            // The exception carries a value, and bounds failures set it to 0.
            EXPECT_EQ(failure.value(), 0);
        }
        EXPECT_THROW(lattice.isBoundary(i, j, k), OutOfLattice);
        EXPECT_THROW(lattice.buffer(i, j, k), OutOfLattice);
        EXPECT_THROW(lattice.setCurrentPosition(i, j, k), OutOfLattice);
        EXPECT_THROW(lattice.setSite(i, j, k, nullptr), OutOfLattice);
        EXPECT_THROW(lattice.setBuffer(i, j, k, nullptr), OutOfLattice);
        EXPECT_THROW(lattice.releaseBuffer(i, j, k), OutOfLattice);
        // contains answers false where every other accessor throws.
        EXPECT_FALSE(lattice.contains(i, j, k));
    }
    // The last site on each axis is inside.
    EXPECT_NE(lattice.site(2, 1, 3), nullptr);
    EXPECT_NE(lattice.site(2, 0, 0), nullptr);
}

// setCurrentPosition must check bounds before changing anything, so a throw leaves the position,
// current site and current buffer as they were.
TEST_F(Lattice3DTest, FailedPositionChangeKeepsTheCurrentPosition) {
    Lattice3D lattice(3, 3, 3, 3);
    populate(lattice);
    lattice.setCurrentPosition(1, 2, 0);
    EXPECT_THROW(lattice.setCurrentPosition(3, 0, 0), OutOfLattice);
    EXPECT_EQ(std::make_tuple(lattice.ci(), lattice.cj(), lattice.ck()), std::make_tuple(1u, 2u, 0u));
    EXPECT_EQ(lattice.currentSite(), lattice.site(1, 2, 0));
    EXPECT_EQ(lattice.currentBuffer(), lattice.buffer(1, 2, 0));
}

TEST_F(Lattice3DTest, BoundarySitesAreThoseOnAnyFace) {
    Lattice3D cube(4, 4, 4, 3);
    int interior = 0;
    for (uint64_t i = 0; i < 4; ++i)
        for (uint64_t j = 0; j < 4; ++j)
            for (uint64_t k = 0; k < 4; ++k) {
                // Interior sites have every coordinate in 1..n-2; on a 4-cube that is 2*2*2 = 8,
                // and the other 56 lie on a face.
                const bool inner = i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2;
                EXPECT_EQ(cube.isBoundary(i, j, k), !inner) << i << "," << j << "," << k;
                interior += inner;
            }
    EXPECT_EQ(interior, 8);
    EXPECT_TRUE(cube.isBoundary(0, 0, 0));
    EXPECT_TRUE(cube.isBoundary(3, 3, 3));
    EXPECT_TRUE(cube.isBoundary(1, 1, 3));

    // With nx = 1 every site is a boundary site, even deep inside j and k.
    Lattice3D slab(1, 5, 5, 3);
    for (uint64_t j = 0; j < 5; ++j)
        for (uint64_t k = 0; k < 5; ++k) EXPECT_TRUE(slab.isBoundary(0, j, k)) << j << "," << k;
}

// Every site of each lattice shape and every direction code: the neighbour is
// the face neighbour inside the grid, and the throwing and non-throwing
// accessors agree for sites and buffers alike.
TEST_F(Lattice3DTest, NeighbourAccessorsAgreeAtEveryEdge) {
    struct Shape {
        uint64_t nx, ny, nz;
        int32_t dimension;
    };
    // The shapes include a single site with no neighbours and a dimension-2 lattice with nz = 2,
    // where k neighbours are still expected: existence follows only the grid bounds, not the
    // dimension.
    const Shape shapes[] = {{4, 1, 1, 1}, {3, 3, 1, 2}, {3, 2, 3, 3}, {1, 1, 1, 3}, {3, 3, 2, 2}};
    // Row d holds the offset for direction code d: 1 and 2 step -i and +i, 3 and 4 step -j and +j,
    // 5 and 6 step -k and +k; row 0 is never used.
    const int64_t step[7][3] = {{0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const Shape& shape : shapes) {
        Lattice3D lattice(shape.nx, shape.ny, shape.nz, shape.dimension);
        populate(lattice);
        for (uint64_t i = 0; i < shape.nx; ++i)
            for (uint64_t j = 0; j < shape.ny; ++j)
                for (uint64_t k = 0; k < shape.nz; ++k) {
                    lattice.setCurrentPosition(i, j, k);
                    for (int32_t d = 1; d <= 6; ++d) {
                        const int64_t ni = static_cast<int64_t>(i) + step[d][0];
                        const int64_t nj = static_cast<int64_t>(j) + step[d][1];
                        const int64_t nk = static_cast<int64_t>(k) + step[d][2];
                        // Signed arithmetic so that a step below 0 shows as a negative value
                        // instead of wrapping around an unsigned index.
                        const bool exists = ni >= 0 && nj >= 0 && nk >= 0 && ni < static_cast<int64_t>(shape.nx) &&
                                            nj < static_cast<int64_t>(shape.ny) &&
                                            nk < static_cast<int64_t>(shape.nz);
                        SCOPED_TRACE(::testing::Message() << shape.nx << "x" << shape.ny << "x" << shape.nz << " at ("
                                                          << i << "," << j << "," << k << ") direction " << d);
                        EXPECT_EQ(lattice.hasNeighbour(d), exists);
                        if (exists) {
                            Environment* expected = lattice.site(ni, nj, nk);
                            CellBuffer* expectedBuffer = lattice.buffer(ni, nj, nk);
                            EXPECT_EQ(lattice.neighbour(d), expected);
                            EXPECT_EQ(lattice.neighbourOrNull(d), expected);
                            EXPECT_EQ(lattice.neighbourBuffer(d), expectedBuffer);
                            EXPECT_EQ(lattice.neighbourBufferOrNull(d), expectedBuffer);
                            // The neighbour is never the current site itself, so the offset was
                            // really applied.
                            EXPECT_NE(expected, lattice.currentSite());
                        } else {
                            EXPECT_THROW(lattice.neighbour(d), OutOfLattice);
                            EXPECT_THROW(lattice.neighbourBuffer(d), OutOfLattice);
                            EXPECT_EQ(lattice.neighbourOrNull(d), nullptr);
                            EXPECT_EQ(lattice.neighbourBufferOrNull(d), nullptr);
                        }
                    }
                }
    }
}

TEST_F(Lattice3DTest, DirectionCodesOutsideOneToSixHaveNoNeighbour) {
    Lattice3D lattice(3, 3, 3, 3);
    populate(lattice);
    lattice.setCurrentPosition(1, 1, 1);
    for (int32_t d : {0, 7, -1, 100}) {
        // Captures output so the test can check that invalid codes write nothing there, on top of
        // the return values and throws.
        CaptureStream log;
        EXPECT_FALSE(lattice.hasNeighbour(d)) << d;
        EXPECT_THROW(lattice.neighbour(d), OutOfLattice) << d;
        EXPECT_THROW(lattice.neighbourBuffer(d), OutOfLattice) << d;
        EXPECT_EQ(lattice.neighbourOrNull(d), nullptr) << d;
        EXPECT_EQ(lattice.neighbourBufferOrNull(d), nullptr) << d;
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(Lattice3DTest, BuffersAreStoredReleasedAndReplaced) {
    Lattice3D lattice(2, 1, 1, 1);
    auto buffer = std::make_unique<CellBuffer>(2, 1, 3);
    CellBuffer* raw = buffer.get();
    lattice.setBuffer(1, 0, 0, std::move(buffer));
    EXPECT_EQ(lattice.buffer(1, 0, 0), raw);
    lattice.setCurrentPosition(0, 0, 0);
    // Direction 2 from (0, 0, 0) is +i, reaching the buffer stored at (1, 0, 0).
    EXPECT_EQ(lattice.neighbourBuffer(2), raw);

    // Release hands ownership back to the caller and leaves the slot empty; releasing an empty
    // slot gives null instead of throwing.
    std::unique_ptr<CellBuffer> released = lattice.releaseBuffer(1, 0, 0);
    EXPECT_EQ(released.get(), raw);
    EXPECT_EQ(lattice.buffer(1, 0, 0), nullptr);
    EXPECT_EQ(lattice.releaseBuffer(1, 0, 0), nullptr);

    // The neighbour exists even while its buffer slot is empty.
    EXPECT_TRUE(lattice.hasNeighbour(2));
    EXPECT_EQ(lattice.neighbourBufferOrNull(2), nullptr);
    // neighbourBuffer throws only for a position outside the grid; an empty slot inside the grid
    // gives null.
    EXPECT_EQ(lattice.neighbourBuffer(2), nullptr);
}

TEST_F(Lattice3DTest, CellBufferIsSizedBySubstratesAndPopulations) {
    CellBuffer buffer(2, 3, 4);
    EXPECT_EQ(buffer.nsDelta(), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(buffer.ssDelta(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    // The constructor's third argument sets the number of per-population store slots, which start
    // empty.
    EXPECT_EQ(buffer.populationCount(), 4u);
    EXPECT_EQ(buffer.ssStores().size(), 4u);
    EXPECT_TRUE(buffer.nsStores()[3].empty());
    // appendStores returns the new population's index, here 4, the count before appending, and
    // grows the count to 5.
    EXPECT_EQ(buffer.appendStores({1.0, 2.0}, {3.0}), 4u);
    EXPECT_EQ(buffer.populationCount(), 5u);
    EXPECT_EQ(buffer.nsStores()[4], (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(buffer.ssStores()[4], (std::vector<double>{3.0}));
}

TEST_F(Lattice3DTest, SiteSetterReplacesTheSiteAndItsRegistryFollows) {
    Lattice3D lattice(1, 1, 2, 3);
    const SubstratesSet prototype(1, {1.0f}, 0, {}, 1.0f);
    auto first = std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), prototype,
                                               std::array<float, 3>{}, std::vector<float>{}, 1.0f);
    Environment* raw = first.get();
    lattice.setSite(0, 0, 1, std::move(first));
    EXPECT_EQ(lattice.site(0, 0, 1), raw);
    // Once placed, the site's registry points back at the Environment that owns it.
    EXPECT_EQ(lattice.site(0, 0, 1)->registry().site(), raw);
    EXPECT_EQ(lattice.site(0, 0, 0), nullptr);
    lattice.setCurrentPosition(0, 0, 0);
    // Direction 6 from (0, 0, 0) is +k, reaching the site set at (0, 0, 1).
    EXPECT_EQ(lattice.neighbour(6), raw);
}

}  // namespace
