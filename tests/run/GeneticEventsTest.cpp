/*
 * Checks the lattice simulation's genetic events (mutation, horizontal gene transfer, gene loss
 * and phage addition), both as script commands and as random draws, along with the BetaDraw and
 * GeneStretch helpers they use. A fixture writes a declaration block for a 2x2x2 lattice and runs
 * it through the Processor3D singleton. It then reaches site registries by zero-based indices and
 * the declared populations through the template registry. Command cases capture the log, compare
 * it with exact event lines, and then check spectra, sizes and codes. Random cases reseed Random,
 * replay the draws an event should make, reseed again, and compare the number drawn after the
 * event to prove how many draws it took.
 */
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "output/History3D.h"
#include "population/BetaDraw.h"
#include "population/GeneStretch.h"
#include "run/GeneticEvents.h"
#include "run/HorizontalTransfer.h"
#include "run/Mutation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

namespace {

using Floats = std::vector<float>;

// P1: three N genes (N1 with two alleles), S1 with two alleles, one P gene.
const std::vector<std::string> kPopulation1{
    "POPULATION = 1",
    "SIZE = 8000",
    "GENE_N = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5",
    "GENE_N = 2; allele_values = 1.0; allele_concentrations = 1.0",
    "GENE_N = 3; allele_values = 2.5; allele_concentrations = 1.0",
    "GENE_S = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5",
    "GENE_P = 1; allele_values = 5.0; allele_concentrations = 1.0",
    "end pop",
};

// P2: one N gene, S2 and S3 (two and three alleles), no P gene.
const std::vector<std::string> kPopulation2{
    "POPULATION = 2",
    "SIZE = 8000",
    "GENE_N = 1; allele_values = 1.0; allele_concentrations = 1.0",
    "GENE_S = 2; allele_values = 0.5, 4.0; allele_concentrations = 0.5, 0.5",
    "GENE_S = 3; allele_values = 1.5, 2.5, 3.5; allele_concentrations = 0.2, 0.5, 0.3",
    "end pop",
};

// Asserts that a gene's spectrum holds exactly the given alleles, in order, with the given
// concentrations, compared with float tolerance; each failure names the allele index it concerns.
void expectSpectrum(const GeneticSpectrumVector& gene, const Floats& values, const Floats& concentrations) {
    // An assertion rather than an expectation, so a size mismatch leaves the helper before the
    // loop indexes past the end of the gene's vectors.
    ASSERT_EQ(gene.values().size(), values.size());
    for (size_t a = 0; a < values.size(); ++a) {
        EXPECT_FLOAT_EQ(gene.values()[a], values[a]) << "value " << a;
        EXPECT_FLOAT_EQ(gene.concentrations()[a], concentrations[a]) << "concentration " << a;
    }
}

// The reason a script conversion gives for a text it cannot read.
template <typename Conversion>
std::string reasonOf(Conversion conversion, const std::string& text) {
    // Runs the conversion on the text and returns the ConversionError message, so expected log
    // lines quote the conversion's own wording instead of repeating it.
    try {
        conversion(text);
    } catch (const ConversionError& error) {
        return error.what();
    }
    // Reached only when the text converted without throwing; an expected error line built from it
    // would then not match the log.
    return "converted";
}

// The event line as the history copies it to the log.
std::string eventLine(const std::string& text) { return "Iter 1:\t" + text + "\n"; }

// The accessors all dereference the processor pointer that world() stores, so every case that
// reads sites or templates calls world() first.
class GeneticEventsTest : public FreshWorldTest {
protected:
    // Runs a declaration block on a 2x2x2 lattice (3 NS, 3 SS substrates)
    // with the given population blocks; leaves the processor after set-up.
    Processor3D& world(const std::vector<std::vector<std::string>>& populations = {kPopulation1, kPopulation2},
                       const std::string& dimension = "3D: 2x2x2") {
        // A fresh singleton for each world, so a lattice or template registry left by an earlier
        // call does not carry into this one; cases that call world() repeatedly get a new world
        // each time.
        Processor3D& p = Processor3D::resetInstance();
        // Declares the lattice, a volume of 8, and three nonspecific and three specific
        // substrates, each with the amount 1.
        p.scriptLines = {"declare",
                         "DIMENSION = " + dimension,
                         "VOLUME = 8",
                         "NONSPECIFIC = 3",
                         "SPECIFIC = 3",
                         "SUBSTRATES_NS = 1, 1, 1",
                         "SUBSTRATES_SS = 1, 1, 1"};
        // Population blocks go in after the substrates in the order given, which fixes their
        // registry positions: with the default list P1 sits at position 0 and P2 at position 1, so
        // POP:1 in a command means at(0). An empty list declares no population at all.
        for (const auto& block : populations) p.scriptLines.insert(p.scriptLines.end(), block.begin(), block.end());
        // Closes the declaration after every population block.
        p.scriptLines.push_back("end declare");
        {
            // Swallows the set-up's console output; the capture ends at the closing brace, before
            // the case opens its own capture of the log.
            CaptureStream out(std::cout);
            p.run();
        }
        // Stored only after the run, for the accessors below.
        processor_ = &p;
        return p;
    }
    Processor3D& processor() { return *processor_; }
    // Site indices are zero-based while command texts and log lines are one-based: cell(0, 0, 0)
    // is the site written (1,1,1).
    PopulationRegistry& cell(uint64_t i, uint64_t j, uint64_t k) {
        return processor_->lattice->site(i, j, k)->registry();
    }
    // The registry of declared populations; commands that create a population add its template
    // here as well, so its size counts them.
    PopulationRegistry& templates() { return *processor_->populationTemplates; }

private:
    // Null until world() runs; the accessors do not check it.
    Processor3D* processor_ = nullptr;
};

// ---------------------------------------------------------------- mutation

TEST_F(GeneticEventsTest, MutationRecordJoinsOrAppendsAlleles) {
    world();
    // Gene type and zero-based number (the event text shows number 0 for S1), target value, share
    // added, the spectrum expected afterwards, and the text record returns.
    struct Case {
        uint32_t type;
        uint32_t num;
        float to;
        float share;
        Floats values;
        Floats concentrations;
        std::string text;
    };
    // The expected spectra follow from adding the share to the target allele and dividing every
    // concentration by 1 + share: S1 gets 0.5 + 0.25 = 0.75 and 0.5 over 1.25, giving 0.6 and 0.4;
    // N2 gets 1 and 1 over 2; N1 gets 0.5, 0.25 and 0.5 over 1.25, giving 0.4, 0.2 and 0.4.
    const std::vector<Case> cases{
        // Within the tolerance of 1.0: the share joins that allele.
        {GENE_S,
         0,
         1.005f,
         0.25f,
         {1.0f, 2.0f},
         {0.6f, 0.4f},
         "Mutation: gene 0 (type 1) from 1 to 1.005 position were transfered 25%"},
        // Above every allele: appended.
        {GENE_N,
         1,
         150.0f,
         1.0f,
         {1.0f, 150.0f},
         {0.5f, 0.5f},
         "Mutation: gene 1 (type 0) from 1 to 150 position were transfered 100%"},
        // Between two alleles: inserted in order.
        {GENE_N,
         0,
         1.5f,
         0.25f,
         {1.0f, 1.5f, 2.0f},
         {0.4f, 0.2f, 0.4f},
         "Mutation: gene 0 (type 0) from 1 to 1.5 position were transfered 25%"},
    };
    // Every case mutates the same population, but each touches a different gene (S1, N2, N1), so
    // no case's change shows in another's expected spectrum.
    for (const Case& c : cases) {
        PolymorphPopulation& population = cell(0, 0, 0).at(0);
        // record both changes the population and returns the event text, which shows the gene type
        // as a number: 0 for N and 1 for S. The source value is 1.0 in each case.
        EXPECT_EQ(Mutation::record(population, c.type, c.num, 1.0f, c.to, c.share), c.text);
        // findGene takes the same type and zero-based number; its result is dereferenced without a
        // check because P1 holds each of these genes.
        expectSpectrum(*population.genome().findGene(c.type, c.num), c.values, c.concentrations);
    }
}

// Share of the individuals of a population's genotype records that carry
// each allele of gene `position` of list `list` (N 0, S 1, P 2, I 3, CH 4).
Floats recordShares(const PolymorphPopulation& population, size_t list, size_t position, const Floats& values) {
    // An allele that no record carries keeps the share zero. Values are compared with ==, so a
    // mutated value shows up only if the records store exactly the value given.
    Floats shares(values.size(), 0.0f);
    double total = 0.0;
    // A first pass sums the record sizes, so that each record's weight below is its fraction of
    // the whole.
    for (const Genotype& record : population.genotypes()) total += record.size;
    // A record carrying a value outside the list adds to no share, so the shares would then sum to
    // less than one.
    for (const Genotype& record : population.genotypes())
        for (size_t a = 0; a < values.size(); ++a)
            if (record.values[list][position] == values[a])
                shares[a] += static_cast<float>(record.size / total);
    return shares;
}

// Model 1: the genotype records follow every mutation of the spectrum, so
// the shares of the records carrying each allele equal the spectrum's.
TEST_F(GeneticEventsTest, MutationMovesTheGenotypeRecordsWithTheSpectrum) {
    world();
    struct Case {
        uint32_t type;
        uint32_t num;
        // list and position pick the gene inside the genotype records' value lists (0 for N, 1 for
        // S); records is the count expected after the case.
        size_t list;
        size_t position;
        float to;
        float share;
        Floats values;
        Floats concentrations;
        size_t records;
    };
    // P1 starts with 2 x 2 = 4 records (N1 and S1 have two alleles each).
    const std::vector<Case> cases{
        // Joins allele 1.0 of S1 within the tolerance: no new record; the
        // records with S1 = 2.0 hand a fifth of their individuals to their
        // partners with S1 = 1.0.
        {GENE_S, 0, 1, 0, 1.005f, 0.25f, {1.0f, 2.0f}, {0.6f, 0.4f}, 4},
        // A new value of N2 (single allele): every record hands half its
        // individuals to a new record.
        {GENE_N, 1, 0, 1, 150.0f, 1.0f, {1.0f, 150.0f}, {0.5f, 0.5f}, 8},
        // Between the alleles of N1: new records for the records with
        // N1 = 1.0 and 2.0 alike, joined by both.
        {GENE_N, 0, 0, 0, 1.5f, 0.25f, {1.0f, 1.5f, 2.0f}, {0.4f, 0.2f, 0.4f}, 12},
    };
    // The record count grows with each case. The S1 join keeps 4. The new N2 value gives every
    // record a partner, so 4 become 8. The new N1 value 1.5 comes from pairs of records that
    // differ only in N1, and each pair feeds one new record, so 8 + 4 = 12.
    PolymorphPopulation& population = cell(0, 0, 0).at(0);
    // Checked before any mutation, so the counts above start from 4.
    ASSERT_EQ(population.genotypes().size(), 4u);
    for (const Case& c : cases) {
        // The cases run on the same population in order, so their record counts build on one
        // another.
        Mutation::record(population, c.type, c.num, 1.0f, c.to, c.share);
        expectSpectrum(*population.genome().findGene(c.type, c.num), c.values, c.concentrations);
        // The shares of records by allele must equal the spectrum just checked, within 1e-6.
        const Floats shares = recordShares(population, c.list, c.position, c.values);
        for (size_t a = 0; a < c.values.size(); ++a)
            EXPECT_NEAR(shares[a], c.concentrations[a], 1e-6) << "to " << c.to << " allele " << c.values[a];
        EXPECT_EQ(population.genotypes().size(), c.records) << "to " << c.to;
        // Mutation only moves individuals between records, so the record sizes still add up to the
        // population size.
        double total = 0.0;
        for (const Genotype& record : population.genotypes()) total += record.size;
        EXPECT_NEAR(total, population.size(), 1e-6) << "to " << c.to;
    }
    // The command moves the declared population's records too.
    CaptureStream log;
    // POP:2 is P2, whose single N1 allele 1.0 has concentration 1; adding 0.5 for the value 3 and
    // dividing by 1.5 gives 2/3 and 1/3. FROM is left out here.
    GeneticEvents::mutationCommand(processor(), "LOCATION:(1,1,1);POP:2;GENE_TYPE:N;SUB_NUM:1;TO:3;COUNT:0.5");
    // The declared template and the copy in site (1,1,1) both move their records.
    for (PolymorphPopulation* mutated : {&templates().at(1), &cell(0, 0, 0).at(1)}) {
        const Floats shares = recordShares(*mutated, 0, 0, {1.0f, 3.0f});
        EXPECT_NEAR(shares[0], 2.0 / 3.0, 1e-6);
        EXPECT_NEAR(shares[1], 1.0 / 3.0, 1e-6);
    }
    // Another site keeps its records.
    EXPECT_NEAR(recordShares(cell(1, 0, 0).at(1), 0, 0, {1.0f})[0], 1.0, 1e-6);
}

TEST_F(GeneticEventsTest, StochasticShareFollowsMutationDensity) {
    // A global setting, read by stochasticShare in each case below.
    Settings::MUT_DENSITY = 100000.0;
    // The expected shares scale with MUT_DENSITY over the size and stay between 0.000001 and 1. A
    // size of 2e6 gives 0.5 and twice that size gives 0.25; 500 and a size of 0 are held at 1;
    // 1e12 gives 0.000001.
    const std::vector<std::pair<double, float>> cases{
        {2000000.0, 0.5f}, {500.0, 1.0f}, {1.0e12, 0.000001f}, {0.0, 1.0f}, {4.0e6, 0.25f}};
    for (const auto& [size, share] : cases) EXPECT_FLOAT_EQ(Mutation::stochasticShare(size), share) << size;
    // With a density of zero, even size zero yields the floor 0.000001, not the cap.
    Settings::MUT_DENSITY = 0.0;
    EXPECT_FLOAT_EQ(Mutation::stochasticShare(0.0), 0.000001f);
}

TEST_F(GeneticEventsTest, GeneTypeTextsOfMutation) {
    // Letters are matched regardless of case; IM and an empty text both come back as S, as does
    // any text not matched here.
    const std::vector<std::pair<std::string, uint32_t>> cases{
        {"N", GENE_N}, {"n", GENE_N}, {"P", GENE_P}, {"CH", GENE_CH}, {"S", GENE_S}, {"IM", GENE_S}, {"", GENE_S}};
    for (const auto& [text, type] : cases) EXPECT_EQ(Mutation::geneType(text), type) << text;
}

TEST_F(GeneticEventsTest, MutationCommandChangesDeclaredAndCellPopulation) {
    world();
    // Gives the site's P1 copy a known size, large enough for the event to go ahead.
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // Spaces around the fields are accepted, and GENE_TYPE:IM resolves to S, so this moves S1 from
    // 1.0 to 1.005 like the first record case.
    GeneticEvents::mutationCommand(processor(),
                                   " LOCATION:(1,1,1); POP:1; GENE_TYPE:IM; SUB_NUM:1; FROM:1.0; TO:1.005; COUNT:0.25");
    // The logged event puts the one-based cell ahead of the text that record returns.
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); Mutation: gene 0 (type 1) from 1 to 1.005 position were "
                                    "transfered 25%"));
    // The declared template changes along with the site copy.
    expectSpectrum(*templates().at(0).genome().findGene(GENE_S, 0), {1.0f, 2.0f}, {0.6f, 0.4f});
    expectSpectrum(*cell(0, 0, 0).at(0).genome().findGene(GENE_S, 0), {1.0f, 2.0f}, {0.6f, 0.4f});
    // Other sites keep their own copy.
    expectSpectrum(*cell(1, 0, 0).at(0).genome().findGene(GENE_S, 0), {1.0f, 2.0f}, {0.5f, 0.5f});
    // The history stores the event once.
    ASSERT_EQ(processor().history->events().size(), 1u);
}

TEST_F(GeneticEventsTest, MutationOfSmallPopulationOnlyWarns) {
    world();
    // 9.5 individuals count as zero-sized here: the command logs a warning instead of mutating.
    // POPULATION is accepted in place of POP.
    cell(0, 0, 0).at(1).rescale(9.5);
    CaptureStream log;
    GeneticEvents::mutationCommand(processor(), "LOCATION:(1,1,1);POPULATION:2;GENE_TYPE:N;SUB_NUM:1;TO:50;COUNT:1");
    EXPECT_EQ(log.text(),
              eventLine("Cell: (1,1,1); Warning! Mutation of zero-sized population occured! Nothing is done\n"));
    // Neither the site copy nor the declared template of P2 changes.
    expectSpectrum(*cell(0, 0, 0).at(1).genome().findGene(GENE_N, 0), {1.0f}, {1.0f});
    expectSpectrum(*templates().at(1).genome().findGene(GENE_N, 0), {1.0f}, {1.0f});
}

TEST_F(GeneticEventsTest, StochasticMutationDrawsInOrder) {
    world();
    // MUT_DENSITY 100000 gives the shares checked below: 0.5 for 2e6 individuals and 1.0 for 500.
    Settings::MUT_DENSITY = 100000.0;
    // cell(0, 1, 0) is the site written (1,2,1) in the log prefix.
    PopulationRegistry& site = cell(0, 1, 0);
    site.at(0).rescale(2000000.0);
    site.at(1).rescale(500.0);
    int mutated = 0;
    int skipped = 0;
    // Forty seeds; the counters at the end make sure both the mutated and the skipped branch ran
    // at least once.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Random::srand(seed);
        // The first six draws of the seed, replayed to predict the event: population, gene type,
        // gene, target, source value, and the first draw after the event.
        std::array<int32_t, 6> r{};
        for (auto& value : r) value = Random::rand();
        // r[0] chooses between the two populations and r[1] among the three gene types N, S and P.
        const size_t position = static_cast<size_t>(r[0]) % 2;
        const auto type = static_cast<uint32_t>(r[1] % 3);
        // The genome reference is taken before the event runs; the gene read from it further down
        // is checked after the event has changed it.
        const PopulationGenome& genome = site.at(position).genome();
        const size_t genes = genome.genesCount(type);

        // Reseeding makes the event see the same six numbers.
        Random::srand(seed);
        CaptureStream log;
        GeneticEvents::stochasticMutation(processor(), 0, 1, 0);
        // P1 has all three gene types and P2 lacks only P, so a skip happens only for position 1
        // with type 2.
        if (genes == 0) {
            // P2 has no P gene: nothing happens and the gene draw is not made.
            ++skipped;
            EXPECT_EQ(log.text(), "");
            // Two draws were used, so the next number is the third.
            EXPECT_EQ(Random::rand(), r[2]) << "seed " << seed;
            continue;
        }
        ++mutated;
        // r[2] picks the gene by its index in the type's list.
        const GeneticSpectrumVector& gene = genome.geneAt(type, static_cast<size_t>(r[2]) % genes);
        // The target lies in [0.05, 100): r[3] % 32767 over 32767 scales the range from 0.05 to
        // 100.
        const float to = 0.05f + (100.0f - 0.05f) * (static_cast<float>(r[3] % 32767) / 32767.0f);
        // As in the share cases: 2e6 individuals give 0.5 and 500 give 1.0.
        const float share = position == 0 ? 0.5f : 1.0f;
        // Five draws were used. r[4], the source value, is not checked, because the 'from' part of
        // the line depends on it.
        EXPECT_EQ(Random::rand(), r[5]) << "seed " << seed;
        std::ostringstream prefix;
        prefix << "Iter 1:\tCell: (1,2,1); Mutation: gene " << gene.num() << " (type " << type << ") from ";
        // rfind at position 0 checks that the log starts with the prefix.
        EXPECT_EQ(log.text().rfind(prefix.str(), 0), 0u) << log.text();
        std::ostringstream suffix;
        // Built with the same stream formatting that the event line uses for the target and the
        // percentage.
        suffix << " to " << to << " position were transfered " << share * 100.0f << "%\n";
        EXPECT_NE(log.text().find(suffix.str()), std::string::npos) << log.text();
        // The new value is one of the gene's alleles now.
        bool present = false;
        // A tolerance of 0.01, because the target may join an existing allele close to it rather
        // than being stored exactly.
        for (float value : gene.values()) present = present || std::fabs(value - to) <= 0.01f;
        EXPECT_TRUE(present) << to;
    }
    EXPECT_GT(mutated, 0);
    EXPECT_GT(skipped, 0);
}

TEST_F(GeneticEventsTest, StochasticEventsInEmptySiteDrawNothing) {
    // No populations at all.
    world({});
    // With no spread, BetaDraw returns the mean without drawing.
    Settings::BETA_DISP_SS = 0.0f;
    // The seed's first number, to compare against after the three events.
    Random::srand(7);
    const int32_t first = Random::rand();
    Random::srand(7);
    CaptureStream log;
    // Site (2,2,2) holds no population, so none of the three events logs anything or takes a draw.
    GeneticEvents::stochasticMutation(processor(), 1, 1, 1);
    GeneticEvents::stochasticTransfer(processor(), 1, 1, 1);
    GeneticEvents::stochasticGeneLoss(processor(), 1, 1, 1);
    EXPECT_EQ(log.text(), "");
    // Equal to the seed's first number, so not a single draw was made.
    EXPECT_EQ(Random::rand(), first);
}

TEST_F(GeneticEventsTest, RandomEventsLeavePopulationsBelowTheMinimumSizeAloneButMakeTheirDraws) {
    // The genes of every population of a site, to see that nothing changed.
    auto genesOf = [](PopulationRegistry& site) {
        std::vector<Floats> values;
        for (size_t p = 0; p < site.size(); ++p)
            for (uint32_t type : {GENE_N, GENE_S, GENE_P})
                for (const GeneticSpectrumVector& gene : site.at(p).genome().genes(type)) values.push_back(gene.values());
        return values;
    };
    // One random event at site (1,1,1) with both populations of the given
    // sizes; the number drawn next tells how many draws the event made.
    struct Outcome {
        // The first number drawn after the event; it shows how many draws the event made.
        int32_t next;
        std::string log;
        // Population counts of the site registry and the template registry after the event.
        size_t populations;
        size_t templates;
        std::vector<Floats> genes;
        std::vector<double> sizes;
    };
    // Builds a fresh world, sets every transfer and loss probability to 1 so each part is
    // attempted, sizes both populations at site (1,1,1), then seeds and runs one event.
    auto event = [&](void (*draw)(Processor3D&, uint64_t, uint64_t, uint64_t), double first, double second,
                     uint32_t seed) {
        world();
        processor().horNsProbability = processor().horSsProbability = processor().horSpProbability = 1.0f;
        processor().geneLossNsProbability = processor().geneLossSsProbability = 1.0f;
        PopulationRegistry& site = cell(0, 0, 0);
        site.at(0).rescale(first);
        site.at(1).rescale(second);
        Random::srand(seed);
        CaptureStream log;
        draw(processor(), 0, 0, 0);
        // Everything is read right after the event, before any other draw.
        Outcome outcome{Random::rand(), log.text(), site.size(), templates().size(), genesOf(site), {}};
        for (size_t p = 0; p < site.size(); ++p) outcome.sizes.push_back(site.at(p).size());
        return outcome;
    };
    struct Case {
        const char* what;
        void (*draw)(Processor3D&, uint64_t, uint64_t, uint64_t);
        double first;
        double second;
        int draws;  // the draws the event makes, when known without the live run
    };
    // Sizes of 5, 0 and 9.99 lie below the minimum size, while 1e6 is alive. A draws value of -1
    // means the count is taken from a live run instead.
    const Case cases[] = {
        // Mutation draws the population, type, gene, target and source value.
        {"mutation of dead populations", GeneticEvents::stochasticMutation, 5.0, 0.0, -1},
        // Transfer draws acceptor and donor; a dead acceptor ends it there.
        {"transfer to a dead acceptor", GeneticEvents::stochasticTransfer, 5.0, 5.0, 2},
        // A live acceptor draws the gene stretches; the dead donor gives nothing.
        {"transfer from a dead donor", GeneticEvents::stochasticTransfer, 1000000.0, 0.0, -1},
        // Gene loss draws the population; a dead one ends it there.
        {"loss in dead populations", GeneticEvents::stochasticGeneLoss, 9.99, 0.0, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            // A fresh world only to read the declared genes; event() builds another one for the
            // run.
            world();
            const std::vector<Floats> declared = genesOf(cell(0, 0, 0));
            const Outcome dead = event(c.draw, c.first, c.second, seed);
            // No event line (the gene stretch may note a missing gene type).
            EXPECT_EQ(dead.log.find("Iter "), std::string::npos) << dead.log;
            EXPECT_EQ(dead.populations, 2u);
            EXPECT_EQ(dead.templates, 2u);
            EXPECT_EQ(dead.genes, declared);
            // The populations below the minimum keep their sizes, so nothing moved.
            EXPECT_EQ(dead.sizes, (std::vector<double>{c.first, c.second}));
            // The same draws as the event makes for living populations of the
            // same genes (which it then changes).
            Random::srand(seed);
            // Replays a transfer's acceptor and donor draws: x is the acceptor and y the donor,
            // and on a tie the acceptor moves to the other population.
            int32_t x = Random::rand() % 2;
            const int32_t y = Random::rand() % 2;
            if (y == x) x = (x + 1) % 2;
            // A transfer whose acceptor is the dead one ends after two draws.
            const bool deadAcceptor = c.draw == GeneticEvents::stochasticTransfer && (x == 0 ? c.first : c.second) < 10.0;
            const int draws = c.draws >= 0 ? c.draws : deadAcceptor ? 2 : -1;
            int32_t expectedNext = 0;
            // A known count: replay that many draws and take the next number.
            if (draws >= 0) {
                Random::srand(seed);
                for (int d = 0; d < draws; ++d) Random::rand();
                expectedNext = Random::rand();
            } else {
                // Otherwise, a run with both populations at 1e6 makes the draws that the run below
                // the minimum should make, since the genes are the same; its next number is the
                // target.
                expectedNext = event(c.draw, 1000000.0, 1000000.0, seed).next;
            }
            EXPECT_EQ(dead.next, expectedNext);
        }
    }
}

// ------------------------------------------------------- command messages

TEST_F(GeneticEventsTest, CommandsNeedTheLocationFirst) {
    // LOCATION must be the first field. Given later, or not at all, the command only logs a
    // message.
    world();
    using Command = void (*)(Processor3D&, const std::string&);
    const std::vector<std::tuple<Command, std::string, std::string>> cases{
        {GeneticEvents::mutationCommand, "POP:1;LOCATION:(1,1,1);SUB_NUM:1;TO:2;COUNT:0.5",
         "You should declare the cell coordinates in the mutation instruction!\n"},
        {GeneticEvents::mutationCommand, "", "You should declare the cell coordinates in the mutation instruction!\n"},
        {GeneticEvents::horizontalTransferCommand, "ACCEPTOR:1;LOCATION:(1,1,1)",
         "You should declare the cell coordinates in the HGT instruction!\n"},
        {GeneticEvents::geneLossCommand, " POPULATION:1; LOCATION:(1,1,1); COUNT:0.5",
         "You should declare the cell coordinates in the HGT instruction!\n"},
        {GeneticEvents::addPhageCommand, "P_SIZE:100;LOCATION:(1,1,1);TYPE:1;VIRULENCE:0.3",
         "You should declare the cell coordinates in the ADD_PHAGE instruction!\n"},
    };
    // Each command runs against the same world, and none of them may change it.
    for (const auto& [command, argument, message] : cases) {
        CaptureStream log;
        command(processor(), argument);
        EXPECT_EQ(log.text(), message) << argument;
    }
    // No population was added to the templates or to the site, and the history holds no event.
    EXPECT_EQ(templates().size(), 2u);
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
    EXPECT_TRUE(processor().history->events().empty());
}

TEST_F(GeneticEventsTest, RefusedCommandsChangeNothing) {
    world();
    // A size well above the small-population bound, so every refusal below comes from the argument
    // text, and the final size check shows that nothing was taken.
    cell(0, 0, 0).at(0).rescale(5000.0);
    using Command = void (*)(Processor3D&, const std::string&);
    const auto mutation = GeneticEvents::mutationCommand;
    const auto transfer = GeneticEvents::horizontalTransferCommand;
    const auto loss = GeneticEvents::geneLossCommand;
    const auto phage = GeneticEvents::addPhageCommand;
    // Population numbers are one-based and must exist (0, 3, 5, -1 and 9 do not). Coordinates must
    // be three numbers inside the 2x2x2 lattice. COUNT must be a number in [0, 1]. TO, P_SIZE and
    // TYPE are required. SUB_NUM and TYPE start at 1. A rank after GREATEST must be a number.
    const std::vector<std::tuple<Command, std::string, std::string>> cases{
        {mutation, "LOCATION:(1,1,1);POP:3;SUB_NUM:1;TO:2;COUNT:0.5", "No population with such number: 3\n"},
        {mutation, "LOCATION:(1,1,1);POP:0;SUB_NUM:1;TO:2;COUNT:0.5", "No population with such number: 0\n"},
        {transfer, "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:5;SUB_NUM:2;P_SIZE:100", "No population with such number: 5\n"},
        {transfer, "LOCATION:(1,1,1);ACCEPTOR:-1;DONOR:2;SUB_NUM:2;P_SIZE:100", "No population with such number: -1\n"},
        {loss, "LOCATION:(1,1,1);POPULATION:9;SUB_NUM:1;COUNT:0.5", "No population with such number: 9\n"},
        {mutation, "LOCATION:(3,1,1);POP:1;SUB_NUM:1;TO:2;COUNT:0.5",
         "MUTATION: cell (3,1,1) lies outside the lattice; nothing is done\n"},
        {transfer, "LOCATION:(1,0,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:100",
         "HORIZONTAL_TRANSFER: cell (1,0,1) lies outside the lattice; nothing is done\n"},
        {phage, "LOCATION:(1,1);P_SIZE:100;TYPE:1;VIRULENCE:0.3",
         "Wrong dimension of cell!\nADD_PHAGE: bad cell location \"(1,1)\"; nothing is done\n"},
        {loss, "LOCATION:(a,1,1);POPULATION:1;COUNT:0.5",
         "Bad cell location \"(a,1,1)\": " + reasonOf(toUInt64, "a") +
             "\n"
             "GENE_LOSS: bad cell location \"(a,1,1)\"; nothing is done\n"},
        {mutation, "LOCATION:(1,1,1);POP:1;SUB_NUM:1;TO:2;COUNT:half",
         "MUTATION: bad value of COUNT: " + reasonOf(toFloat, "half") + "; nothing is done\n"},
        {mutation, "LOCATION:(1,1,1);POP:1;SUB_NUM:1;COUNT:0.5", "MUTATION: no TO given; nothing is done\n"},
        {mutation, "LOCATION:(1,1,1);POP:1;SUB_NUM:0;TO:2;COUNT:0.5",
         "MUTATION: bad value of SUB_NUM: gene numbers start at 1, not 0; nothing is done\n"},
        {transfer, "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2,x;P_SIZE:100",
         "HORIZONTAL_TRANSFER: bad value of SUB_NUM: " + reasonOf(toInt32, "x") + "; nothing is done\n"},
        {transfer, "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:100;ALLELE:GREATEST:top",
         "HORIZONTAL_TRANSFER: bad value of ALLELE: \"GREATEST:top\" names no allele rank; nothing is done\n"},
        {transfer, "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2",
         "HORIZONTAL_TRANSFER: no P_SIZE given; nothing is done\n"},
        {loss, "LOCATION:(1,1,1);POPULATION:1;SUB_NUM:1;COUNT:1.5",
         "GENE_LOSS: bad value of COUNT: the share must lie in [0, 1]; nothing is done\n"},
        {phage, "LOCATION:(1,1,1);P_SIZE:100;VIRULENCE:0.3", "ADD_PHAGE: no TYPE given; nothing is done\n"},
        {phage, "LOCATION:(1,1,1);P_SIZE:100;TYPE:0;VIRULENCE:0.3",
         "ADD_PHAGE: bad value of TYPE: gene numbers start at 1, not 0; nothing is done\n"},
    };
    // Each message ends with a newline, and nothing else is logged.
    for (const auto& [command, argument, message] : cases) {
        CaptureStream log;
        command(processor(), argument);
        EXPECT_EQ(log.text(), message) << argument;
    }
    EXPECT_EQ(templates().size(), 2u);
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
    // The site's P1 keeps its 5000 individuals and its S1 spectrum.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 5000.0);
    expectSpectrum(*cell(0, 0, 0).at(0).genome().findGene(GENE_S, 0), {1.0f, 2.0f}, {0.5f, 0.5f});
    // No refused command records an event.
    EXPECT_TRUE(processor().history->events().empty());
}

TEST_F(GeneticEventsTest, DeclaredPopulationMissingFromTheCell) {
    world();
    // P1 at (1,1,1) gets enough individuals to hand 100 to the transfer.
    cell(0, 0, 0).at(0).rescale(5000.0);
    // A transfer makes template 3, present only in cell (1,1,1) (and, empty,
    // in (2,2,2)).
    {
        // The transfer's own log is kept out of the captures below.
        CaptureStream quiet;
        GeneticEvents::horizontalTransferCommand(
            processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;GENE_TYPE:S;SUB_NUM:2;P_SIZE:100");
    }
    // The transfer created template 3.
    ASSERT_EQ(templates().size(), 3u);
    // Each command names population 3 at (2,1,1), which lacks it.
    const std::vector<std::pair<void (*)(Processor3D&, const std::string&), std::string>> cases{
        {GeneticEvents::mutationCommand, "LOCATION:(2,1,1);POP:3;SUB_NUM:1;TO:2;COUNT:0.5"},
        {GeneticEvents::horizontalTransferCommand, "LOCATION:(2,1,1);ACCEPTOR:3;DONOR:1;SUB_NUM:1;P_SIZE:100"},
        {GeneticEvents::geneLossCommand, "LOCATION:(2,1,1);POPULATION:3;SUB_NUM:1;COUNT:0.5"},
    };
    // The prefixes of the refusal message, in the order of the cases.
    const std::vector<std::string> names{"MUTATION", "HORIZONTAL_TRANSFER", "GENE_LOSS"};
    for (size_t c = 0; c < cases.size(); ++c) {
        CaptureStream log;
        cases[c].first(processor(), cases[c].second);
        EXPECT_EQ(log.text(), names[c] + ": population 3 is not present in cell (2,1,1); nothing is done\n");
    }
    // (2,1,1) still holds its two populations, and no template was added.
    EXPECT_EQ(cell(1, 0, 0).size(), 2u);
    EXPECT_EQ(templates().size(), 3u);
}

// --------------------------------------------------- horizontal transfer

TEST_F(GeneticEventsTest, TransferAboveAcceptorSizeMovesTheWholeAcceptor) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // P_SIZE 8000 exceeds the acceptor's 5000, so after a warning the acceptor's whole size is
    // used.
    GeneticEvents::horizontalTransferCommand(
        processor(), "LOCATION:(1,1,1); ACCEPTOR:1; DONOR:2; GENE_TYPE:S; SUB_NUM:2; P_SIZE:8000");
    // The log counts genes by utilization list: one SS gene, the donor's S2.
    EXPECT_EQ(log.text(),
              "Warning! HGT: new population size is greater than acceptor size! Acceptor size was used\n" +
                  eventLine("Cell: (1,1,1); HGT: Population with transfered genes (NS utilization - 0 genes, SS "
                            "utilization - 1 genes, SS synthesis - 0 genes) was added."));
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    // All 5000 individuals left the acceptor for the new population at position 2.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 0.0);
    const PolymorphPopulation& made = cell(0, 0, 0).at(2);
    EXPECT_DOUBLE_EQ(made.size(), 5000.0);
    ASSERT_NE(made.genome().findGene(GENE_S, 1), nullptr);
    // The greatest allele of the donor's S2 (0.5, 4.0) by default.
    expectSpectrum(*made.genome().findGene(GENE_S, 1), {4.0f}, {1.0f});
    // A single-gene transfer names the gene with its one-based sub number and the TRANSFERRED
    // suffix.
    EXPECT_EQ(made.genome().findGene(GENE_S, 1)->getName(), "Type 1, sub 2 (TRANSFERRED)");
    // The acceptor's genes come over with their dominant value only.
    expectSpectrum(*made.genome().findGene(GENE_N, 0), {1.0f}, {1.0f});
    ASSERT_EQ(templates().size(), 3u);
    // The new population is registered as template 3 with the same code.
    EXPECT_EQ(templates().at(2).code(), made.code());
}

TEST_F(GeneticEventsTest, AlleleChoiceOfSingleGeneTransfer) {
    // Donor gene S3 of P2 has the alleles 1.5, 2.5, 3.5.
    const std::vector<std::pair<std::string, float>> cases{
        {"", 3.5f},          {";ALLELE:GREATEST", 3.5f}, {";ALLELE:GREATEST:2", 2.5f}, {";ALLELE: greatest : 3", 1.5f},
        {";ALLELE:0", 1.5f}, {";ALLELE:1", 2.5f},        {";ALLELE:7", 3.5f},          {";ALLELE:GREATEST:", 3.5f},
    };
    // GREATEST ranks from the top, so rank 1 is 3.5 and rank 3 is 1.5; spaces and case are
    // ignored, and an empty rank means 1. A plain number is an index from the bottom: 0 gives 1.5
    // and 1 gives 2.5, and 7, past the last index, gives the greatest allele 3.5.
    for (const auto& [allele, value] : cases) {
        // A fresh world per case, so every transfer starts from the same sizes.
        world();
        cell(0, 0, 0).at(0).rescale(5000.0);
        CaptureStream log;
        GeneticEvents::horizontalTransferCommand(processor(),
                                                 "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:3;P_SIZE:1000" + allele);
        ASSERT_EQ(cell(0, 0, 0).size(), 3u) << allele;
        expectSpectrum(*cell(0, 0, 0).at(2).genome().findGene(GENE_S, 2), {value}, {1.0f});
        // Each transfer takes its 1000 from the acceptor's 5000.
        EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 4000.0);
    }
}

TEST_F(GeneticEventsTest, ParseAlleleForms) {
    // Mode 1 is a rank counted from the greatest, with 1 as the default; mode 0 is a plain index.
    // Greatest:x:2 still yields rank 2, while a non-numeric rank or index yields no value.
    const std::vector<std::tuple<std::string, int32_t, int64_t>> cases{
        {"GREATEST", 1, 1}, {"GREATEST:4", 1, 4}, {"Greatest:x:2", 1, 2}, {"3", 0, 3}, {" 0 ", 0, 0}};
    for (const auto& [text, mode, rank] : cases) {
        const auto choice = HorizontalTransfer::parseAllele(text);
        ASSERT_TRUE(choice.has_value()) << text;
        EXPECT_EQ(choice->mode, mode) << text;
        EXPECT_EQ(choice->rank, rank) << text;
    }
    EXPECT_FALSE(HorizontalTransfer::parseAllele("two").has_value());
    EXPECT_FALSE(HorizontalTransfer::parseAllele("GREATEST:two").has_value());
}

TEST_F(GeneticEventsTest, MultiGeneTransferTakesDominantValues) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // S2 (0.5, 4.0 equally common: the first wins) and S3 (2.5 dominant); N1 is present already.
    GeneticEvents::horizontalTransferCommand(
        processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2,3;GENE_TYPE:N;SUB_NUM:1;POP_SIZE:1000");
    // Only the two S genes are counted, because the N gene was not added.
    EXPECT_NE(log.text().find("Already has such gene: type = 0, num = 1\n"), std::string::npos);
    EXPECT_NE(log.text().find(eventLine("Cell: (1,1,1); HGT: Population with transfered genes (NS utilization - 0 "
                                        "genes, SS utilization - 2 genes, SS synthesis - 0 genes) was added.")),
              std::string::npos)
        << log.text();
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    const PopulationGenome& made = cell(0, 0, 0).at(2).genome();
    expectSpectrum(*made.findGene(GENE_S, 1), {0.5f}, {1.0f});
    expectSpectrum(*made.findGene(GENE_S, 2), {2.5f}, {1.0f});
    // A transfer of several genes gives the mult_transf name instead of TRANSFERRED.
    EXPECT_EQ(made.findGene(GENE_S, 2)->getName(), "Type 1, sub 3 mult_transf");

    // The same transfer again finds the code and merges.
    log.clear();
    // Without the N1 request the result has the same genes and values, so its code matches
    // population 3 and the 1000 join it: 2000 there, 3000 left in the acceptor.
    GeneticEvents::horizontalTransferCommand(processor(),
                                             "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2,3;P_SIZE:1000");
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); HGT: Population was not added (appended as a subpopulation)"));
    EXPECT_EQ(cell(0, 0, 0).size(), 3u);
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(2).size(), 2000.0);
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 3000.0);
}

TEST_F(GeneticEventsTest, TransferOfGeneTheDonorLacks) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    GeneticEvents::horizontalTransferCommand(
        processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;GENE_TYPE:P;SUB_NUM:1;GENE_TYPE:S;SUB_NUM:3;P_SIZE:1000");
    EXPECT_EQ(log.text(),
              "HORIZONTAL_TRANSFER: donor population 2 has no gene: type = 2, num = 1 (not transferred)\n" +
                  eventLine("Cell: (1,1,1); HGT: Population with transfered genes (NS utilization - 0 genes, SS "
                            "utilization - 1 genes, SS synthesis - 0 genes) was added."));
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    // Two genes were asked for: the remaining one is transferred as in a
    // several-genes request, with the donor's dominant allele (2.5 of
    // 1.5, 2.5, 3.5), not the greatest one of a single-gene request.
    const GeneticSpectrumVector* made = cell(0, 0, 0).at(2).genome().findGene(GENE_S, 2);
    ASSERT_NE(made, nullptr);
    expectSpectrum(*made, {2.5f}, {1.0f});
    EXPECT_EQ(made->getName(), "Type 1, sub 3 mult_transf");
}

// The empty copies that a transfer hands to the sites whose coordinates all
// differ from its own go only where no population of that code lives yet.
TEST_F(GeneticEventsTest, TransferSeedsEmptyCopiesOnlyWhereTheCodeIsMissing) {
    // No rescale here: P1 and P2 at (1,1,1) keep their starting sizes.
    world();
    CaptureStream log;
    // A transfer too small to add anything: the last population of (1,1,1)
    // is P2, which (2,2,2) holds already, with 1000 individuals.
    GeneticEvents::horizontalTransferCommand(processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:5");
    // (2,2,2) keeps its two populations, and its P2 copy keeps its 1000 individuals.
    ASSERT_EQ(cell(1, 1, 1).size(), 2u);
    EXPECT_DOUBLE_EQ(cell(1, 1, 1).at(1).size(), 1000.0);
    // A new population: (2,2,2) gets one empty copy, and the same transfer
    // again (absorbed at (1,1,1)) adds no second one.
    for (int round = 0; round < 2; ++round) {
        // With P_SIZE 100, round 0 adds population 3 at (1,1,1) and an empty copy at (2,2,2);
        // round 1 finds the code at (1,1,1) and merges into it.
        GeneticEvents::horizontalTransferCommand(processor(),
                                                 "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:100");
        ASSERT_EQ(cell(0, 0, 0).size(), 3u) << "round " << round;
        ASSERT_EQ(cell(1, 1, 1).size(), 3u) << "round " << round;
        EXPECT_EQ(cell(1, 1, 1).at(2).code(), cell(0, 0, 0).at(2).code());
        // The copy holds no individuals.
        EXPECT_DOUBLE_EQ(cell(1, 1, 1).at(2).size(), 0.0);
        // Sites sharing a coordinate with (1,1,1) get nothing.
        EXPECT_EQ(cell(1, 0, 0).size(), 2u) << "round " << round;
    }
    // The 100 individuals of each round ended in the one new population.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(2).size(), 200.0);
}

TEST_F(GeneticEventsTest, SmallTransferAddsNothingButTakesItsSize) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // P_SIZE 5 is under 10: the 5 leave the acceptor but join no new population, and no template
    // is made.
    GeneticEvents::horizontalTransferCommand(processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:5");
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); HGT: Population was not added (appended as a subpopulation)"));
    EXPECT_EQ(templates().size(), 2u);
    // 5000 minus the 5 transferred.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 4995.0);
}

TEST_F(GeneticEventsTest, TransferGivesEmptyCopiesToSitesOffEveryAxis) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // 1000 individuals go to a new population at (1,1,1).
    GeneticEvents::horizontalTransferCommand(processor(), "LOCATION:(1,1,1);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:1000");
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    // Only (2,2,2) differs from (1,1,1) in all three coordinates.
    ASSERT_EQ(cell(1, 1, 1).size(), 3u);
    EXPECT_EQ(cell(1, 1, 1).at(2).code(), cell(0, 0, 0).at(2).code());
    EXPECT_DOUBLE_EQ(cell(1, 1, 1).at(2).size(), 0.0);
    // Sites that share at least one coordinate with (1,1,1).
    for (const auto& site : std::vector<std::array<uint64_t, 3>>{{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}})
        EXPECT_EQ(cell(site[0], site[1], site[2]).size(), 2u);
}

TEST_F(GeneticEventsTest, TransferOutsideTheActiveBoxUsesTheDeclaredPopulations) {
    world();
    // Limits the active box so that (2,2,2), zero-based (1,1,1), lies outside it.
    processor().activeBox = {0, 0, 0, 2, 2, 1};
    // The site copy gets 5000 so that its size can be told apart from the template's.
    cell(1, 1, 1).at(0).rescale(5000.0);
    const double declaredSize = templates().at(0).size();
    CaptureStream log;
    // The event at (2,2,2) takes its acceptor from the declared populations: the new template gets
    // all 8000 asked for, and the declared P1 keeps its size.
    GeneticEvents::horizontalTransferCommand(processor(), "LOCATION:(2,2,2);ACCEPTOR:1;DONOR:2;SUB_NUM:2;P_SIZE:8000");
    EXPECT_EQ(log.text(), eventLine("Cell: (2,2,2); HGT: Population with transfered genes (NS utilization - 0 genes, "
                                    "SS utilization - 1 genes, SS synthesis - 0 genes) was added."));
    ASSERT_EQ(templates().size(), 3u);
    EXPECT_DOUBLE_EQ(templates().at(2).size(), 8000.0);
    EXPECT_DOUBLE_EQ(templates().at(0).size(), declaredSize);
    // The cell itself receives nothing; the only site of the box off every
    // axis of (2,2,2) gets an empty copy of the new template.
    EXPECT_EQ(cell(1, 1, 1).size(), 2u);
    EXPECT_DOUBLE_EQ(cell(1, 1, 1).at(0).size(), 5000.0);
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    EXPECT_EQ(cell(0, 0, 0).at(2).code(), templates().at(2).code());
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(2).size(), 0.0);
}

TEST_F(GeneticEventsTest, StochasticTransferWithOnePopulationTransfersNothingNew) {
    // A world with P1 only.
    world({kPopulation1});
    // Every part of the transfer is attempted.
    processor().horNsProbability = 1.0f;
    processor().horSsProbability = 1.0f;
    processor().horSpProbability = 1.0f;
    cell(0, 0, 0).at(0).rescale(1000000.0);
    CaptureStream log;
    // With a single population, both draws and the tie step all land on position 0.
    GeneticEvents::stochasticTransfer(processor(), 0, 0, 0);
    // Donor and acceptor are the same population: every drawn gene is present.
    EXPECT_NE(log.text().find("Already has such gene: type = 1, num = 1\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Already has such gene: type = 2, num = 1\n"), std::string::npos) << log.text();
    // The new genome equals the parent's, so the 1000 moved (0.001 of 1e6) go back into it, and no
    // population or template is added.
    EXPECT_NE(log.text().find(eventLine("Cell: (1,1,1); SHGT: Population was not added (appended as a subpopulation)")),
              std::string::npos)
        << log.text();
    EXPECT_EQ(cell(0, 0, 0).size(), 1u);
    EXPECT_EQ(templates().size(), 1u);
    // The size is whole again after the merge.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 1000000.0);

    // 0.001 of 5000 is below 10 individuals.
    cell(0, 0, 0).at(0).rescale(5000.0);
    log.clear();
    GeneticEvents::stochasticTransfer(processor(), 0, 0, 0);
    // SHGT marks the random transfer; the low size ends it before any gene is drawn.
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); SHGT: Low size (nothing appended)"));
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 5000.0);
}

TEST_F(GeneticEventsTest, StochasticTransferFromDonorWithoutGenesOfTheType) {
    // Find a seed whose second draw makes P2 (no P gene) the donor.
    uint32_t seed = 1;
    // Finds the first seed whose second draw is odd: the donor draw then picks position 1, P2, and
    // the tie step moves the acceptor to P1 if needed.
    for (;; ++seed) {
        Random::srand(seed);
        Random::rand();
        if (Random::rand() % 2 == 1) break;
    }
    world();
    // The P part is set to take part, and P2 has no P gene.
    processor().horSpProbability = 1.0f;
    for (uint64_t i = 0; i < 2; ++i) cell(0, 0, 0).at(i).rescale(1000000.0);
    Random::srand(seed);
    CaptureStream log;
    GeneticEvents::stochasticTransfer(processor(), 0, 0, 0);
    // GeneStretch reports the empty P list; no event line follows and nothing is added.
    EXPECT_EQ(log.text(), "PopulationGenome::getGenesNumbers: start position 0 greater than total number of genes 0\n");
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 1000000.0);
}

TEST_F(GeneticEventsTest, StochasticTransferDrawsInOrder) {
    bool fromFirst = false;
    bool fromSecond = false;
    // Tries at most twelve seeds, stopping after the fourth once both donors have been seen.
    for (uint32_t seed = 1; seed <= 12 && !(fromFirst && fromSecond && seed > 4); ++seed) {
        world();
        // A mean of 1 with no spread gives a stretch over the whole list and no beta draw.
        Settings::BETA_MEAN_SS = 1.0f;
        Settings::BETA_DISP_SS = 0.0f;
        // The S part is set to take part.
        processor().horSsProbability = 1.0f;
        // cell(1, 0, 1) is the site (2,1,2) of the log.
        PopulationRegistry& site = cell(1, 0, 1);
        site.at(0).rescale(1000000.0);
        site.at(1).rescale(2000000.0);

        Random::srand(seed);
        std::array<int32_t, 6> r{};
        for (auto& value : r) value = Random::rand();
        size_t acceptor = static_cast<size_t>(r[0]) % 2;
        const size_t donor = static_cast<size_t>(r[1]) % 2;
        // Tie step: an acceptor equal to the donor moves to the other population.
        if (acceptor == donor) acceptor = (acceptor + 1) % 2;
        // r[2] is the S part draw (probability 1). The stretch covers the
        // donor's whole S list (mean 1, no spread), so no start is drawn;
        // then one allele rank per gene, rank 1 the greatest.
        std::vector<std::pair<uint32_t, float>> expected;
        size_t next = 3;
        // P1 as donor gives its S1 (1.0, 2.0) to P2 with one rank draw, an even draw taking the
        // greatest. P2 as donor gives S2 and S3 to P1 with two rank draws, S3's three alleles
        // ordered from the greatest down.
        if (donor == 0) {
            fromFirst = true;
            expected.emplace_back(0, r[3] % 2 == 0 ? 2.0f : 1.0f);
            next = 4;
        } else {
            fromSecond = true;
            expected.emplace_back(1, r[3] % 2 == 0 ? 4.0f : 0.5f);
            const float s3[] = {3.5f, 2.5f, 1.5f};
            expected.emplace_back(2, s3[r[4] % 3]);
            next = 5;
        }

        Random::srand(seed);
        CaptureStream log;
        GeneticEvents::stochasticTransfer(processor(), 1, 0, 1);
        // The next number proves the event made exactly the predicted draws.
        EXPECT_EQ(Random::rand(), r[next]) << "seed " << seed;
        EXPECT_EQ(log.text(), eventLine("Cell: (2,1,2); SHGT: Population with transfered genes (NS utilization - 0 "
                                        "genes, SS utilization - " +
                                        std::to_string(expected.size()) + " genes, SS synthesis - 0 genes) was added."))
            << "seed " << seed;
        ASSERT_EQ(site.size(), 3u);
        const double acceptorSize = acceptor == 0 ? 1000000.0 : 2000000.0;
        // A random transfer moves 0.001 of the acceptor: 1000 of 1e6, or 2000 of 2e6.
        EXPECT_DOUBLE_EQ(site.at(acceptor).size(), acceptorSize - acceptorSize * 0.001);
        EXPECT_DOUBLE_EQ(site.at(2).size(), acceptorSize * 0.001);
        for (const auto& [num, value] : expected) {
            const GeneticSpectrumVector* gene = site.at(2).genome().findGene(GENE_S, num);
            ASSERT_NE(gene, nullptr);
            expectSpectrum(*gene, {value}, {1.0f});
            EXPECT_EQ(gene->getName(), "Type 1, sub " + std::to_string(num + 1) + " mult_transf");
        }
    }
    EXPECT_TRUE(fromFirst);
    EXPECT_TRUE(fromSecond);
}

TEST_F(GeneticEventsTest, StochasticTransferSkipsPhages) {
    world();
    // The S part is set to take part.
    processor().horSsProbability = 1.0f;
    {
        CaptureStream quiet;
        // Adds the phage as a third population, kind 2, at (1,1,1); its log is discarded.
        GeneticEvents::addPhageCommand(processor(), "LOCATION:(1,1,1);P_SIZE:100000;TYPE:1;VIRULENCE:0.3");
    }
    PopulationRegistry& site = cell(0, 0, 0);
    ASSERT_EQ(site.size(), 3u);
    ASSERT_EQ(site.at(2).kind(), 2);
    site.at(0).rescale(1000000.0);
    site.at(1).rescale(1000000.0);
    int skipped = 0;
    // Replays the acceptor and donor draws over three populations and keeps only the seeds where
    // one of them is the phage.
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Random::srand(seed);
        size_t x = static_cast<size_t>(Random::rand()) % site.size();
        const size_t y = static_cast<size_t>(Random::rand()) % site.size();
        if (x == y) x = (x + 1) % site.size();
        if (site.at(x).kind() != 2 && site.at(y).kind() != 2) continue;
        ++skipped;
        // Two draws were used, and the event must stop there.
        const int32_t next = Random::rand();
        const size_t before = site.size();
        Random::srand(seed);
        CaptureStream log;
        GeneticEvents::stochasticTransfer(processor(), 0, 0, 0);
        // Picking the phage ends the transfer without a log line and leaves the site as it was.
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(site.size(), before);
        EXPECT_EQ(Random::rand(), next);
    }
    EXPECT_GT(skipped, 0);
}

// -------------------------------------------------------------- gene loss

TEST_F(GeneticEventsTest, GeneLossOfFiveIndividualsAddsNothing) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    // COUNT 0.001 of 5000 is 5, below 10: the gene is still named as deleted, but the 5 join no
    // new population.
    GeneticEvents::geneLossCommand(processor(), "LOCATION:(1,1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:2;COUNT:0.001");
    EXPECT_EQ(log.text(), "Deleting gene: type = 0, num = 2\n" +
                              eventLine("Cell: (1,1,1); Population was not added (appended as a subpopulation)"));
    // COUNT is single precision: 0.001f of 5000 is 5 up to float rounding.
    EXPECT_NEAR(cell(0, 0, 0).at(0).size(), 4995.0, 1e-4);
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
    EXPECT_EQ(templates().size(), 2u);
}

TEST_F(GeneticEventsTest, GeneLossMakesPopulationWithoutTheGenes) {
    world();
    cell(0, 0, 0).at(0).rescale(5000.0);
    CaptureStream log;
    GeneticEvents::geneLossCommand(
        processor(), "LOCATION:(1,1,1);POPULATION:1;GENE_TYPE:N;SUB_NUM:2,3;GENE_TYPE:P;SUB_NUM:1,4;COUNT:0.5");
    EXPECT_EQ(log.text(),
              "Deleting gene: type = 0, num = 2\nDeleting gene: type = 0, num = 3\n"
              "Deleting gene: type = 2, num = 1\nCan't delete gene: type = 2, num = 4 (not in genome)\n" +
                  eventLine("Cell: (1,1,1); Population with deleted genes (NS utilization - 2 genes, SS "
                            "utilization - 0 genes, SS synthesis - 1 genes) was added."));
    ASSERT_EQ(cell(0, 0, 0).size(), 3u);
    // COUNT 0.5 splits the 5000 into 2500 kept and 2500 in the new population.
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 2500.0);
    const PolymorphPopulation& made = cell(0, 0, 0).at(2);
    EXPECT_DOUBLE_EQ(made.size(), 2500.0);
    // Of the three N genes only N1 remains, and the single P gene is gone.
    EXPECT_EQ(made.genome().genesCount(GENE_N), 1u);
    EXPECT_EQ(made.genome().genesCount(GENE_P), 0u);
    // The kept N1 carries the first of its two equally common alleles.
    expectSpectrum(*made.genome().findGene(GENE_N, 0), {1.0f}, {1.0f});
    ASSERT_EQ(templates().size(), 3u);
    EXPECT_EQ(templates().at(2).code(), made.code());
}

TEST_F(GeneticEventsTest, StochasticGeneLossDrawsInOrder) {
    bool fromFirst = false;
    bool fromSecond = false;
    for (uint32_t seed = 1; seed <= 12 && !(fromFirst && fromSecond && seed > 4); ++seed) {
        world();
        // A mean of 0 with no spread gives a stretch of one gene and no beta draw.
        Settings::BETA_MEAN_NS = 0.0f;
        Settings::BETA_DISP_NS = 0.0f;
        // The N part is set to take part.
        processor().geneLossNsProbability = 1.0f;
        // cell(0, 1, 1) is the site (1,2,2) of the log.
        PopulationRegistry& site = cell(0, 1, 1);
        site.at(0).rescale(1000000.0);
        site.at(1).rescale(3000000.0);

        Random::srand(seed);
        std::array<int32_t, 4> r{};
        for (auto& value : r) value = Random::rand();
        // r[0] picks the population.
        const size_t position = static_cast<size_t>(r[0]) % 2;
        // r[1] is the N part draw. The stretch has length 1 (mean 0, no
        // spread): P1 (3 N genes) draws its start among 2 positions, P2 (1 N
        // gene) draws none.
        const uint32_t lost = position == 0 ? static_cast<uint32_t>(r[2] % 2) : 0;
        // P1's start draw adds one to the draws made before the next number.
        const size_t next = position == 0 ? 3 : 2;
        (position == 0 ? fromFirst : fromSecond) = true;

        Random::srand(seed);
        CaptureStream log;
        GeneticEvents::stochasticGeneLoss(processor(), 0, 1, 1);
        EXPECT_EQ(Random::rand(), r[next]) << "seed " << seed;
        EXPECT_EQ(log.text(), "Deleting gene: type = 0, num = " + std::to_string(lost + 1) + "\n" +
                                  eventLine("Cell: (1,2,2); SGL: Population with deleted genes (NS utilization - 1 "
                                            "genes, SS utilization - 0 genes, SS synthesis - 0 genes) was added."))
            << "seed " << seed;
        ASSERT_EQ(site.size(), 3u);
        const double parentSize = position == 0 ? 1000000.0 : 3000000.0;
        // Random gene loss moves 0.001 of the parent to the new population: 1000 of 1e6, or 3000
        // of 3e6.
        EXPECT_DOUBLE_EQ(site.at(position).size(), parentSize * 0.999);
        EXPECT_DOUBLE_EQ(site.at(2).size(), parentSize * 0.001);
        // The lost gene is absent from the new population.
        EXPECT_EQ(site.at(2).genome().findGene(GENE_N, lost), nullptr);
    }
    EXPECT_TRUE(fromFirst);
    EXPECT_TRUE(fromSecond);
}

TEST_F(GeneticEventsTest, StochasticGeneLossKeepsAtLeastOneGene) {
    // A population whose only gene is N1: losing it would leave no gene.
    world({{"POPULATION = 1", "GENE_N = 1; allele_values = 1.0; allele_concentrations = 1.0", "end pop"}});
    processor().geneLossNsProbability = 1.0f;
    cell(0, 0, 0).at(0).rescale(1000000.0);
    CaptureStream log;
    // The gene is named, but a genome left with no genes is not added, and the parent keeps its
    // whole size.
    GeneticEvents::stochasticGeneLoss(processor(), 0, 0, 0);
    EXPECT_EQ(log.text(),
              "Deleting gene: type = 0, num = 1\n" + eventLine("Cell: (1,1,1); SGL: Population was not added"));
    EXPECT_EQ(cell(0, 0, 0).size(), 1u);
    EXPECT_DOUBLE_EQ(cell(0, 0, 0).at(0).size(), 1000000.0);

    // At 9000, 0.001 gives 9, below 10: the event ends without naming any gene.
    cell(0, 0, 0).at(0).rescale(9000.0);
    log.clear();
    GeneticEvents::stochasticGeneLoss(processor(), 0, 0, 0);
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); SGL: Population was not added"));
}

// ----------------------------------------------------------------- phages

TEST_F(GeneticEventsTest, AddPhageBelowTenIsOnlyReported) {
    world();
    CaptureStream log;
    // Spaces around the fields and at the end are accepted; 5 is below 10, so the event is logged
    // but no population is added.
    GeneticEvents::addPhageCommand(processor(), " LOCATION:(1,1,1); P_SIZE:5; TYPE:2; VIRULENCE:0.3 ");
    EXPECT_EQ(log.text(), eventLine("Cell: (1,1,1); Virus 2 of size 5 added\n"));
    EXPECT_EQ(templates().size(), 2u);
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
}

TEST_F(GeneticEventsTest, AddPhageEntersTemplatesAndCell) {
    world();
    CaptureStream log;
    // POP_SIZE is read as P_SIZE; the phage goes only into (2,1,2), which is cell(1, 0, 1).
    GeneticEvents::addPhageCommand(processor(), "LOCATION:(2,1,2);POP_SIZE:1000;TYPE:2;VIRULENCE:0.3");
    const std::string line = eventLine("Cell: (2,1,2); Virus 2 of size 1000 added\n");
    // Other output may come first, so only the end of the log is compared.
    ASSERT_GE(log.text().size(), line.size());
    EXPECT_EQ(log.text().substr(log.text().size() - line.size()), line);
    ASSERT_EQ(templates().size(), 3u);
    ASSERT_EQ(cell(1, 0, 1).size(), 3u);
    EXPECT_EQ(cell(0, 0, 0).size(), 2u);
    // The new population is a PhagePolymorphPopulation, registered with kind 2.
    const auto* phage = dynamic_cast<const PhagePolymorphPopulation*>(&cell(1, 0, 1).at(2));
    ASSERT_NE(phage, nullptr);
    EXPECT_DOUBLE_EQ(phage->size(), 1000.0);
    ASSERT_EQ(phage->virulenceGenes().size(), 1u);
    const GeneticSpectrumVector& gene = phage->virulenceGenes()[0];
    // The virulence gene's number is 1, its name starts with the cell text, and its single allele
    // is the VIRULENCE value.
    EXPECT_EQ(gene.num(), 1u);
    EXPECT_EQ(gene.getType(), static_cast<uint32_t>(GENE_V));
    EXPECT_EQ(gene.getName(), "Cell: (2,1,2); Virus 2");
    expectSpectrum(gene, {0.3f}, {1.0f});
    EXPECT_EQ(templates().at(2).kind(), 2);

    // The same phage again only adds its size.
    log.clear();
    // Same type and virulence: the existing phage gains 500, reaching 1500, with no new
    // population.
    GeneticEvents::addPhageCommand(processor(), "LOCATION:(2,1,2);P_SIZE:500;TYPE:2;VIRULENCE:0.3");
    EXPECT_EQ(cell(1, 0, 1).size(), 3u);
    EXPECT_DOUBLE_EQ(cell(1, 0, 1).at(2).size(), 1500.0);
}

// ---------------------------------------------------------- example script

TEST_F(GeneticEventsTest, ExampleScriptRunsEveryCommandedEvent) {
    // Copies the example script from the source tree into the working directory, under the name
    // that loadScript reads.
    writeFile("evolution.txt", readFile(std::string(MICROCOSM_SOURCE_DIR) + "/examples/evolution.txt"));
    // The script's S_ITERATE draws random events: with a seed its run, and
    // so this test, is the same every time (as with --seed 1).
    Clock::setSeed(1);
    Processor3D& p = Processor3D::resetInstance();
    {
        CaptureStream out(std::cout);
        // Loads and runs the whole script with its console output swallowed.
        ASSERT_TRUE(p.loadScript("evolution.txt"));
    }
    // 10 + 60 + 10 generations after the first.
    EXPECT_EQ(p.generation, 81);
    // events.txt gathers the event lines written during the run.
    const std::string events = readFile("events.txt");
    for (const std::string& line :
         {eventLine("Cell: (2,2,1); Mutation: gene 0 (type 0) from 1 to 1.5 position were transfered 10%"),
          eventLine("Cell: (2,2,1); HGT: Population with transfered genes (NS utilization - 0 genes, SS "
                    "utilization - 1 genes, SS synthesis - 0 genes) was added."),
          eventLine("Cell: (1,1,1); Population with deleted genes (NS utilization - 1 genes, SS utilization - 0 "
                    "genes, SS synthesis - 0 genes) was added."),
          eventLine("Cell: (3,3,1); Virus 1 of size 100000 added\n")}) {
        std::string stamped = line;
        // eventLine stamps iteration 1, but the commanded events happen at iteration 11, so the
        // prefix is replaced.
        stamped.replace(0, std::string("Iter 1:").size(), "Iter 11:");
        EXPECT_NE(events.find(stamped), std::string::npos) << stamped;
    }
    // No command of the script was refused.
    EXPECT_EQ(readFile("log.txt").find("nothing is done"), std::string::npos);
    // The producer received the S gene 1 of population 1 in the centre site.
    PopulationRegistry& centre = p.lattice->site(1, 1, 0)->registry();
    bool transferred = false;
    for (size_t index = 0; index < centre.size(); ++index) {
        const GeneticSpectrumVector* gene = centre.at(index).genome().findGene(GENE_S, 0);
        // The name marks a single-gene transfer of S1.
        if (gene != nullptr && gene->getName() == "Type 1, sub 1 (TRANSFERRED)") transferred = true;
    }
    EXPECT_TRUE(transferred);
}

// ------------------------------------------------------- random helpers

TEST_F(GeneticEventsTest, BetaDrawDegenerateCasesDrawNothing) {
    // No case makes a draw: the result is the case's last field, and the next number is still the
    // seed's first.
    struct Case {
        float mean, spread, lo, hi, result;
    };
    // p is the mean's place in [lo, hi]: (1 - 1) / (4 - 1) = 0 returns lo and (4 - 1) / 3 = 1
    // returns hi, while with no spread the mean itself comes back.
    const std::vector<Case> cases{
        {2.0f, 0.5f, 3.0f, 3.0f, 3.0f},   // lo = hi
        {2.5f, 0.0f, 1.0f, 4.0f, 2.5f},   // no spread
        {1.0f, 0.3f, 1.0f, 4.0f, 1.0f},   // p = 0
        {4.0f, 0.3f, 1.0f, 4.0f, 4.0f},   // p = 1
        {6.0f, 0.3f, 1.0f, 4.0f, 4.0f},   // p above 1: held at hi
        {-1.0f, 0.3f, 1.0f, 4.0f, 1.0f},  // p below 0: held at lo
        {2.0f, -0.5f, 1.0f, 4.0f, 2.0f},  // negative spread: a, b not positive
    };
    for (const Case& c : cases) {
        Random::srand(11);
        const int32_t first = Random::rand();
        // Reseeding means that any draw made by the call would shift the number read next.
        Random::srand(11);
        EXPECT_FLOAT_EQ(BetaDraw::scaled(c.mean, c.spread, c.lo, c.hi), c.result) << c.mean << " " << c.spread;
        EXPECT_EQ(Random::rand(), first);
    }
    Random::srand(11);
    const int32_t first = Random::rand();
    Random::srand(11);
    // Non-positive beta exponents return 0.5 without drawing.
    EXPECT_FLOAT_EQ(BetaDraw::beta(0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(BetaDraw::beta(1.0f, -2.0f), 0.5f);
    EXPECT_EQ(Random::rand(), first);
}

TEST_F(GeneticEventsTest, BetaDrawStaysInBoundsAroundItsMean) {
    struct Case {
        float mean, spread, lo, hi;
    };
    const std::vector<Case> cases{
        {2.5f, 0.2f, 1.0f, 4.0f},  {1.3f, 0.1f, 1.0f, 10.0f},
        {9.0f, 3.0f, 1.0f, 10.0f}, {0.5f, 0.4f, 1.0f, 0.0f},  // an interval given downwards
        {1.5f, 50.0f, 1.0f, 2.0f},                            // a spread too large for p: s becomes 0.9 q
    };
    // One seed for all cases, so the 20000 draws are the same on every run.
    Random::srand(3);
    for (const Case& c : cases) {
        // The bounds are sorted, because one case gives the interval downwards.
        const float low = std::min(c.lo, c.hi);
        const float high = std::max(c.lo, c.hi);
        double sum = 0.0;
        // 4000 draws per case; their mean must lie within 5 percent of the interval's width of the
        // requested mean.
        const int draws = 4000;
        for (int d = 0; d < draws; ++d) {
            const float value = BetaDraw::scaled(c.mean, c.spread, c.lo, c.hi);
            ASSERT_GE(value, low) << c.mean;
            ASSERT_LE(value, high) << c.mean;
            sum += value;
        }
        // The Beta(a, b) of the draw has the mean p, so the result averages to mean.
        EXPECT_NEAR(sum / draws, c.mean, 0.05 * (high - low)) << c.mean << " " << c.spread;
    }
}

TEST_F(GeneticEventsTest, BetaRejectionLoopIsBounded) {
    // Exponents of 1e7 turn every draw into 0 + 0, which is always rejected.
    Random::srand(5);
    // Each try takes two draws, so after MAX_TRIES failures the next number is the one after 2 *
    // MAX_TRIES draws.
    for (int d = 0; d < 2 * BetaDraw::MAX_TRIES; ++d) Random::rand();
    const int32_t afterAllTries = Random::rand();
    Random::srand(5);
    // With every try rejected, the result is a / (a + b): 1e-7 / 4e-7 = 0.25.
    EXPECT_FLOAT_EQ(BetaDraw::beta(1.0e-7f, 3.0e-7f), 0.25f);
    EXPECT_EQ(Random::rand(), afterAllTries);

    // Beta(1, 1) accepts the first pair with x + y <= 1 and returns x / (x + y).
    Random::srand(9);
    float expected = 0.0f;
    for (;;) {
        // Mirrors one try: two draws mapped to [0, 1) in steps of 0.0001.
        const float x = static_cast<float>(Random::rand() % 10000) / 10000.0f;
        const float y = static_cast<float>(Random::rand() % 10000) / 10000.0f;
        // A pair that sums to zero is rejected as well, so the division never meets zero.
        if (x + y <= 1.0f && x + y > 0.0f) {
            expected = x / (x + y);
            break;
        }
    }
    // The draw right after the accepted pair.
    const int32_t next = Random::rand();
    Random::srand(9);
    EXPECT_FLOAT_EQ(BetaDraw::beta(1.0f, 1.0f), expected);
    EXPECT_EQ(Random::rand(), next);
}

TEST_F(GeneticEventsTest, ClassTakesPartByItsPeriod) {
    // p = 0 draws nothing; p = 0.3 takes part when its draw is a multiple of
    // 3; p = 1 and above always take part, still with one draw.
    int taking = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Random::srand(seed);
        // Records the first and third draws: takesPart(0.3) uses the first, and takesPart(2.0) the
        // second.
        const int32_t first = Random::rand();
        Random::rand();
        const int32_t third = Random::rand();
        Random::srand(seed);
        // Zero and negative p return false before any draw.
        EXPECT_FALSE(GeneStretch::takesPart(0.0f));
        EXPECT_FALSE(GeneStretch::takesPart(-0.5f));
        const bool takes = GeneStretch::takesPart(0.3f);
        EXPECT_EQ(takes, first % 3 == 0) << "seed " << seed;
        taking += takes ? 1 : 0;
        EXPECT_TRUE(GeneStretch::takesPart(2.0f));
        EXPECT_EQ(Random::rand(), third) << "seed " << seed;
    }
    // Over twenty seeds, p = 0.3 must both take part and stay out at least once.
    EXPECT_GT(taking, 0);
    EXPECT_LT(taking, 20);
}

TEST_F(GeneticEventsTest, GeneStretchLengthAndStart) {
    // Three N genes numbered 0, 1, 2 and no P gene.
    const GeneList n{GeneticSpectrumVector(0, 1.0f, GENE_N, "a"), GeneticSpectrumVector(1, 1.0f, GENE_N, "b"),
                     GeneticSpectrumVector(2, 1.0f, GENE_N, "c")};
    // A genome holding only that N list; its P list is empty.
    const PopulationGenome genome(0, 0, n, {}, {}, {}, {});
    struct Case {
        uint32_t type;
        float mean, dispersion;
        bool oneBelowCount;
        // The stretch when its start is `start`; starts drawn among `room` positions.
        int64_t room;
        std::vector<uint32_t> numbers;
        std::string message;
    };
    const std::vector<Case> cases{
        {GENE_N, 1.0f, 0.0f, false, 0, {0, 1, 2}, ""},  // the whole list: no start draw
        {GENE_N, 1.0f, 0.0f, true, 1, {0, 1}, ""},      // one gene is left behind: start among 1
        {GENE_N, 0.5f, 0.0f, false, 1, {0, 1}, ""},     // length 1 + 2 * 0.5
        {GENE_N, 0.0f, 0.0f, false, 2, {}, ""},         // length 1, start among 2
        {GENE_P, 0.5f, 0.2f, false, 0, {},
         "PopulationGenome::getGenesNumbers: start position 0 greater than total number of genes 0\n"},
    };
    for (const Case& c : cases) {
        Random::srand(21);
        const int32_t first = Random::rand();
        const int32_t second = Random::rand();
        std::vector<uint32_t> expected = c.numbers;
        // Length 1 leaves two starts, and the first draw % 2 picks the single gene.
        if (c.room == 2) expected = {static_cast<uint32_t>(first % 2)};
        Random::srand(21);
        CaptureStream log;
        EXPECT_EQ(GeneStretch::draw(genome, c.type, c.mean, c.dispersion, c.oneBelowCount), expected) << c.mean;
        EXPECT_EQ(log.text(), c.message);
        // room 0 means no draw, so the next number is the first. Otherwise one start draw was made
        // and the next number is the second, even when only one start is possible.
        EXPECT_EQ(Random::rand(), c.room == 0 ? first : second) << c.mean;
    }
}

}  // namespace
