#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "base/Settings.h"
#include "growth/InOutBreedingIncreaser.h"
#include "strategies/GenePenalty.h"
#include "strategies/IncreaserTable.h"
#include "strategies/InhibitoryIncreaser.h"
#include "strategies/LiebigIncreaser.h"
#include "strategies/LiebigIncreaserPenalty.h"
#include "strategies/RubelIncreaserPenalty.h"
#include "strategies/SemiInhibitoryIncreaser.h"
#include "strategies/SymbioticIncreaser.h"
#include "support/TestSupport.h"

namespace {

// The inputs of one calculate call: genes as (allele value, substrate
// number) pairs, N genes first, then S genes.
struct Genotype {
    double x = 50.0;
    int32_t nN = 0;
    int32_t nS = 0;
    int32_t nP = 0;
    std::vector<float> values;
    std::vector<int32_t> numbers;
    // Store shares by substrate: divided by N = 100 they give the fill levels
    // NS: s = 0.5 on substrate 0, 0.2 on substrate 1; SS: 0.8 and 0.3.
    std::vector<double> nsShares{50.0, 20.0};
    std::vector<double> ssShares{80.0, 30.0};
    float k = 0.001f;
    float kFlow = 0.0f;
    double n = 100.0;

    double grow(Increaser& strategy) const {
        return strategy.calculate(x, nN, nS, nP, values, numbers, nsShares, ssShares, k, kFlow, n);
    }
};

// N genes and S genes given as {value, substrate} pairs.
Genotype genotype(std::vector<std::pair<float, int32_t>> nGenes, std::vector<std::pair<float, int32_t>> sGenes,
                  int32_t nP = 0) {
    Genotype g;
    g.nN = static_cast<int32_t>(nGenes.size());
    g.nS = static_cast<int32_t>(sGenes.size());
    g.nP = nP;
    for (const auto& gene : nGenes) {
        g.values.push_back(gene.first);
        g.numbers.push_back(gene.second);
    }
    for (const auto& gene : sGenes) {
        g.values.push_back(gene.first);
        g.numbers.push_back(gene.second);
    }
    return g;
}

class IncreaserTest : public FreshWorldTest {};

// Every formula on a genotype of X = 50 in a population of N = 100 with
// k = 0.001, so the crowding term X*N*k is 5 for all rows.
struct FormulaCase {
    const char* label;
    std::function<std::unique_ptr<Increaser>()> make;
    Genotype input;
    std::function<void()> settings;
    double expected;
};

TEST_F(IncreaserTest, FormulasMatchHandComputedSizes) {
    const std::vector<FormulaCase> cases = {
        // A = 2*0.5 + 1*0.2 = 1.2; B = 4*0.8 + 0.5*0.3 = 3.35; sqrt(A*B) = sqrt(4.02) = 2.0049937656
        // X' = 50 + 50*2.0049937656 - 5 = 145.2496882788
        {"symbiotic", [] { return std::make_unique<SymbioticIncreaser>(); },
         genotype({{2.0f, 0}, {1.0f, 1}}, {{4.0f, 0}, {0.5f, 1}}), [] {}, 145.2496882788},
        // A = 1.2; B = 0.5*0.3 = 0.15; X' = 50 + 1.2*50 - 0.15*50 - 5 = 50 + 60 - 7.5 - 5 = 97.5
        {"inhibitory", [] { return std::make_unique<InhibitoryIncreaser>(); },
         genotype({{2.0f, 0}, {1.0f, 1}}, {{0.5f, 1}}), [] {}, 97.5},
        // K = 5, KC = 5*0.8 = 4. N factor (0.5/5)/(0.5/(2+4)+1) = 0.1/1.0833333 = 0.0923076923;
        // S factor ((0.8/4)^2+1)/((0.8/(4+5))^2+1) = 1.04/1.0079012346 = 1.0318471338;
        // F = 0.0952474277; X' = 50 + 50*F - 5 = 49.7623713866
        {"liebig defaults", [] { return std::make_unique<LiebigIncreaser>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}}), [] {}, 49.7623713866},
        // K = 2, C = 0.5, KC = 1. N factor (0.5/2)/(0.5/(2+1)+1) = 0.25/1.1666667 = 0.2142857143;
        // S factor ((0.8/1)^2+1)/((0.8/(4+2))^2+1) = 1.64/1.0177777778 = 1.6113537118;
        // F = 0.3452900811; X' = 50 + 50*F - 5 = 62.2645040549
        {"liebig settings", [] { return std::make_unique<LiebigIncreaser>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}}),
         [] {
             Settings::LIEBIG_K = 2.0f;
             Settings::LIEBIG_C = 0.5f;
         },
         62.2645040549},
        // The fixed constants 5 and 4 apply whatever LIEBIG_K/LIEBIG_C say: F = 0.0952474277 as in
        // "liebig defaults". 3 genes of PENALTY_MAX_GENES 3 give g = 1, where P = PENALTY_MAX_LEVEL = 0.3.
        // X' = 50 + 50*F - 5 - 0.3*50 = 49.7623713866 - 15 = 34.7623713866
        {"liebig penalty", [] { return std::make_unique<LiebigIncreaserPenalty>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}}, 1),
         [] {
             Settings::LIEBIG_K = 2.0f;
             Settings::LIEBIG_C = 0.5f;
             Settings::PENALTY_MAX_GENES = 3;
         },
         34.7623713866},
        // A = 2*0.5 = 1; B = 4*0.8 = 3.2; Y = 50 + 50*sqrt(3.2) = 50 + 89.4427191 = 139.4427191;
        // Y^2*k = 19444.27191*0.001 = 19.4442719; P = 0.3 (g = 3/3 = 1), P*X = 15;
        // X' = 139.4427191 - 19.4442719 - 15 = 104.9984472
        {"rubel penalty", [] { return std::make_unique<RubelIncreaserPenalty>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}}, 1), [] { Settings::PENALTY_MAX_GENES = 3; }, 104.9984471900},
        // SIS_ACT = 1: S gene on substrate 0 at the head activates: Bact = 4*0.8 = 3.2; the S gene on
        // substrate 1 and every later one (even the one on substrate 0) inhibit: I = 0.5*0.3 + 0.25*0.8 = 0.35.
        // A = 1; Y = 50 + 50*sqrt(3.2) = 139.4427191; Z = Y - 0.35*Y = 90.6377674;
        // X' = Z - Z^2*k = 90.6377674 - 8.2152049 = 82.4225625
        {"semi-inhibitory", [] { return std::make_unique<SemiInhibitoryIncreaser>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}, {0.5f, 1}, {0.25f, 0}}), [] {}, 82.4225625330},
        // SIS_ACT = 2: all three S genes (substrates 0, 1, 0) activate: Bact = 3.2 + 0.15 + 0.2 = 3.55, I = 0;
        // Y = Z = 50 + 50*sqrt(3.55) = 144.2072184; X' = Y - Y^2*k = 144.2072184 - 20.7957218 = 123.4114966
        {"semi-inhibitory, two activator substrates", [] { return std::make_unique<SemiInhibitoryIncreaser>(); },
         genotype({{2.0f, 0}}, {{4.0f, 0}, {0.5f, 1}, {0.25f, 0}}),
         [] { Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = 2; }, 123.4114965664},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.label);
        Settings::resetDefaults();
        c.settings();
        auto strategy = c.make();
        // k = 0.001f is not exact in binary; 1e-5 covers its rounding.
        EXPECT_NEAR(c.input.grow(*strategy), c.expected, 1e-5);
    }
}

TEST_F(IncreaserTest, LiebigMultipliesKAndCInSinglePrecision) {
    // LIEBIG_K = 5 and LIEBIG_C = 0.8f (0.800000011920929): the product taken
    // in single precision is exactly 4 (in double it would be 4.0000000596).
    // N gene v = 1 with s = 500 / 100 = 5: factor (5 / 5) / (5 / (1 + 4) + 1) = 1/2;
    // S gene v = 3 with s = 400 / 100 = 4: ((4 / 4)^2 + 1) / ((4 / (3 + 5))^2 + 1) = 2 / 1.25 = 1.6.
    // With k = 0: X' = 50 + 0.8 * 50 = 90 (0.5 alone: 75), to the last bit.
    Settings::resetDefaults();
    ASSERT_EQ(Settings::LIEBIG_K * Settings::LIEBIG_C, 4.0f);
    struct Case {
        Genotype input;
        double expected;
    };
    Case cases[] = {{genotype({{1.0f, 0}}, {}), 75.0}, {genotype({{1.0f, 0}}, {{3.0f, 0}}), 90.0}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.input.nsShares = {500.0};
        c.input.ssShares = {400.0};
        c.input.k = 0.0f;
        LiebigIncreaser liebig;
        EXPECT_DOUBLE_EQ(c.input.grow(liebig), c.expected);
    }
}

// The Liebig terms worked out once for a population give, for every allele
// combination, what calculate gives bit for bit: the hand-computed sizes of
// "liebig defaults" and "liebig settings" above for the first alleles, and
// calculate's own for the rest (two N genes, one S gene, sizes at, above and
// below the smallest size).
TEST_F(IncreaserTest, LiebigTermsGiveCalculatesSizesForEveryCombination) {
    struct Case {
        const char* label;
        std::function<void()> settings;
        double x;
        double expectedFirst;  // allele 0 of the first N gene and of the S gene, without the second N gene
    };
    const Case cases[] = {
        {"defaults", [] {}, 50.0, 49.7623713866},
        {"settings", [] { Settings::LIEBIG_K = 2.0f; Settings::LIEBIG_C = 0.5f; }, 50.0, 62.2645040549},
        {"below the smallest size", [] {}, 9.5, 0.0},
    };
    const std::vector<std::vector<float>> nAlleles{{2.0f, 1.0f, 7.5f}, {0.5f, 3.0f}};
    const std::vector<float> sAlleles{4.0f, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Settings::resetDefaults();
        c.settings();
        LiebigIncreaser liebig;
        LiebigIncreaser::Terms terms;

        // One N gene (substrate 0) and the S gene (substrate 0): the hand-computed size.
        Genotype one = genotype({{2.0f, 0}}, {{4.0f, 0}});
        one.x = c.x;
        terms.start(1, 1, one.numbers, one.nsShares, one.ssShares, one.n);
        terms.addGene(nAlleles[0]);
        terms.addGene(sAlleles);
        const std::vector<size_t> first{0, 0};
        EXPECT_NEAR(terms.calculate(c.x, first, one.k), c.expectedFirst, 1e-5);
        EXPECT_EQ(terms.calculate(c.x, first, one.k), one.grow(liebig));

        // Two N genes (substrates 0 and 1) and the S gene (substrate 1), refilled into the same terms.
        Genotype three = genotype({{0.0f, 0}, {0.0f, 1}}, {{0.0f, 1}});
        terms.start(2, 1, three.numbers, three.nsShares, three.ssShares, three.n);
        terms.addGene(nAlleles[0]);
        terms.addGene(nAlleles[1]);
        terms.addGene(sAlleles);
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 2; ++b)
                for (size_t d = 0; d < 2; ++d) {
                    three.values = {nAlleles[0][a], nAlleles[1][b], sAlleles[d]};
                    for (const double x : {c.x, 10.0, 1e6}) {
                        three.x = x;
                        const std::vector<size_t> alleles{a, b, d};
                        EXPECT_EQ(terms.calculate(x, alleles, three.k), three.grow(liebig))
                            << "alleles " << a << b << d << " x " << x;
                    }
                }

        // The same genes added one by one by their fill levels (share / n),
        // with the allele values of a genotype instead of divisors; and the
        // pieces of a combination walk (the factor product built gene by
        // gene, then the grown size) from the terms above.
        LiebigIncreaser::Terms byValues;
        byValues.begin(three.n);
        byValues.addNGene(three.nsShares[0] / three.n);
        byValues.addNGene(three.nsShares[1] / three.n);
        byValues.addSGene(three.ssShares[1] / three.n);
        ASSERT_EQ(terms.genes(), 3u);
        for (size_t a = 0; a < 3; ++a)
            for (size_t b = 0; b < 2; ++b)
                for (size_t d = 0; d < 2; ++d) {
                    three.values = {nAlleles[0][a], nAlleles[1][b], sAlleles[d]};
                    const size_t alleles[] = {a, b, d};
                    double f = 1.0;
                    for (size_t g = 0; g < 3; ++g) f = f * terms.factor(g) / terms.divisors(g)[alleles[g]];
                    for (const double x : {c.x, 10.0, 1e6}) {
                        three.x = x;
                        const double expected = three.grow(liebig);
                        EXPECT_EQ(byValues.calculateValues(x, three.values.data(), three.k), expected)
                            << "alleles " << a << b << d << " x " << x;
                        if (x >= 10.0) {
                            EXPECT_EQ(terms.grownSize(x, f, three.k), expected)
                                << "alleles " << a << b << d << " x " << x;
                        }
                    }
                }
    }
}

TEST_F(IncreaserTest, GenotypesBelowTenDieOutInEveryStrategy) {
    // X = 9.999 is below the smallest size: 0 at once, even with strong growth.
    Genotype small = genotype({{2.0f, 0}}, {{4.0f, 0}, {4.0f, 0}});
    small.x = 9.999;
    for (const std::string& name : IncreaserTable::instance().names()) {
        SCOPED_TRACE(name);
        auto strategy = IncreaserTable::create(name);
        ASSERT_NE(strategy, nullptr);
        CaptureStream log;  // IN_OUT reports its missing landscape here
        EXPECT_EQ(small.grow(*strategy), 0.0);
    }
}

TEST_F(IncreaserTest, ResultsBelowTenAreZeroAndTenOrMoreAreKept) {
    // No genes: X' = X - X*N*k with N*k = 500*0.001 = 0.5 (k as float: 0.5000000237).
    struct Case {
        double x;
        double expected;
    };
    const std::vector<Case> cases = {
        {19.998, 0.0},           // 19.998 - 9.999 = 9.999 -> 0
        {20.0, 0.0},             // 20 - 10.0000005 = 9.9999995 -> 0
        {20.002, 10.0009995},    // 20.002 - 10.0010005 = 10.0009995 -> kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Genotype g = genotype({}, {});
        g.x = c.x;
        g.n = 500.0;
        SymbioticIncreaser symbiotic;
        EXPECT_NEAR(g.grow(symbiotic), c.expected, 1e-6);
        InhibitoryIncreaser inhibitory;
        EXPECT_NEAR(g.grow(inhibitory), c.expected, 1e-6);
    }
}

TEST_F(IncreaserTest, MissingGeneKindsLeaveOnlyCrowding) {
    // X = 50, N = 100, k = 0.001: X*N*k = 5.
    SymbioticIncreaser symbiotic;
    // No N genes: A = 0, sqrt(0*B) = 0 -> X' = 50 - 5 = 45.
    EXPECT_NEAR(genotype({}, {{4.0f, 0}}).grow(symbiotic), 45.0, 1e-5);
    // No S genes: B = 0 -> X' = 45.
    EXPECT_NEAR(genotype({{2.0f, 0}}, {}).grow(symbiotic), 45.0, 1e-5);
    // Liebig without genes: F stays 1 -> X' = 2*50 - 5 = 95.
    LiebigIncreaser liebig;
    EXPECT_NEAR(genotype({}, {}).grow(liebig), 95.0, 1e-5);
    // Liebig penalty without genes: F = 1 and P = 0 -> X' = 95.
    LiebigIncreaserPenalty liebigPenalty;
    EXPECT_NEAR(genotype({}, {}).grow(liebigPenalty), 95.0, 1e-5);
}

TEST_F(IncreaserTest, SemiInhibitoryWithoutLeadingActivatorInhibitsEverything) {
    // SIS_ACT = 1 and the first S gene is on substrate 1: no activator, so
    // Bact = 0 and Y = X = 50; I = 0.5*0.3 + 4*0.8 = 3.35 -> Z = 50 - 167.5 < 10 -> 0.
    SemiInhibitoryIncreaser semi;
    EXPECT_EQ(genotype({{2.0f, 0}}, {{0.5f, 1}, {4.0f, 0}}).grow(semi), 0.0);
    // A small inhibitor only: I = 0.25*0.3 = 0.075; Z = 50 - 3.75 = 46.25; X' = 46.25 - 2.1390625 = 44.1109375
    EXPECT_NEAR(genotype({{2.0f, 0}}, {{0.25f, 1}}).grow(semi), 44.1109375, 1e-5);
}

TEST_F(IncreaserTest, GenePenaltyFollowsItsHillCurve) {
    // Defaults Kp = 0.37, n = 10, max level 0.3: a = (1/0.37)^10 = 20796.14, b = 1/(a-1)^0.1 = 0.3700018.
    struct Case {
        int32_t genes;
        int32_t maxGenes;
        float expected;
        float tolerance;
    };
    const std::vector<Case> cases = {
        // g = 6/30 = 0.2: t1 = (0.2/0.37)^10 = 0.0021295, t2 = 0.0021294 -> P = 0.0021295/1.0021294*0.3 = 0.000637
        {6, 30, 0.000637f, 2e-6f},
        // g = 37/100 = 0.37: t1 = 1, t2 = 0.99995 -> P = 1/1.99995*0.3 = 0.150004
        {37, 100, 0.150004f, 1e-5f},
        // g = 15/30 = 0.5: t1 = 20.30873, t2 = 20.30776 -> P = 20.30873/21.30776*0.3 = 0.285934
        {15, 30, 0.285934f, 1e-5f},
        // g = 1: t1 = a, t2 = a - 1 -> P = 0.3 exactly up to rounding
        {30, 30, 0.3f, 1e-5f},
        // no genes: t1 = 0 -> P = 0
        {0, 30, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genes);
        Settings::PENALTY_MAX_GENES = c.maxGenes;
        // The count is the sum of all three gene kinds.
        const int32_t third = c.genes / 3;
        EXPECT_NEAR(genePenalty(third, third, c.genes - 2 * third), c.expected, c.tolerance);
    }
    // The rounded values of the curve with the default settings.
    Settings::PENALTY_MAX_GENES = 30;
    EXPECT_NEAR(genePenalty(3, 3, 0), 0.00064f, 0.00001f);
    EXPECT_NEAR(genePenalty(5, 5, 5), 0.286f, 0.001f);
    Settings::PENALTY_MAX_GENES = 100;
    EXPECT_NEAR(genePenalty(20, 17, 0), 0.15f, 0.001f);
}

TEST_F(IncreaserTest, PenaltyStrategiesSubtractPenaltyTimesSize) {
    // Same genotype with and without P genes: the difference is P*X.
    // 6 genes of 30 -> P = 0.0006375; X = 50 -> P*X = 0.031875.
    Genotype without = genotype({{2.0f, 0}}, {{4.0f, 0}}, 0);  // 2 genes: P = (2/30/0.37)^10*0.3 ~ 1e-8
    Genotype with = genotype({{2.0f, 0}}, {{4.0f, 0}}, 4);
    RubelIncreaserPenalty rubel;
    EXPECT_NEAR(without.grow(rubel) - with.grow(rubel), 0.031875, 1e-5);
    LiebigIncreaserPenalty liebig;
    EXPECT_NEAR(without.grow(liebig) - with.grow(liebig), 0.031875, 1e-5);
}

TEST_F(IncreaserTest, TableHoldsTheFifteenNamesInByteOrder) {
    IncreaserTable::build();
    struct Entry {
        const char* name;
        std::type_index type;
    };
    const std::vector<Entry> expected = {
        {"HILL_1_3", typeid(LiebigIncreaser)},
        {"HILL_1_3_P", typeid(LiebigIncreaserPenalty)},
        {"INH", typeid(InhibitoryIncreaser)},
        {"INHIBITORY", typeid(InhibitoryIncreaser)},
        {"INOUT", typeid(InOutBreedingIncreaser)},
        {"IN_OUT", typeid(InOutBreedingIncreaser)},
        {"LIEBIG", typeid(LiebigIncreaser)},
        {"LIEBIG_P", typeid(LiebigIncreaserPenalty)},
        {"LIEBIG_PENALTY", typeid(LiebigIncreaserPenalty)},
        {"RUBEL", typeid(SymbioticIncreaser)},
        {"RUBEL_P", typeid(RubelIncreaserPenalty)},
        {"RUBEL_PENALTY", typeid(RubelIncreaserPenalty)},
        {"SEMI_INH", typeid(SemiInhibitoryIncreaser)},
        {"SEMI_INHIBITORY", typeid(SemiInhibitoryIncreaser)},
        {"SYMBIOTIC", typeid(SymbioticIncreaser)},
    };
    std::vector<std::string> names;
    for (const Entry& e : expected) names.push_back(e.name);
    EXPECT_EQ(IncreaserTable::instance().names(), names);

    for (size_t index = 0; index < expected.size(); ++index) {
        const Entry& e = expected[index];
        SCOPED_TRACE(e.name);
        CaptureStream log;
        EXPECT_EQ(IncreaserTable::indexByName(e.name), static_cast<int32_t>(index));
        std::unique_ptr<Increaser> strategy = IncreaserTable::create(e.name);
        ASSERT_NE(strategy, nullptr);
        const Increaser& made = *strategy;
        EXPECT_EQ(std::type_index(typeid(made)), e.type);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(IncreaserTest, UnknownNamesGiveNothingAndMinusOne) {
    for (const std::string name : {"symbiotic", "UNKNOWN", "", "SYMBIOTIC "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IncreaserTable::create(name), nullptr);
        CaptureStream log;
        EXPECT_EQ(IncreaserTable::indexByName(name), -1);
        EXPECT_EQ(log.text(), "Bad increaser index!\n");
    }
}

}  // namespace
