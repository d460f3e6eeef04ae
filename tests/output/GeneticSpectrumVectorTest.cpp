/*
 * Unit tests for GeneticSpectrumVector, which holds sorted allele values, each with a share
 * (concentration). The tests expect the constructors to normalise shares and set fixed defaults.
 * addAllele either joins a value to an allele within the gene's tolerance or inserts it in sorted
 * order. Merges follow (own share + weight × other share) / (1 + weight) in three forms: whole
 * spectra, spans with caller scratch lists, and mergeInOrder over many lists, each checked bit for
 * bit against the plainer form. The rest pins how dominantValue, valueByRank and drawValue read a
 * value off the shares.
 */
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/GeneticSpectrum.h"

namespace {

using Floats = std::vector<float>;

// Builds a test gene with number 0 and name "gene"; the type defaults to 0, so the name gets no
// production prefix.
GeneticSpectrumVector spectrum(const Floats& values, const Floats& concentrations, uint32_t type = 0) {
    return GeneticSpectrumVector(0, values, concentrations, type, "gene");
}

// Compares both lists element by element with float tolerance and checks that alleleCount agrees
// with the number of values.
void expectSpectrum(const GeneticSpectrumVector& gene, const Floats& values, const Floats& concentrations) {
    // ASSERT rather than EXPECT stops the helper on a size mismatch, so the loop below never
    // indexes past the end of the shorter list.
    ASSERT_EQ(gene.values().size(), values.size());
    ASSERT_EQ(gene.concentrations().size(), concentrations.size());
    ASSERT_EQ(gene.alleleCount(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_FLOAT_EQ(gene.values()[i], values[i]) << "value at " << i;
        EXPECT_FLOAT_EQ(gene.concentrations()[i], concentrations[i]) << "concentration at " << i;
    }
}

// Plain float total, used to check that shares still add up to 1 after an add or a merge.
float sum(const Floats& values) {
    float total = 0.0f;
    for (float v : values) total += v;
    return total;
}

// A spectrum of another form, to check that merge ignores what it cannot read.
class OtherSpectrum : public GeneticSpectrum {
public:
    // Empty overrides, so this form carries no values or shares that a GeneticSpectrumVector could
    // read.
    void addAllele(float, float) override {}
    void merge(const GeneticSpectrum&, float) override {}
    float dominantValue() const override { return 42.0f; }
};

}  // namespace

TEST(GeneticSpectrumVectorTest, ListConstructorNormalisesAndSetsDefaults) {
    // The raw shares {1, 1, 2} sum to 4, so the expected shares are 1/4, 1/4 and 2/4, giving 0.25,
    // 0.25 and 0.5.
    GeneticSpectrumVector gene(3, Floats{1.0f, 2.0f, 4.0f}, Floats{1.0f, 1.0f, 2.0f}, 1, "Substrate");
    EXPECT_EQ(gene.num(), 3u);
    EXPECT_EQ(gene.getType(), 1u);
    EXPECT_EQ(gene.getName(), "Substrate");
    EXPECT_FLOAT_EQ(gene.getMinValue(), 0.05f);
    EXPECT_FLOAT_EQ(gene.getMaxValue(), 100.0f);
    EXPECT_FLOAT_EQ(gene.getTolerance(), 0.01f);
    expectSpectrum(gene, {1.0f, 2.0f, 4.0f}, {0.25f, 0.25f, 0.5f});
}

TEST(GeneticSpectrumVectorTest, ProductionGenesGetThePrefixFromBothConstructors) {
    // Type 2 gets a "P" in front of the name in both constructors; types 4 and 5 keep the name as
    // given.
    EXPECT_EQ(GeneticSpectrumVector(0, Floats{1.0f}, Floats{1.0f}, 2, "x").getName(), "Px");
    EXPECT_EQ(GeneticSpectrumVector(0, 1.0f, 2, "x").getName(), "Px");
    EXPECT_EQ(GeneticSpectrumVector(0, 1.0f, 5, "x").getName(), "x");
    EXPECT_EQ(GeneticSpectrumVector(0, 1.0f, 4, "x").getName(), "x");
}

TEST(GeneticSpectrumVectorTest, SingleAlleleConstructor) {
    GeneticSpectrumVector gene(7, 2.5f, 3, "immunity");
    EXPECT_EQ(gene.num(), 7u);
    EXPECT_EQ(gene.getType(), 3u);
    EXPECT_FLOAT_EQ(gene.getMinValue(), 0.05f);
    EXPECT_FLOAT_EQ(gene.getMaxValue(), 100.0f);
    EXPECT_FLOAT_EQ(gene.getTolerance(), 0.01f);
    expectSpectrum(gene, {2.5f}, {1.0f});
}

TEST(GeneticSpectrumVectorTest, ZeroConcentrationsStayZero) {
    // Shares summing to 0 are expected to stay 0, not to become NaN from a division by that zero
    // sum.
    GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.0f, 0.0f});
    expectSpectrum(gene, {1.0f, 2.0f}, {0.0f, 0.0f});
    for (float c : gene.concentrations()) EXPECT_FALSE(std::isnan(c));
}

TEST(GeneticSpectrumVectorTest, CopiesAreDeep) {
    GeneticSpectrumVector original = spectrum({1.0f}, {1.0f});
    GeneticSpectrumVector copy = original;
    // Growing and renaming the copy must leave the original's lists and name alone; the copy's
    // shares {1, 1} normalise to 0.5 each.
    copy.addAllele(5.0f, 1.0f);
    copy.setName("changed");
    expectSpectrum(original, {1.0f}, {1.0f});
    EXPECT_EQ(original.getName(), "gene");
    expectSpectrum(copy, {1.0f, 5.0f}, {0.5f, 0.5f});
}

TEST(GeneticSpectrumVectorTest, AddAllele) {
    struct Case {
        const char* what;
        Floats values, concentrations;
        float value, weight;
        Floats expectedValues, expectedConcentrations;
    };
    // The weight is added to the raw shares and the result is renormalised. Example: {0.5, 0.5}
    // plus 0.25 on the allele at 1 gives {0.75, 0.5} / 1.25 = {0.6, 0.4}. A value joins an allele
    // when it lies within 0.01 of it: 2.009 joins 2, but 2.011 becomes a new allele. The joined
    // allele keeps its stored value.
    const Case cases[] = {
        {"within tolerance joins the allele", {5.005f}, {1.0f}, 5.0f, 1.0f, {5.005f}, {1.0f}},
        {"above the last value is appended", {5.0f}, {1.0f}, 7.0f, 1.0f, {5.0f, 7.0f}, {0.5f, 0.5f}},
        {"below the first value goes in front", {5.0f}, {1.0f}, 3.0f, 1.0f, {3.0f, 5.0f}, {0.5f, 0.5f}},
        {"between two values is inserted", {1.0f, 3.0f}, {0.5f, 0.5f}, 2.0f, 1.0f, {1.0f, 2.0f, 3.0f},
         {0.25f, 0.5f, 0.25f}},
        {"a share of 0.25 joins a close allele", {1.0f, 2.0f}, {0.5f, 0.5f}, 1.005f, 0.25f, {1.0f, 2.0f},
         {0.6f, 0.4f}},
        {"just below the first within tolerance", {1.0f, 2.0f}, {0.5f, 0.5f}, 0.995f, 1.0f, {1.0f, 2.0f},
         {0.75f, 0.25f}},
        {"just above the last within tolerance", {1.0f, 2.0f}, {0.5f, 0.5f}, 2.009f, 1.0f, {1.0f, 2.0f},
         {0.25f, 0.75f}},
        {"just above the last beyond tolerance", {1.0f, 2.0f}, {0.5f, 0.5f}, 2.011f, 1.0f, {1.0f, 2.0f, 2.011f},
         {0.25f, 0.25f, 0.5f}},
        {"inside the gap, within tolerance of the upper value", {1.0f, 2.0f}, {0.5f, 0.5f}, 1.995f, 1.0f,
         {1.0f, 2.0f}, {0.25f, 0.75f}},
        {"weight 0 adds the value with no share", {1.0f}, {1.0f}, 3.0f, 0.0f, {1.0f, 3.0f}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneticSpectrumVector gene = spectrum(c.values, c.concentrations);
        gene.addAllele(c.value, c.weight);
        expectSpectrum(gene, c.expectedValues, c.expectedConcentrations);
        // Every case, including the weight-0 one that gives {1, 0}, must keep the shares summing
        // to 1.
        EXPECT_NEAR(sum(gene.concentrations()), 1.0f, 1e-6f);
    }
}

TEST(GeneticSpectrumVectorTest, AddAlleleUsesTheGenesTolerance) {
    GeneticSpectrumVector gene = spectrum({1.0f}, {1.0f});
    // With tolerance 0.5, the value 1.4 (0.4 away) joins the allele at 1, while 1.6 (0.6 away) is
    // inserted as a new allele.
    gene.setTolerance(0.5f);
    gene.addAllele(1.4f, 1.0f);
    expectSpectrum(gene, {1.0f}, {1.0f});
    gene.addAllele(1.6f, 1.0f);
    expectSpectrum(gene, {1.0f, 1.6f}, {0.5f, 0.5f});
}

TEST(GeneticSpectrumVectorTest, AddAlleleOnAnEmptySpectrumMakesTheOnlyAllele) {
    GeneticSpectrumVector gene = spectrum({}, {});
    // The single allele's share is normalised to 1 whatever the weight, here 0.25.
    gene.addAllele(3.0f, 0.25f);
    expectSpectrum(gene, {3.0f}, {1.0f});
}

TEST(GeneticSpectrumVectorTest, Merge) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Floats values, concentrations, otherValues, otherConcentrations;
        float weight;
        Floats expectedValues, expectedConcentrations;
    };
    // Expected shares are (own + w × other) / (1 + w). For "this list runs out first" with w = 3:
    // value 1 gives 1/4 = 0.25, and values 2 and 3 each give (3 × 0.5)/4 = 0.375. An infinite
    // weight leaves only the other's shares. With weight 0, the other's values are still added at
    // share 0.
    const Case cases[] = {
        {"weight 0 keeps the shares and adds the other's values at 0", {1.0f, 3.0f}, {0.5f, 0.5f}, {2.0f, 3.0f},
         {0.5f, 0.5f}, 0.0f, {1.0f, 2.0f, 3.0f}, {0.5f, 0.0f, 0.5f}},
        {"close values are one allele and keep this spectrum's value", {1.0f, 2.0f}, {0.5f, 0.5f}, {1.005f, 3.0f},
         {0.5f, 0.5f}, 1.0f, {1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 0.25f}},
        {"interleaved values", {1.0f, 3.0f}, {0.5f, 0.5f}, {2.0f, 4.0f}, {0.5f, 0.5f}, 1.0f,
         {1.0f, 2.0f, 3.0f, 4.0f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"this list runs out first", {1.0f}, {1.0f}, {2.0f, 3.0f}, {0.5f, 0.5f}, 3.0f, {1.0f, 2.0f, 3.0f},
         {0.25f, 0.375f, 0.375f}},
        {"the other list runs out first", {5.0f, 6.0f}, {0.5f, 0.5f}, {1.0f}, {1.0f}, 1.0f, {1.0f, 5.0f, 6.0f},
         {0.5f, 0.25f, 0.25f}},
        {"an infinite weight gives the other's shares", {1.0f, 2.0f}, {0.5f, 0.5f}, {2.0f, 3.0f}, {0.25f, 0.75f},
         inf, {1.0f, 2.0f, 3.0f}, {0.0f, 0.25f, 0.75f}},
    };
    // The merge into kept scratch lists (the apply pass's, which hold the
    // previous case's lists when the next case starts) gives the same spectra.
    Floats scratchValues;
    // Declared outside the loop so each case starts with the previous case's merged lists in the
    // scratch vectors. This shows that merge results do not depend on what the scratch lists held.
    Floats scratchConcentrations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneticSpectrumVector gene = spectrum(c.values, c.concentrations);
        const GeneticSpectrumVector other = spectrum(c.otherValues, c.otherConcentrations);
        gene.merge(other, c.weight);
        expectSpectrum(gene, c.expectedValues, c.expectedConcentrations);
        EXPECT_NEAR(sum(gene.concentrations()), 1.0f, 1e-6f);
        // The source spectrum must come out of the merge unchanged.
        expectSpectrum(other, c.otherValues, c.otherConcentrations);

        GeneticSpectrumVector scratchGene = spectrum(c.values, c.concentrations);
        // The scratch-list form must give results exactly equal to the plain form, not just close.
        scratchGene.merge(other, c.weight, scratchValues, scratchConcentrations);
        EXPECT_EQ(scratchGene.values(), gene.values());
        EXPECT_EQ(scratchGene.concentrations(), gene.concentrations());
    }
}

// When every other value joins one of this spectrum's alleles, the values
// stay and the shares change where they stand: the caller's scratch lists
// are left as they were.
TEST(GeneticSpectrumVectorTest, MergeOfJoiningValuesUpdatesTheSharesInPlace) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Floats values, concentrations, otherValues, otherConcentrations;
        float weight;
        Floats expectedConcentrations;
    };
    // Same formula with the value lists left as they are. For "the same values": (0.2 + 0.5)/2 =
    // 0.35, (0.3 + 0.25)/2 = 0.275 and (0.5 + 0.25)/2 = 0.375. With no other values and w = 1,
    // each share is still divided by 1 + w, so 0.5 becomes 0.25. An infinite weight takes the
    // other's shares, with 0 for alleles the other lacks.
    const Case cases[] = {
        {"the same values", {1.0f, 2.0f, 3.0f}, {0.2f, 0.3f, 0.5f}, {1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 0.25f}, 1.0f,
         {0.35f, 0.275f, 0.375f}},
        {"values within the tolerance keep this spectrum's", {1.0f, 2.0f}, {0.5f, 0.5f}, {1.005f, 2.0f},
         {1.0f, 0.0f}, 3.0f, {0.875f, 0.125f}},
        {"the other holds some of the values", {1.0f, 2.0f, 3.0f}, {0.25f, 0.25f, 0.5f}, {2.0f}, {1.0f}, 1.0f,
         {0.125f, 0.625f, 0.25f}},
        {"the other holds no value", {1.0f, 2.0f}, {0.5f, 0.5f}, {}, {}, 1.0f, {0.25f, 0.25f}},
        {"an infinite weight, the same values", {1.0f, 2.0f}, {0.5f, 0.5f}, {1.0f, 2.0f}, {0.25f, 0.75f}, inf,
         {0.25f, 0.75f}},
        {"an infinite weight, some of the values", {1.0f, 2.0f}, {0.5f, 0.5f}, {2.0f}, {1.0f}, inf, {0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with marker values, so the checks below can tell whether the merge wrote to the
        // scratch lists.
        Floats scratchValues{42.0f};
        Floats scratchConcentrations{43.0f};
        GeneticSpectrumVector gene = spectrum(c.values, c.concentrations);
        gene.merge(std::span<const float>(c.otherValues), std::span<const float>(c.otherConcentrations), c.weight,
                   scratchValues, scratchConcentrations);
        expectSpectrum(gene, c.values, c.expectedConcentrations);
        // When every other value joins an existing allele, the span merge must not touch the
        // caller's scratch lists.
        EXPECT_EQ(scratchValues, Floats{42.0f});
        EXPECT_EQ(scratchConcentrations, Floats{43.0f});
        // The merge of whole spectra agrees bit for bit.
        GeneticSpectrumVector whole = spectrum(c.values, c.concentrations);
        // The whole-spectrum merge of the same lists must give exactly the same values and shares.
        whole.merge(spectrum(c.otherValues, c.otherConcentrations), c.weight);
        EXPECT_EQ(whole.values(), gene.values());
        EXPECT_EQ(whole.concentrations(), gene.concentrations());
    }
}

TEST(GeneticSpectrumVectorTest, MergeInOrderTakesTheListsOneAfterTheOther) {
    const float inf = std::numeric_limits<float>::infinity();
    struct List {
        Floats values, concentrations;
        float weight;
    };
    struct Case {
        const char* what;
        Floats values, concentrations;
        std::vector<List> lists;
        Floats expectedValues, expectedConcentrations;
    };
    // Each list is merged in turn with its own weight. In the third case, {0.5, 0.5} becomes
    // {0.75, 0.25}, then {0.375, 0.125, 0.5} once value 3 arrives, then {0.1875, 0.5625, 0.25}. In
    // the five-allele case, the first list gives {0.6, 0.1, 0.1, 0.1, 0.1}, and the second, with
    // weight 3, gives 0.6/4 = 0.15, 0.1/4 = 0.025 and (0.1 + 3)/4 = 0.775.
    const Case cases[] = {
        {"lists of the same values", {1.0f, 2.0f}, {0.5f, 0.5f},
         {{{1.0f, 2.0f}, {1.0f, 0.0f}, 1.0f}, {{1.0f, 2.0f}, {0.0f, 1.0f}, 0.5f}}, {1.0f, 2.0f}, {0.5f, 0.5f}},
        {"values within the tolerance keep this spectrum's", {1.0f, 2.0f}, {0.5f, 0.5f},
         {{{1.005f, 2.005f}, {1.0f, 0.0f}, 1.0f}}, {1.0f, 2.0f}, {0.75f, 0.25f}},
        {"a new allele half way, then the same values again", {1.0f, 2.0f}, {0.5f, 0.5f},
         {{{1.0f, 2.0f}, {1.0f, 0.0f}, 1.0f},
          {{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, 1.0f},
          {{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, 1.0f}},
         {1.0f, 2.0f, 3.0f}, {0.1875f, 0.5625f, 0.25f}},
        {"an infinite weight takes the list's shares, the next one weighs in", {1.0f, 2.0f}, {0.5f, 0.5f},
         {{{1.0f, 2.0f}, {0.25f, 0.75f}, inf}, {{1.0f, 2.0f}, {1.0f, 0.0f}, 1.0f}}, {1.0f, 2.0f},
         {0.625f, 0.375f}},
        {"more alleles than are kept at hand", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
         {{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0f},
          {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 3.0f}},
         {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.15f, 0.025f, 0.025f, 0.025f, 0.775f}},
        {"no lists", {1.0f, 2.0f}, {0.25f, 0.75f}, {}, {1.0f, 2.0f}, {0.25f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WeightedAlleles> lists;
        // Fields are given in order: pointer to values, pointer to shares, count, weight. The
        // pointers refer into the const case data, which outlives the mergeInOrder call.
        for (const List& list : c.lists)
            lists.push_back({list.values.data(), list.concentrations.data(), static_cast<uint32_t>(list.values.size()),
                             list.weight});
        Floats scratchValues;
        Floats scratchConcentrations;
        GeneticSpectrumVector gene = spectrum(c.values, c.concentrations);
        gene.mergeInOrder(lists, scratchValues, scratchConcentrations);
        expectSpectrum(gene, c.expectedValues, c.expectedConcentrations);
        // Bit for bit what the merges one by one give.
        GeneticSpectrumVector oneByOne = spectrum(c.values, c.concentrations);
        // The reference result chains single whole-spectrum merges, which mergeInOrder must match
        // exactly.
        for (const List& list : c.lists)
            oneByOne.merge(spectrum(list.values, list.concentrations), list.weight);
        EXPECT_EQ(oneByOne.values(), gene.values());
        EXPECT_EQ(oneByOne.concentrations(), gene.concentrations());
    }
}

TEST(GeneticSpectrumVectorTest, MergeWithItselfKeepsTheSpectrum) {
    GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.25f, 0.75f});
    // Merging a spectrum with itself at weight 2 gives (0.25 + 2 × 0.25)/3 = 0.25 and (0.75 + 2 ×
    // 0.75)/3 = 0.75. The spectrum is unchanged, even though the source and target are the same
    // object.
    gene.merge(gene, 2.0f);
    expectSpectrum(gene, {1.0f, 2.0f}, {0.25f, 0.75f});
    Floats values;
    Floats concentrations;
    gene.merge(gene, 2.0f, values, concentrations);
    expectSpectrum(gene, {1.0f, 2.0f}, {0.25f, 0.75f});
}

TEST(GeneticSpectrumVectorTest, MergeIgnoresOtherSpectrumForms) {
    GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.25f, 0.75f});
    // A source that is not a GeneticSpectrumVector leaves the values and shares unchanged.
    gene.merge(OtherSpectrum(), 1.0f);
    expectSpectrum(gene, {1.0f, 2.0f}, {0.25f, 0.75f});
}

TEST(GeneticSpectrumVectorTest, DominantValue) {
    struct Case {
        const char* what;
        Floats concentrations;
        float expected;
    };
    // The dominant value is the value of the largest share. On a tie, and when every share is 0,
    // the first value wins.
    const Case cases[] = {
        {"ties go to the first", {0.4f, 0.4f, 0.2f}, 1.0f},
        {"largest in the middle", {0.2f, 0.5f, 0.3f}, 2.0f},
        {"largest last", {0.1f, 0.2f, 0.7f}, 3.0f},
        {"no share above 0 gives the first", {0.0f, 0.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(spectrum({1.0f, 2.0f, 3.0f}, c.concentrations).dominantValue(), c.expected);
    }
    // Through the abstract form as well.
    const GeneticSpectrumVector gene = spectrum({1.0f, 2.0f}, {0.3f, 0.7f});
    const GeneticSpectrum& base = gene;
    EXPECT_FLOAT_EQ(base.dominantValue(), 2.0f);
}

TEST(GeneticSpectrumVectorTest, ValueByRank) {
    const GeneticSpectrumVector gene = spectrum({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f});
    struct Case {
        int32_t mode;
        int64_t k;
        float expected;
    };
    // Mode 1 counts ranks from the top, starting at 1 (k = 1 gives 5, k = 5 gives 1), and a k
    // outside 1..5 gives the first value. Every other mode shown (0, 2, -1) treats k as a
    // zero-based index clamped to the list: k = 9 gives 5, k = -3 gives 1, and mode 2 with k = 1
    // gives 2.
    const Case cases[] = {
        {1, 1, 5.0f},  {1, 2, 4.0f},  {1, 4, 2.0f},  {1, 5, 1.0f}, {1, 0, 1.0f},
        {1, -1, 1.0f}, {1, 99, 1.0f}, {0, 0, 1.0f},  {0, 2, 3.0f}, {0, 4, 5.0f},
        {0, 9, 5.0f},  {2, 1, 2.0f},  {-1, 7, 5.0f}, {0, -3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", k " << c.k);
        EXPECT_FLOAT_EQ(gene.valueByRank(c.mode, c.k), c.expected);
    }
    const GeneticSpectrumVector single = spectrum({7.0f}, {1.0f});
    EXPECT_FLOAT_EQ(single.valueByRank(1, 1), 7.0f);
    // With one allele, index 1 clamps to index 0 and gives 7.
    EXPECT_FLOAT_EQ(single.valueByRank(0, 1), 7.0f);
}

TEST(GeneticSpectrumVectorTest, DrawValue) {
    const GeneticSpectrumVector gene = spectrum({1.0f, 2.0f, 3.0f}, {0.25f, 0.25f, 0.5f});
    struct Case {
        double u;
        float expected;
    };
    // The running shares are 0.25, 0.5 and 1.0. A draw returns the first value whose running share
    // reaches u: 0.25 gives 1, 0.26 gives 2, and 0.51 gives 3. A u above 1 gives the last value.
    const Case cases[] = {{0.0, 1.0f},  {0.25, 1.0f}, {0.26, 2.0f}, {0.5, 2.0f},
                          {0.51, 3.0f}, {1.0, 3.0f},  {1.5, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u);
        EXPECT_FLOAT_EQ(gene.drawValue(c.u), c.expected);
    }
    // All running shares are 0, so u = 0 is reached at the first value, while any larger u is
    // never reached and gives the last value.
    const GeneticSpectrumVector zero = spectrum({1.0f, 2.0f}, {0.0f, 0.0f});
    EXPECT_FLOAT_EQ(zero.drawValue(0.0), 1.0f);
    EXPECT_FLOAT_EQ(zero.drawValue(0.5), 2.0f);
}
