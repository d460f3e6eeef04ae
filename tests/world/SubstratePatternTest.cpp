/*
 * Tests the substrate feeds of a lattice. Periodic patterns add an amount at one fixed site in
 * on/off cycles. Waves add an amount at a site that moves along i, stepping after a set number of
 * generations and either wrapping back to their start index or turning at the ends. Each test
 * builds small lattices of zeroed sites, registers feeds with addPeriodicSubstrate or
 * addSubstrateWave, drives them with applyPatterns or advanceWaves, and reads the concentration
 * arrays directly. Both add calls take a one-based substrate number and store it zero-based.
 */
#include <vector>

#include "support/TestSupport.h"
#include "world/Lattice3D.h"

namespace {

// A lattice whose sites hold two nonspecific and two specific substrates, all
// at concentration 0.
class SubstratePatternTest : public FreshWorldTest {
protected:
    // Every site gets its own Environment built from the same prototype, so a test can write into
    // one site and check that no other site changed; the two-entry arrays match what visits
    // reassigns.
    static std::unique_ptr<Lattice3D> makeLattice(uint64_t nx, uint64_t ny, uint64_t nz) {
        auto lattice = std::make_unique<Lattice3D>(nx, ny, nz, 3);
        const SubstratesSet prototype(2, {0.0f, 0.0f}, 2, {0.0f, 0.0f}, 1.0f);
        for (uint64_t i = 0; i < nx; ++i)
            for (uint64_t j = 0; j < ny; ++j)
                for (uint64_t k = 0; k < nz; ++k)
                    lattice->setSite(i, j, k,
                                     std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), prototype,
                                                                   std::array<float, 3>{},
                                                                   std::vector<float>{0.0f, 0.0f}, 1.0f));
        return lattice;
    }

    // Sum of every concentration of the lattice.
    static float total(const Lattice3D& lattice) {
        // The sum is a float and the tests compare it exactly; that holds because every amount
        // they add and every total they reach (0.25, 0.5, 2.25, 3.75, 4.5) is exactly
        // representable.
        float sum = 0.0f;
        for (uint64_t i = 0; i < lattice.nx(); ++i)
            for (uint64_t j = 0; j < lattice.ny(); ++j)
                for (uint64_t k = 0; k < lattice.nz(); ++k) {
                    for (float c : lattice.site(i, j, k)->nsConcentrations()) sum += c;
                    for (float c : lattice.site(i, j, k)->ssConcentrations()) sum += c;
                }
        return sum;
    }

    // Advances the waves `steps` times and returns, per step, the i of the site
    // that received the amount (-1 when none or more than one did). Every step
    // clears the lattice first.
    static std::vector<int> visits(Lattice3D& lattice, int steps, uint64_t j, uint64_t k, bool nonspecific,
                                   int32_t substrate) {
        std::vector<int> result;
        for (int step = 0; step < steps; ++step) {
            // Only the row at (j, k) is cleared, because the waves under test never leave it; the
            // other rows stay at zero, which the total check relies on.
            for (uint64_t i = 0; i < lattice.nx(); ++i) {
                Environment* site = lattice.site(i, j, k);
                site->nsConcentrations().assign(2, 0.0f);
                site->ssConcentrations().assign(2, 0.0f);
            }
            // A wave adds its amount where it stands before it moves, so the first reading names
            // the start site; a wave started at i = 2 reads 2 first.
            lattice.advanceWaves(step + 1);
            int fed = -1;
            int fedCount = 0;
            for (uint64_t i = 0; i < lattice.nx(); ++i) {
                Environment* site = lattice.site(i, j, k);
                const auto& target = nonspecific ? site->nsConcentrations() : site->ssConcentrations();
                if (target[substrate] > 0.0f) {
                    fed = static_cast<int>(i);
                    ++fedCount;
                }
            }
            // A step counts only if exactly one site of the row got something and the whole
            // lattice holds exactly 0.5, the amount of one feed; anything landing elsewhere turns
            // the entry into -1.
            result.push_back(fedCount == 1 && total(lattice) == 0.5f ? fed : -1);
        }
        return result;
    }
};

TEST_F(SubstratePatternTest, PatternOnThreeOffTwoFromGenerationTen) {
    auto lattice = makeLattice(2, 2, 1);
    // The arguments are: site (1, 0, 0), class "N", start generation 10, substrate number 2
    // (stored as index 1), amount 0.5, then 3 generations on and 2 off, as the checks on the
    // stored record show.
    ASSERT_TRUE(lattice->addPeriodicSubstrate(1, 0, 0, "N", 10, 2, 0.5f, 3, 2));
    ASSERT_EQ(lattice->nsPatterns().size(), 1u);
    const SubstratePattern& pattern = lattice->nsPatterns()[0];
    EXPECT_EQ(pattern.substrate, 1);
    EXPECT_EQ(pattern.start, 10);
    EXPECT_EQ(pattern.duration, 3);
    EXPECT_EQ(pattern.period, 2);
    EXPECT_EQ(pattern.amount, 0.5f);
    EXPECT_TRUE(lattice->ssPatterns().empty());

    std::vector<int> fed;
    // Every (i, j) of the layer is applied each generation, but only the pattern's own site gains:
    // 9 fed generations times 0.5 give the 4.5 checked below.
    for (int32_t generation = 10; generation <= 22; ++generation) {
        const float before = lattice->site(1, 0, 0)->nsConcentrations()[1];
        for (uint64_t i = 0; i < 2; ++i)
            for (uint64_t j = 0; j < 2; ++j) lattice->applyPatterns(i, j, 0, generation);
        if (lattice->site(1, 0, 0)->nsConcentrations()[1] > before) fed.push_back(generation);
    }
    // Generations 10 to 12 are on, 13 and 14 are off, and 15 to 17 are on again, so each cycle is
    // duration + period = 5 generations long.
    EXPECT_EQ(fed, (std::vector<int>{10, 11, 12, 15, 16, 17, 20, 21, 22}));
    EXPECT_EQ(lattice->site(1, 0, 0)->nsConcentrations()[1], 4.5f);
    // Nothing else anywhere received anything.
    EXPECT_EQ(total(*lattice), 4.5f);
    // The last visited site is the current position.
    EXPECT_EQ(lattice->ci(), 1u);
    EXPECT_EQ(lattice->cj(), 1u);
}

TEST_F(SubstratePatternTest, SpecificAndNonspecificPatternsTargetTheirOwnArrays) {
    auto lattice = makeLattice(1, 1, 2);
    // Both "S" patterns on substrate 1 stay registered, and their amounts add up in one call: 2.0
    // + 0.25 = 2.25 in ssConcentrations()[0]. The "N" pattern with number 2 writes only
    // nsConcentrations()[1].
    ASSERT_TRUE(lattice->addPeriodicSubstrate(0, 0, 1, "S", 1, 1, 2.0f, 1, 1));
    ASSERT_TRUE(lattice->addPeriodicSubstrate(0, 0, 1, "N", 1, 2, 3.0f, 1, 1));
    ASSERT_TRUE(lattice->addPeriodicSubstrate(0, 0, 1, "S", 1, 1, 0.25f, 1, 1));
    lattice->applyPatterns(0, 0, 1, 1);
    const Environment* site = lattice->site(0, 0, 1);
    EXPECT_EQ(site->ssConcentrations(), (std::vector<float>{2.25f, 0.0f}));
    EXPECT_EQ(site->nsConcentrations(), (std::vector<float>{0.0f, 3.0f}));
    // Generation 2 is in the pause of every pattern.
    lattice->applyPatterns(0, 0, 1, 2);
    EXPECT_EQ(site->ssConcentrations(), (std::vector<float>{2.25f, 0.0f}));
    EXPECT_EQ(lattice->ssPatterns().size(), 2u);
    EXPECT_EQ(lattice->nsPatterns().size(), 1u);
}

TEST_F(SubstratePatternTest, PatternOfAMissingSubstrateIsKeptButAddsNothing) {
    auto lattice = makeLattice(1, 1, 1);
    // Number 3 lies past the two nonspecific substrates, and 0 lies below the one-based range.
    // Both calls still return true and keep their records, yet applying them adds nothing.
    ASSERT_TRUE(lattice->addPeriodicSubstrate(0, 0, 0, "N", 1, 3, 1.0f, 5, 5));
    ASSERT_TRUE(lattice->addPeriodicSubstrate(0, 0, 0, "S", 1, 0, 1.0f, 5, 5));
    lattice->applyPatterns(0, 0, 0, 1);
    EXPECT_EQ(total(*lattice), 0.0f);
    // A site outside the grid is ignored by the apply step as well.
    lattice->applyPatterns(4, 0, 0, 1);
    EXPECT_EQ(total(*lattice), 0.0f);
}

TEST_F(SubstratePatternTest, RefusedAdditionsWriteTheirMessageAndAddNothing) {
    auto lattice = makeLattice(2, 2, 2);
    struct Case {
        uint64_t i, j, k;
        std::string cls;
        std::string pattern;
        std::string wave;
    };
    // The class must be exactly "N" or "S", so the lower-case "n" and the empty string are
    // refused. Each coordinate is checked against its own extent, and the extent itself is already
    // outside: j = 2 on ny = 2 and k = 2 on nz = 2.
    const Case cases[] = {
        {0, 0, 0, "X", "Error in addPeriodicSubstrate method! Wrong sub_type: X\n",
         "Error in addSubstrateWave method! Wrong sub_type: X\n"},
        {0, 0, 0, "", "Error in addPeriodicSubstrate method! Wrong sub_type: \n",
         "Error in addSubstrateWave method! Wrong sub_type: \n"},
        {0, 0, 0, "n", "Error in addPeriodicSubstrate method! Wrong sub_type: n\n",
         "Error in addSubstrateWave method! Wrong sub_type: n\n"},
        {5, 1, 1, "N", "Error in addPeriodicSubstrate method! Location (5, 1, 1) is outside the lattice\n",
         "Error in addSubstrateWave method! Start location (5, 1, 1) is outside the lattice\n"},
        {0, 2, 0, "S", "Error in addPeriodicSubstrate method! Location (0, 2, 0) is outside the lattice\n",
         "Error in addSubstrateWave method! Start location (0, 2, 0) is outside the lattice\n"},
        {1, 1, 2, "N", "Error in addPeriodicSubstrate method! Location (1, 1, 2) is outside the lattice\n",
         "Error in addSubstrateWave method! Start location (1, 1, 2) is outside the lattice\n"},
    };
    for (const Case& c : cases) {
        CaptureStream log;
        EXPECT_FALSE(lattice->addPeriodicSubstrate(c.i, c.j, c.k, c.cls, 1, 1, 1.0f, 1, 1));
        EXPECT_EQ(log.text(), c.pattern);
        // The log is cleared between the two calls so that each expected message is compared on
        // its own.
        log.clear();
        EXPECT_FALSE(lattice->addSubstrateWave(c.i, c.j, c.k, c.cls, 1, 1.0f, 1, SubstrateWave::REFLECTED_UP));
        EXPECT_EQ(log.text(), c.wave);
    }
    CaptureStream log;
    // Class and site are valid here, so the refusal comes from direction 3 alone.
    EXPECT_FALSE(lattice->addSubstrateWave(0, 0, 0, "N", 1, 1.0f, 1, 3));
    EXPECT_EQ(log.text(), "Error in addSubstrateWave method! Wrong direction: 3\n");

    // No refused call left a record behind, so advancing the empty wave lists adds nothing
    // anywhere.
    EXPECT_TRUE(lattice->nsPatterns().empty());
    EXPECT_TRUE(lattice->ssPatterns().empty());
    EXPECT_TRUE(lattice->nsWaves().empty());
    EXPECT_TRUE(lattice->ssWaves().empty());
    lattice->advanceWaves(1);
    EXPECT_EQ(total(*lattice), 0.0f);
}

TEST_F(SubstratePatternTest, WaveRecordStartsAtItsStartSite) {
    auto lattice = makeLattice(3, 2, 2);
    // Substrate number 2 is stored as index 1. The current position (i, j, k) and the start (i0,
    // j0, k0) both begin at the start site, and counter begins at 0.
    ASSERT_TRUE(lattice->addSubstrateWave(1, 1, 0, "S", 2, 0.5f, 4, SubstrateWave::PERIODIC));
    ASSERT_EQ(lattice->ssWaves().size(), 1u);
    const SubstrateWave& wave = lattice->ssWaves()[0];
    EXPECT_EQ(wave.i, 1u);
    EXPECT_EQ(wave.j, 1u);
    EXPECT_EQ(wave.k, 0u);
    EXPECT_EQ(wave.i0, 1u);
    EXPECT_EQ(wave.j0, 1u);
    EXPECT_EQ(wave.k0, 0u);
    EXPECT_EQ(wave.substrate, 1);
    EXPECT_EQ(wave.amount, 0.5f);
    EXPECT_EQ(wave.duration, 4);
    EXPECT_EQ(wave.counter, 0);
    EXPECT_EQ(wave.direction, SubstrateWave::PERIODIC);
    EXPECT_TRUE(lattice->nsWaves().empty());
}

TEST_F(SubstratePatternTest, WavesVisitSitesAlongI) {
    struct Case {
        const char* what;
        uint64_t nx;
        uint64_t startI;
        int32_t duration;
        int32_t direction;
        std::vector<int> expected;
    };
    // Each row lists the i fed at successive advances. Periodic waves wrap to their start index,
    // not to 0 (from i0 = 1 the sequence is 1, 2, 1, 2). A reflected wave started at the upper end
    // turns before its first step. On nx = 1 neither kind moves.
    const Case cases[] = {
        {"reflected", 3, 0, 1, SubstrateWave::REFLECTED_UP, {0, 1, 2, 1, 0, 1, 2, 1}},
        {"periodic", 3, 0, 1, SubstrateWave::PERIODIC, {0, 1, 2, 0, 1, 2, 0, 1}},
        {"periodic from i0 = 1", 3, 1, 1, SubstrateWave::PERIODIC, {1, 2, 1, 2, 1, 2}},
        {"reflected from the far end", 3, 2, 1, SubstrateWave::REFLECTED_UP, {2, 1, 0, 1, 2, 1}},
        {"reflected moving down", 3, 1, 1, SubstrateWave::REFLECTED_DOWN, {1, 0, 1, 2, 1, 0}},
        {"two generations per site", 3, 0, 2, SubstrateWave::REFLECTED_UP, {0, 0, 1, 1, 2, 2, 1, 1, 0, 0}},
        {"periodic, three per site", 2, 0, 3, SubstrateWave::PERIODIC, {0, 0, 0, 1, 1, 1, 0, 0}},
        {"reflected on nx = 1", 1, 0, 1, SubstrateWave::REFLECTED_UP, {0, 0, 0, 0, 0}},
        {"periodic on nx = 1", 1, 0, 1, SubstrateWave::PERIODIC, {0, 0, 0, 0}},
        {"reflected on nx = 2", 2, 0, 1, SubstrateWave::REFLECTED_UP, {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Both classes must move alike; the substrate number 2 is read back at index 1 of the
        // matching array.
        for (bool nonspecific : {true, false}) {
            auto lattice = makeLattice(c.nx, 2, 3);
            ASSERT_TRUE(
                lattice->addSubstrateWave(c.startI, 1, 2, nonspecific ? "N" : "S", 2, 0.5f, c.duration, c.direction));
            EXPECT_EQ(visits(*lattice, static_cast<int>(c.expected.size()), 1, 2, nonspecific, 1), c.expected)
                << c.what << (nonspecific ? " (N)" : " (S)");
            // j and k never change.
            const SubstrateWave& wave = nonspecific ? lattice->nsWaves()[0] : lattice->ssWaves()[0];
            EXPECT_EQ(wave.j, 1u);
            EXPECT_EQ(wave.k, 2u);
        }
    }
}

TEST_F(SubstratePatternTest, ReflectedWaveOnASingleSiteOnlyTurnsRound) {
    auto lattice = makeLattice(1, 1, 1);
    ASSERT_TRUE(lattice->addSubstrateWave(0, 0, 0, "N", 1, 1.0f, 1, SubstrateWave::REFLECTED_UP));
    const int32_t expected[] = {SubstrateWave::REFLECTED_DOWN, SubstrateWave::REFLECTED_UP,
                                SubstrateWave::REFLECTED_DOWN};
    // On a single site a reflected wave meets both ends at once: each advance flips its direction
    // while i stays 0, and it still feeds every time, giving three times 1.0.
    for (int32_t direction : expected) {
        lattice->advanceWaves(1);
        EXPECT_EQ(lattice->nsWaves()[0].i, 0u);
        EXPECT_EQ(lattice->nsWaves()[0].direction, direction);
    }
    EXPECT_EQ(lattice->site(0, 0, 0)->nsConcentrations()[0], 3.0f);
}

TEST_F(SubstratePatternTest, WavesFeedEveryGenerationAndCountTheirTimeAtASite) {
    auto lattice = makeLattice(3, 1, 1);
    ASSERT_TRUE(lattice->addSubstrateWave(0, 0, 0, "N", 1, 1.0f, 3, SubstrateWave::REFLECTED_UP));
    ASSERT_TRUE(lattice->addSubstrateWave(2, 0, 0, "S", 2, 0.25f, 1, SubstrateWave::PERIODIC));
    // The duration-3 wave counts 1 and 2 at site 0 and moves on the third advance, resetting
    // counter to 0; all three advances fed site 0.
    lattice->advanceWaves();
    EXPECT_EQ(lattice->nsWaves()[0].counter, 1);
    lattice->advanceWaves();
    EXPECT_EQ(lattice->nsWaves()[0].counter, 2);
    EXPECT_EQ(lattice->nsWaves()[0].i, 0u);
    lattice->advanceWaves();
    EXPECT_EQ(lattice->nsWaves()[0].counter, 0);
    EXPECT_EQ(lattice->nsWaves()[0].i, 1u);
    EXPECT_EQ(lattice->site(0, 0, 0)->nsConcentrations(), (std::vector<float>{3.0f, 0.0f}));
    // The periodic specific wave at the last site returned to its start each time.
    EXPECT_EQ(lattice->site(2, 0, 0)->ssConcentrations(), (std::vector<float>{0.0f, 0.75f}));
    EXPECT_EQ(lattice->ssWaves()[0].i, 2u);
    // The total is 3.0 from the first wave plus 0.75 from the second, which wraps to its own start
    // at the last site; nothing else was fed.
    EXPECT_EQ(total(*lattice), 3.75f);
}

TEST_F(SubstratePatternTest, WaveWithoutPositiveDurationStaysPut) {
    auto lattice = makeLattice(3, 1, 1);
    // With duration 0 the wave never steps, yet it still feeds its site on every advance: 4 × 1.0
    // = 4.0.
    ASSERT_TRUE(lattice->addSubstrateWave(1, 0, 0, "N", 1, 1.0f, 0, SubstrateWave::REFLECTED_UP));
    for (int step = 0; step < 4; ++step) lattice->advanceWaves();
    EXPECT_EQ(lattice->nsWaves()[0].i, 1u);
    EXPECT_EQ(lattice->site(1, 0, 0)->nsConcentrations()[0], 4.0f);
}

}  // namespace
