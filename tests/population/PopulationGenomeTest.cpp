/*
 * Exercises PopulationGenome and its GenomeId key: the signed field order of ids, the per-type
 * gene masks built from gene numbers, the lookups of strategies by name, the gene and allele
 * queries, the dominant genome, and the edits that add, delete, mutate or append genes. The
 * helpers at the top build genes, sample genomes and ids. Each test builds its own genome and
 * checks the messages printed while it runs. The messages are collected through a CaptureStream
 * and compared as text.
 */
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "population/PopulationGenome.h"
#include "strategies/IncreaserTable.h"
#include "strategies/SynthesisStrategies.h"
#include "support/TestSupport.h"

namespace {

using Floats = std::vector<float>;
using Numbers = std::vector<uint32_t>;

GeneticSpectrumVector gene(uint32_t num, uint32_t type, const Floats& values, const Floats& concentrations,
                           const std::string& name = "g") {
    return GeneticSpectrumVector(num, values, concentrations, type, name);
}

// Builds a one-allele gene through the single-value constructor; the tests expect such a gene to
// hold that value at concentration 1.
GeneticSpectrumVector single(uint32_t num, uint32_t type, float value = 1.0f) {
    return GeneticSpectrumVector(num, value, type, "g");
}

// A genome with genes in every list: N 0 and 2, S 1, P 0, I 3, CH 4.
PopulationGenome sampleGenome(uint32_t increaser = 3, uint32_t synthesis = 0) {
    GeneList n{gene(0, GENE_N, {1.0f, 2.0f}, {0.25f, 0.75f}), gene(2, GENE_N, {5.0f}, {1.0f})};
    GeneList s{gene(1, GENE_S, {1.0f, 2.0f, 3.0f}, {0.5f, 0.3f, 0.2f})};
    GeneList p{gene(0, GENE_P, {4.0f, 6.0f}, {0.5f, 0.5f})};
    GeneList i{single(3, GENE_I, 7.0f)};
    GeneList ch{single(4, GENE_CH, 0.5f)};
    return PopulationGenome(increaser, synthesis, n, s, p, i, ch);
}

// Keeps list order, so comparing against a vector checks both which genes exist and where they
// sit.
std::vector<uint32_t> numbersOf(const GeneList& list) {
    std::vector<uint32_t> numbers;
    for (const auto& g : list) numbers.push_back(g.num());
    return numbers;
}

// The sizes are asserted first so the loop below never indexes past either vector; a failed ASSERT
// leaves only this helper, and the test goes on.
void expectSpectrum(const GeneticSpectrumVector& g, const Floats& values, const Floats& concentrations) {
    ASSERT_EQ(g.values().size(), values.size());
    ASSERT_EQ(g.concentrations().size(), concentrations.size());
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_FLOAT_EQ(g.values()[k], values[k]) << "value at " << k;
        EXPECT_FLOAT_EQ(g.concentrations()[k], concentrations[k]) << "concentration at " << k;
    }
}

// Pads to eight fields with zeros so a case can give only a prefix. The field order is increaser,
// synthesis, N, S, P, I, V, CH, with V before CH.
GenomeId makeId(std::vector<uint32_t> fields) {
    fields.resize(8, 0);
    GenomeId id;
    id.increaserIndex = fields[0];
    id.synthesisIndex = fields[1];
    id.geneMaskN = fields[2];
    id.geneMaskS = fields[3];
    id.geneMaskP = fields[4];
    id.geneMaskI = fields[5];
    id.geneMaskV = fields[6];
    id.geneMaskCH = fields[7];
    return id;
}

// Only the test that builds the increaser and synthesis tables uses this fixture.
class PopulationGenomeTest : public FreshWorldTest {};

}  // namespace

// Each case compares two ids with < and checks that == holds exactly when neither id is below the
// other. Fields compare in order as signed 32-bit values, so 0xFFFFFFFF reads as -1 and any value
// with bit 31 set sorts below every value without it.
TEST(GenomeIdTest, OrdersFieldsLexicographicallyAsSigned) {
    struct Case {
        const char* what;
        std::vector<uint32_t> left, right;
        bool less;
    };
    const Case cases[] = {
        {"equal ids", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"first field decides", {1, 9, 9}, {2, 0, 0}, true},
        {"first field decides the other way", {2, 0, 0}, {1, 9, 9}, false},
        {"later field decides when earlier are equal", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 9}, true},
        {"the V mask counts", {0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 2, 0}, true},
        {"-1 (not found) is below 0", {0xFFFFFFFFu}, {0}, true},
        {"0 is not below -1", {0}, {0xFFFFFFFFu}, false},
        {"bit 31 set is negative", {0, 0, 0x80000000u}, {0, 0, 0x7FFFFFFFu}, true},
        {"bit 31 in the CH mask", {0, 0, 0, 0, 0, 0, 0, 0x80000000u}, {0, 0, 0, 0, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(makeId(c.left) < makeId(c.right), c.less);
        // Ties == to <: for the equal case both sides are false and not-less both ways, so == must
        // be true.
        EXPECT_EQ(makeId(c.left) == makeId(c.right), !c.less && !(makeId(c.right) < makeId(c.left)));
    }
    // The order works as a map key: one entry per distinct id.
    std::map<GenomeId, int> codes;
    // 0xFFFFFFFF in the increaser field sorts as -1, so that id becomes the first map entry.
    codes[makeId({1})] = 1;
    codes[makeId({0xFFFFFFFFu})] = 2;
    // The same id as the first insertion overwrites its value instead of adding an entry, so two
    // entries remain: {-1} with 2 first and {1} with 3 last.
    codes[makeId({1})] = 3;
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes.begin()->second, 2);
    EXPECT_EQ(codes.rbegin()->second, 3);
}

// The print labels the fields ts, ss, n, c, d, i, v and ch, separated by tabs. The CH mask prints
// as the unsigned 2147483648, even though it compares as signed.
TEST(GenomeIdTest, DiagnosticPrint) {
    std::ostringstream out;
    out << makeId({14, 0, 3, 4, 5, 6, 0, 0x80000000u});
    EXPECT_EQ(out.str(), "[ts 14]\t[ss 0]\t[n 3]\t[c 4]\t[d 5]\t[i 6]\t[v 0]\t[ch 2147483648]");
}

TEST(PopulationGenomeMaskTest, MasksFollowTheGeneNumbers) {
    const PopulationGenome genome = sampleGenome();
    const GenomeId& id = genome.id();
    EXPECT_EQ(id.increaserIndex, 3u);
    EXPECT_EQ(id.synthesisIndex, 0u);
    EXPECT_EQ(id.geneMaskN, 0b101u);
    EXPECT_EQ(id.geneMaskS, 0b10u);
    EXPECT_EQ(id.geneMaskP, 0b1u);
    EXPECT_EQ(id.geneMaskI, 0b1000u);
    EXPECT_EQ(id.geneMaskV, 0u);
    EXPECT_EQ(id.geneMaskCH, 0b10000u);
    // totalGenes sums the list sizes: 2 + 1 + 1 + 1 + 1 = 6.
    EXPECT_EQ(genome.totalGenes(), 6u);
    // The index constructor leaves the name empty.
    EXPECT_EQ(genome.name(), "");
}

// Each case fills only the S list. Bits come from geneBit: 1 << n for n below 32, and 0 otherwise.
// They are summed, so two genes numbered 0 give 1 + 1 = 2 instead of 1.
TEST(PopulationGenomeMaskTest, EdgeNumbers) {
    struct Case {
        const char* what;
        std::vector<uint32_t> numbers;
        uint32_t mask;
    };
    const Case cases[] = {
        {"no genes", {}, 0u},
        {"gene 0", {0}, 1u},
        {"gene 31 sets the top bit", {31}, 0x80000000u},
        {"genes 0 and 31", {31, 0}, 0x80000001u},
        // Numbers above 31 have no bit in a 32-bit mask: they add nothing.
        {"gene 32 adds nothing", {32}, 0u},
        {"gene 40 next to gene 1", {40, 1}, 2u},
        // The mask is a sum of bits, so a number listed twice carries over.
        {"a number twice carries", {0, 0}, 2u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneList list;
        for (uint32_t num : c.numbers) list.push_back(single(num, GENE_S));
        // The N mask is checked as well, to show that S genes never set bits in another list's
        // mask.
        const PopulationGenome genome(0, 0, {}, list, {}, {}, {});
        EXPECT_EQ(genome.id().geneMaskS, c.mask);
        EXPECT_EQ(genome.id().geneMaskN, 0u);
    }
    EXPECT_EQ(PopulationGenome::geneBit(0), 1u);
    EXPECT_EQ(PopulationGenome::geneBit(31), 0x80000000u);
    EXPECT_EQ(PopulationGenome::geneBit(32), 0u);
    EXPECT_EQ(PopulationGenome::geneBit(0xFFFFFFFFu), 0u);
}

// The name constructor resolves its strategy names in the tables built first. Empty names give
// increaser 14 and synthesis 0, the same as "SYMBIOTIC" and "SIMPLE". Unknown names give
// 0xFFFFFFFF and print one message each, increaser first.
TEST_F(PopulationGenomeTest, NameConstructorLooksUpTheStrategies) {
    IncreaserTable::build();
    SynthesisStrategies::build();
    GeneList n{single(0, GENE_N), single(5, GENE_N)};
    GeneList ch{single(1, GENE_CH)};
    CaptureStream log;
    const PopulationGenome defaults(n, {}, {}, {}, ch, "", "");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(defaults.id().increaserIndex, 14u);
    EXPECT_EQ(defaults.id().synthesisIndex, 0u);
    // Gene numbers 0 and 5 set bits 0 and 5: 0b100001.
    EXPECT_EQ(defaults.id().geneMaskN, 0b100001u);
    EXPECT_EQ(defaults.id().geneMaskCH, 0b10u);
    EXPECT_EQ(defaults.id().geneMaskV, 0u);
    EXPECT_EQ(defaults.name(), "");
    EXPECT_EQ(numbersOf(defaults.genes(GENE_N)), (Numbers{0, 5}));

    const PopulationGenome named(n, {}, {}, {}, ch, "SYMBIOTIC", "SIMPLE");
    EXPECT_EQ(named.id(), defaults.id());

    const PopulationGenome unknown(n, {}, {}, {}, ch, "NO SUCH STRATEGY", "NOR THIS");
    EXPECT_EQ(unknown.id().increaserIndex, 0xFFFFFFFFu);
    EXPECT_EQ(unknown.id().synthesisIndex, 0xFFFFFFFFu);
    EXPECT_EQ(log.text(), "Bad increaser index!\nBad synthesis strategy index!\n");
}

// The case with code 4 counts one gene, as codes 5 and 99 do, since all of them fall to the CH
// list.
TEST(PopulationGenomeQueryTest, GenesCountAndTypeCodes) {
    const PopulationGenome genome = sampleGenome();
    struct Case {
        uint32_t type;
        size_t count;
    };
    // Codes 0..3 name their lists; every other code names the CH list.
    const Case cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {99, 1}};
    for (const Case& c : cases) EXPECT_EQ(genome.genesCount(c.type), c.count) << "type " << c.type;
    EXPECT_EQ(genome.geneAt(GENE_N, 1).num(), 2u);
    EXPECT_EQ(genome.geneAt(GENE_CH, 0).num(), 4u);
    // The P list holds the gene built as "g" under the name "Pg", so building a genome puts "P"
    // before P-gene names.
    EXPECT_EQ(numbersOf(genome.productionGenes()), (Numbers{0}));
    EXPECT_EQ(genome.productionGenes()[0].getName(), "Pg");
    EXPECT_TRUE(PopulationGenome::isValidType(GENE_CH));
    EXPECT_FALSE(PopulationGenome::isValidType(GENE_V));
    EXPECT_FALSE(PopulationGenome::isValidType(6));
    // findGene returns nullptr both for a type it rejects and for a number absent from a valid
    // list (the N list holds 0 and 2, not 1).
    EXPECT_EQ(genome.findGene(GENE_V, 4), nullptr);
    EXPECT_EQ(genome.findGene(GENE_N, 1), nullptr);
    ASSERT_NE(genome.findGene(GENE_N, 2), nullptr);
    EXPECT_FLOAT_EQ(genome.findGene(GENE_N, 2)->values()[0], 5.0f);
}

TEST(PopulationGenomeQueryTest, AlleleQueriesReportBadTypesAndMissingGenes) {
    const PopulationGenome genome = sampleGenome();
    struct Case {
        const char* what;
        uint32_t type, num;
        int32_t alleles;
        float greatest, dominant;
    };
    // alleleValue(type, num, 1, 1) is the greatest value. The dominant value is the one with the
    // highest concentration: N (0.25, 0.75) gives 2, and S (0.5, 0.3, 0.2) gives 1. The P tie at
    // 0.5/0.5 resolves to 4, the first value listed.
    const Case cases[] = {
        {"N gene", GENE_N, 0, 2, 2.0f, 2.0f},
        {"S gene", GENE_S, 1, 3, 3.0f, 1.0f},
        {"P gene with a tie", GENE_P, 0, 2, 6.0f, 4.0f},
        {"I gene has no dominant query", GENE_I, 3, 1, 7.0f, -2.0f},
        {"CH gene has no dominant query", GENE_CH, 4, 1, 0.5f, -2.0f},
        {"V is a bad type", GENE_V, 4, -2, -2.0f, -2.0f},
        {"code 6 is a bad type", 6, 4, -2, -2.0f, -2.0f},
        {"missing N gene", GENE_N, 1, -1, -1.0f, -1.0f},
        {"missing S gene", GENE_S, 0, -1, -1.0f, -1.0f},
        {"missing I gene", GENE_I, 0, -1, -1.0f, -2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(genome.getAllelesNumber(c.type, c.num), c.alleles);
        EXPECT_FLOAT_EQ(genome.alleleValue(c.type, c.num, 1, 1), c.greatest);
        EXPECT_FLOAT_EQ(genome.dominantAlleleValue(c.type, c.num), c.dominant);
    }
    // Rank forms on the S gene (values 1, 2, 3).
    EXPECT_FLOAT_EQ(genome.alleleValue(GENE_S, 1, 1, 2), 2.0f);
    EXPECT_FLOAT_EQ(genome.alleleValue(GENE_S, 1, 1, 3), 1.0f);
    EXPECT_FLOAT_EQ(genome.alleleValue(GENE_S, 1, 0, 1), 2.0f);
    EXPECT_FLOAT_EQ(genome.alleleValue(GENE_S, 1, 0, 10), 3.0f);
}

// getGenesNumbers returns the numbers of partSize genes from position start, in list order. start
// must be below the count and start + partSize at most the count. Otherwise it prints a message
// with the method prefix and returns nothing. A bad type returns nothing silently.
TEST(PopulationGenomeQueryTest, GetGenesNumbers) {
    GeneList s{single(4, GENE_S), single(1, GENE_S), single(7, GENE_S)};
    // The numbers 4, 1, 7 are unsorted, so the results show that list order is kept.
    const PopulationGenome genome(0, 0, {}, s, {}, {}, {});
    struct Case {
        const char* what;
        uint32_t type;
        int64_t start, partSize;
        Numbers numbers;
        std::string message;
    };
    const std::string prefix = "PopulationGenome::getGenesNumbers: ";
    // Start 2 with size 0 passes, but start 3 with size 0 fails, because the start check needs
    // start < count; an empty list therefore fails even at start 0.
    const Case cases[] = {
        {"the whole list in list order", GENE_S, 0, 3, {4, 1, 7}, ""},
        {"a stretch in the middle", GENE_S, 1, 1, {1}, ""},
        {"a stretch at the end", GENE_S, 1, 2, {1, 7}, ""},
        {"part size 0", GENE_S, 2, 0, {}, ""},
        {"a bad type is silent", GENE_V, 0, 1, {}, ""},
        {"start at the count", GENE_S, 3, 0, {},
         prefix + "start position 3 greater than total number of genes 3\n"},
        {"start above the count", GENE_S, 5, 1, {},
         prefix + "start position 5 greater than total number of genes 3\n"},
        {"an empty list", GENE_N, 0, 0, {}, prefix + "start position 0 greater than total number of genes 0\n"},
        {"one past the end", GENE_S, 0, 4, {},
         prefix + "exceeding chromosome length: part size 4 + start position 0 greater than total number of genes 3\n"},
        {"one past the end from the middle", GENE_S, 2, 2, {},
         prefix + "exceeding chromosome length: part size 2 + start position 2 greater than total number of genes 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureStream log;
        EXPECT_EQ(genome.getGenesNumbers(c.type, c.start, c.partSize), c.numbers);
        EXPECT_EQ(log.text(), c.message);
    }
}

// sameKind tracks the id: the strategy indices and gene masks matter, but the name does not.
TEST(PopulationGenomeQueryTest, SameKindComparesAllFields) {
    EXPECT_TRUE(sampleGenome().sameKind(sampleGenome()));
    EXPECT_FALSE(sampleGenome(3, 0).sameKind(sampleGenome(3, 1)));
    EXPECT_FALSE(sampleGenome(3, 0).sameKind(sampleGenome(4, 0)));
    PopulationGenome renamed = sampleGenome();
    renamed.setName("other");
    EXPECT_TRUE(renamed.sameKind(sampleGenome()));
}

// The dominant genome keeps the id and gene numbers and clears the name. It replaces each gene
// with one allele of the dominant value at concentration 1: N gene 0 (0.25 on 1, 0.75 on 2)
// becomes 2. P names gain another "P" ("Pg" becomes "PPg").
TEST(PopulationGenomeDominantTest, SingleAlleleGenesOfTheDominantValues) {
    PopulationGenome parent = sampleGenome(5, 1);
    parent.setName("parent");
    const PopulationGenome child = parent.dominantGenome();
    EXPECT_EQ(child.id(), parent.id());
    EXPECT_EQ(child.name(), "");
    struct Case {
        uint32_t type;
        size_t position;
        uint32_t num;
        float value;
        std::string name;
    };
    const Case cases[] = {
        {GENE_N, 0, 0, 2.0f, "g"},  {GENE_N, 1, 2, 5.0f, "g"},     {GENE_S, 0, 1, 1.0f, "g"},
        {GENE_P, 0, 0, 4.0f, "PPg"}, {GENE_I, 0, 3, 7.0f, "g"},    {GENE_CH, 0, 4, 0.5f, "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " position " << c.position);
        const GeneticSpectrumVector& g = child.geneAt(c.type, c.position);
        EXPECT_EQ(g.num(), c.num);
        EXPECT_EQ(g.getType(), c.type);
        EXPECT_EQ(g.getName(), c.name);
        expectSpectrum(g, {c.value}, {1.0f});
    }
    EXPECT_EQ(child.totalGenes(), parent.totalGenes());
    // The parent keeps its spectra.
    expectSpectrum(parent.geneAt(GENE_N, 0), {1.0f, 2.0f}, {0.25f, 0.75f});
}

// Strategy indices survive even when there are no genes to copy.
TEST(PopulationGenomeDominantTest, EmptyGenomeGivesAnEmptyGenome) {
    const PopulationGenome parent(7, 2, {}, {}, {}, {}, {});
    const PopulationGenome child = parent.dominantGenome();
    EXPECT_EQ(child.id(), makeId({7, 2}));
    EXPECT_EQ(child.totalGenes(), 0u);
}

TEST(PopulationGenomeChangeTest, MutateGeneMovesAShareOfTheGeneOfThatTypeAndNumber) {
    // How a share joins a spectrum is the spectrum's rule; here: which gene
    // changes. N gene 0 and S gene 2 (at position 0 of its list) carry the
    // same alleles; the mutation 1 -> 1.005 of a share 0.25 turns 0.5/0.5
    // into 0.6/0.4 in the gene named and nowhere else.
    struct Case {
        uint32_t type;
        uint32_t num;
    };
    // The S gene numbered 2 sits at position 0 of its list, so a mutation that used position
    // instead of number would hit the wrong gene.
    for (const Case c : {Case{GENE_N, 0}, Case{GENE_S, 2}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " number " << c.num);
        PopulationGenome genome(0, 0, {gene(0, GENE_N, {1.0f, 2.0f}, {0.5f, 0.5f})},
                                {gene(2, GENE_S, {1.0f, 2.0f}, {0.5f, 0.5f})}, {}, {}, {});
        const GenomeId before = genome.id();
        genome.mutateGene(c.type, c.num, 1.0f, 1.005f, 0.25f);
        const Floats changed{0.6f, 0.4f};
        const Floats kept{0.5f, 0.5f};
        expectSpectrum(genome.geneAt(GENE_N, 0), {1.0f, 2.0f}, c.type == GENE_N ? changed : kept);
        expectSpectrum(genome.geneAt(GENE_S, 0), {1.0f, 2.0f}, c.type == GENE_S ? changed : kept);
        // The value 1.005 joins allele 1 instead of adding an allele (values stay 1 and 2), so no
        // number changes and the id stays equal.
        EXPECT_EQ(genome.id(), before);
    }

    // A missing gene or a bad type changes nothing.
    PopulationGenome genome(0, 0, {gene(0, GENE_N, {1.0f, 2.0f}, {0.5f, 0.5f})}, {single(2, GENE_S, 1.0f)}, {}, {},
                            {});
    const GenomeId before = genome.id();
    CaptureStream log;
    // Number 5 is absent from the S list and GENE_V is rejected; both calls return without
    // printing and change nothing.
    genome.mutateGene(GENE_S, 5, 1.0f, 3.0f, 1.0f);
    genome.mutateGene(GENE_V, 0, 1.0f, 3.0f, 1.0f);
    EXPECT_EQ(log.text(), "");
    expectSpectrum(genome.geneAt(GENE_N, 0), {1.0f, 2.0f}, {0.5f, 0.5f});
    expectSpectrum(genome.geneAt(GENE_S, 0), {1.0f}, {1.0f});
    EXPECT_EQ(genome.id(), before);
}

// addGene takes a type, a gene number, values and raw concentrations. It normalizes the
// concentrations: 1 and 3 become 0.25 and 0.75. It appends the gene, sets its mask bit and names
// it "Type <type>, sub <number + 1> (TRANSFERRED)", with "P" before P genes. A duplicate number or
// a bad type prints a message and changes nothing.
TEST(PopulationGenomeChangeTest, AddGene) {
    PopulationGenome genome = sampleGenome();
    CaptureStream log;

    genome.addGene(GENE_S, 2, {1.0f, 3.0f}, {1.0f, 3.0f});
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(numbersOf(genome.genes(GENE_S)), (Numbers{1, 2}));
    const GeneticSpectrumVector& added = genome.geneAt(GENE_S, 1);
    EXPECT_EQ(added.getName(), "Type 1, sub 3 (TRANSFERRED)");
    EXPECT_EQ(added.getType(), 1u);
    expectSpectrum(added, {1.0f, 3.0f}, {0.25f, 0.75f});
    EXPECT_EQ(genome.id().geneMaskS, 0b110u);

    genome.addGene(GENE_P, 4, {2.0f}, {1.0f});
    EXPECT_EQ(genome.geneAt(GENE_P, 1).getName(), "PType 2, sub 5 (TRANSFERRED)");
    EXPECT_EQ(genome.id().geneMaskP, 0b10001u);

    // CH gene 0 joins the existing gene 4, so the CH mask becomes 0b10001; its name prints the CH
    // type code as 5.
    genome.addGene(GENE_CH, 0, {2.0f}, {1.0f});
    EXPECT_EQ(genome.geneAt(GENE_CH, 1).getName(), "Type 5, sub 1 (TRANSFERRED)");
    EXPECT_EQ(genome.id().geneMaskCH, 0b10001u);
    EXPECT_EQ(log.text(), "");

    const GenomeId before = genome.id();
    const size_t total = genome.totalGenes();
    // The messages print numbers plus one: N gene 2 shows as num = 3.
    genome.addGene(GENE_N, 2, {9.0f}, {1.0f});
    genome.addGene(GENE_CH, 4, {9.0f}, {1.0f});
    genome.addGene(GENE_V, 0, {9.0f}, {1.0f});
    genome.addGene(7, 0, {9.0f}, {1.0f});
    EXPECT_EQ(log.text(),
              "Already has such gene: type = 0, num = 3\n"
              "Already has such gene: type = 5, num = 5\n"
              "No such type of gene: type = 4\n"
              "No such type of gene: type = 7\n");
    EXPECT_EQ(genome.id(), before);
    EXPECT_EQ(genome.totalGenes(), total);
    expectSpectrum(genome.geneAt(GENE_N, 1), {5.0f}, {1.0f});
}

TEST(PopulationGenomeChangeTest, AddGenesTrimsTheRequest) {
    PopulationGenome genome = sampleGenome();
    GeneRequest request;
    request.numbers[0] = {2, 1, 0};  // 2 and 0 are present
    request.values[0] = {9.0f, 1.5f, 8.0f};
    request.numbers[1] = {3};
    request.values[1] = {2.5f};
    request.numbers[2] = {0, 6};  // 0 is present
    request.values[2] = {7.0f, 3.5f};
    request.numbers[4] = {4, 1};  // 4 is present
    request.values[4] = {9.0f, 0.25f};

    CaptureStream log;
    genome.addGenes(request);
    EXPECT_EQ(log.text(),
              "Already has such gene: type = 0, num = 3\n"
              "Already has such gene: type = 0, num = 1\n"
              "Already has such gene: type = 2, num = 1\n"
              "Already has such gene: type = 4, num = 5\n");

    EXPECT_EQ(request.numbers[0], (Numbers{1}));
    EXPECT_EQ(request.values[0], (Floats{1.5f}));
    EXPECT_EQ(request.numbers[1], (Numbers{3}));
    EXPECT_EQ(request.numbers[2], (Numbers{6}));
    EXPECT_EQ(request.values[2], (Floats{3.5f}));
    EXPECT_TRUE(request.numbers[3].empty());
    EXPECT_EQ(request.numbers[4], (Numbers{1}));
    EXPECT_EQ(request.values[4], (Floats{0.25f}));

    // New genes go to the end of each list, so N reads 0, 2, 1 and CH reads 4, 1.
    EXPECT_EQ(numbersOf(genome.genes(GENE_N)), (Numbers{0, 2, 1}));
    EXPECT_EQ(numbersOf(genome.genes(GENE_S)), (Numbers{1, 3}));
    EXPECT_EQ(numbersOf(genome.genes(GENE_P)), (Numbers{0, 6}));
    EXPECT_EQ(numbersOf(genome.genes(GENE_CH)), (Numbers{4, 1}));
    struct Case {
        uint32_t type;
        size_t position;
        std::string name;
        float value;
    };
    const Case cases[] = {
        {GENE_N, 2, "Type 0, sub 2 mult_transf", 1.5f},
        {GENE_S, 1, "Type 1, sub 4 mult_transf", 2.5f},
        {GENE_P, 1, "PType 2, sub 7 mult_transf", 3.5f},
        {GENE_CH, 1, "Type 4, sub 2 mult_transf", 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeneticSpectrumVector& g = genome.geneAt(c.type, c.position);
        EXPECT_EQ(g.getName(), c.name);
        EXPECT_EQ(g.getType(), c.type);
        expectSpectrum(g, {c.value}, {1.0f});
    }
    EXPECT_EQ(genome.id().geneMaskN, 0b111u);
    EXPECT_EQ(genome.id().geneMaskS, 0b1010u);
    EXPECT_EQ(genome.id().geneMaskP, 0b1000001u);
    EXPECT_EQ(genome.id().geneMaskI, 0b1000u);
    EXPECT_EQ(genome.id().geneMaskCH, 0b10010u);
}

// deleteGenes prints a message for each request number in order, deleting present genes and
// reporting absent ones. It removes the absent numbers from the request, leaving only the deleted
// ones, and clears the matching mask bits.
TEST(PopulationGenomeChangeTest, DeleteGenesTrimsTheRequest) {
    PopulationGenome genome = sampleGenome();
    // Adding N gene 6 leaves one N gene after 0 and 2 are deleted, so the test can check which
    // gene survived.
    genome.addGene(GENE_N, 6, {3.0f}, {1.0f});  // N list: 0, 2, 6
    GeneRequest request;
    request.numbers[0] = {2, 9, 0};  // 9 is absent
    request.numbers[1] = {0};        // absent
    request.numbers[4] = {4};

    CaptureStream log;
    genome.deleteGenes(request);
    EXPECT_EQ(log.text(),
              "Deleting gene: type = 0, num = 3\n"
              "Can't delete gene: type = 0, num = 10 (not in genome)\n"
              "Deleting gene: type = 0, num = 1\n"
              "Can't delete gene: type = 1, num = 1 (not in genome)\n"
              "Deleting gene: type = 4, num = 5\n");
    EXPECT_EQ(request.numbers[0], (Numbers{2, 0}));
    EXPECT_TRUE(request.numbers[1].empty());
    EXPECT_EQ(request.numbers[4], (Numbers{4}));

    EXPECT_EQ(numbersOf(genome.genes(GENE_N)), (Numbers{6}));
    EXPECT_FLOAT_EQ(genome.geneAt(GENE_N, 0).values()[0], 3.0f);
    EXPECT_EQ(genome.genesCount(GENE_S), 1u);
    EXPECT_EQ(genome.genesCount(GENE_CH), 0u);
    EXPECT_EQ(genome.id().geneMaskN, 0b1000000u);
    EXPECT_EQ(genome.id().geneMaskS, 0b10u);
    EXPECT_EQ(genome.id().geneMaskCH, 0u);
}

// Adds S genes 31 and 32, then deletes N 0 and S 1 and 32. Gene 32 has no bit, so neither adding
// nor deleting it may touch the mask. Only bit 31 stays set in S, and every mask must equal the
// one the constructor computes from the remaining lists.
TEST(PopulationGenomeChangeTest, DeletingAndAddingKeepMasksMatchingARebuild) {
    PopulationGenome genome = sampleGenome();
    GeneRequest add;
    add.numbers[1] = {31, 32};
    add.values[1] = {1.0f, 2.0f};
    genome.addGenes(add);
    GeneRequest remove;
    remove.numbers[0] = {0};
    remove.numbers[1] = {1, 32};
    // Holds the deletion messages, which this test does not check.
    CaptureStream log;
    genome.deleteGenes(remove);
    const PopulationGenome rebuilt(genome.id().increaserIndex, genome.id().synthesisIndex, genome.genes(GENE_N),
                                   genome.genes(GENE_S), genome.genes(GENE_P), genome.genes(GENE_I),
                                   genome.genes(GENE_CH));
    EXPECT_EQ(genome.id(), rebuilt.id());
    EXPECT_EQ(genome.id().geneMaskS, 0x80000000u);
}

// append blends each gene with the gene of the same number in the added genome. Sizes of 100 added
// to 300 give (300 × own + 100 × added) / 400: N gene 0 gives 0.75 on 1 and 0.25 on 2. N gene 1
// puts 5.005 on allele 5: (150 + 100) / 400 = 0.625 on 5 and 150 / 400 = 0.375 on 6.
TEST(PopulationGenomeAppendTest, MergesGeneByGeneWeightedByTheAddedShare) {
    GeneList ownN{gene(0, GENE_N, {1.0f}, {1.0f}), gene(1, GENE_N, {5.0f, 6.0f}, {0.5f, 0.5f})};
    GeneList addedN{gene(0, GENE_N, {2.0f}, {1.0f}), gene(1, GENE_N, {5.005f}, {1.0f})};
    GeneList ownP{gene(0, GENE_P, {3.0f}, {1.0f})};
    GeneList addedP{gene(0, GENE_P, {3.0f}, {1.0f})};
    PopulationGenome own(1, 0, ownN, {}, ownP, {}, {});
    const PopulationGenome added(1, 0, addedN, {}, addedP, {}, {});

    CaptureStream log;
    // 100 individuals join 300: weight added / own = 1/3 on the added genes,
    // so the joined spectrum is (300 * own + 100 * added) / 400.
    own.append(added, 100.0, 300.0);
    EXPECT_EQ(log.text(), "");
    expectSpectrum(own.geneAt(GENE_N, 0), {1.0f, 2.0f}, {0.75f, 0.25f});
    expectSpectrum(own.geneAt(GENE_N, 1), {5.0f, 6.0f}, {0.625f, 0.375f});
    expectSpectrum(own.geneAt(GENE_P, 0), {3.0f}, {1.0f});
    EXPECT_EQ(own.id(), added.id());
}

// append requires equal ids; otherwise it prints one message and leaves the receiving genome as it
// was.
TEST(PopulationGenomeAppendTest, RefusesGenomesWithDifferentIds) {
    // Identical genes but another synthesis strategy: a different kind.
    const PopulationGenome other = sampleGenome(3, 1);
    PopulationGenome genome = sampleGenome(3, 0);
    CaptureStream log;
    genome.append(other, 100.0, 100.0);
    EXPECT_EQ(log.text(), "Can't append: genomes have different IDs (nothing is done)\n");
    expectSpectrum(genome.geneAt(GENE_N, 0), {1.0f, 2.0f}, {0.25f, 0.75f});
    EXPECT_EQ(genome.id().synthesisIndex, 0u);

    // Another gene set is refused as well.
    log.clear();
    PopulationGenome fewer(3, 0, {single(0, GENE_N, 9.0f)}, {}, {}, {}, {});
    fewer.append(genome, 10.0, 10.0);
    EXPECT_EQ(log.text(), "Can't append: genomes have different IDs (nothing is done)\n");
    expectSpectrum(fewer.geneAt(GENE_N, 0), {9.0f}, {1.0f});
}

// With a zero size a share stays finite: an empty own population hands its shares to the added
// genes, and two empty ones split 0.5/0.5. Allele 2 stays in the spectrum even at share 0.
TEST(PopulationGenomeAppendTest, ZeroSizesGiveFiniteShares) {
    struct Case {
        const char* what;
        double addedSize, ownSize;
        Floats concentrations;
    };
    const Case cases[] = {
        {"nothing added: the own shares stay", 0.0, 100.0, {1.0f, 0.0f}},
        {"empty own population: the added genome takes over", 100.0, 0.0, {0.0f, 1.0f}},
        {"both empty mix evenly", 0.0, 0.0, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PopulationGenome own(0, 0, {single(0, GENE_N, 1.0f)}, {}, {}, {}, {});
        const PopulationGenome added(0, 0, {single(0, GENE_N, 2.0f)}, {}, {}, {}, {});
        own.append(added, c.addedSize, c.ownSize);
        expectSpectrum(own.geneAt(GENE_N, 0), {1.0f, 2.0f}, c.concentrations);
    }
}
