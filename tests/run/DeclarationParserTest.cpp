#include <gtest/gtest.h>

#include <algorithm>

#include "base/RunStatus.h"
#include "base/Settings.h"
#include "population/PolymorphPopulation.h"
#include "run/DeclarationParser.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
// Each test gets a processor from the reset singleton through SetUp. Tests that need several clean
// runs reset it again and store the new pointer.
class DeclarationParserTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        processor = &Processor3D::resetInstance();
    }
    // Parses lines as a declaration block (without the set-up at its end).
    void declare(const std::vector<std::string>& lines) {
        processor->scriptLines = lines;
        for (size_t index = 0; index < lines.size(); ++index) processor->parseDeclaration(index);
    }
    // The substrate lines every population test needs: 2 NS, 1 SS.
    static std::vector<std::string> substrates() {
        return {"NONSPECIFIC = 2", "SPECIFIC = 1", "VOLUME = 1.5", "SUBSTRATES_NS = 10, 20", "SUBSTRATES_SS = 5"};
    }
    // Takes the first list by value and returns the joined copy, leaving the caller's lists
    // unchanged.
    static std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    }
    Processor3D* processor = nullptr;
};
}  // namespace

// The sorted lines are walked through all 120 orders. An order is skipped when a value list comes
// before its count, and a continue in a do-while still reaches next_permutation. Each of the two
// count-first rules halves the orders, so 30 orders are parsed.
TEST_F(DeclarationParserTest, BuildsThePrototypeWhenTheLastSubstrateFactArrives) {
    std::vector<std::string> lines = substrates();
    std::sort(lines.begin(), lines.end());
    auto before = [&](const std::string& a, const std::string& b) {
        return std::find(lines.begin(), lines.end(), a) < std::find(lines.begin(), lines.end(), b);
    };
    do {
        // A value list only counts after its count (see the next test).
        if (!before("NONSPECIFIC = 2", "SUBSTRATES_NS = 10, 20") || !before("SPECIFIC = 1", "SUBSTRATES_SS = 5"))
            continue;
        processor = &Processor3D::resetInstance();
        processor->scriptLines = lines;
        for (size_t index = 0; index < lines.size(); ++index) {
            // Before each line is parsed, the prototype must still be null. After the last line it
            // must exist, so it is built exactly when the last of the five facts arrives.
            EXPECT_EQ(processor->substratesPrototype, nullptr) << "built before line " << index;
            processor->parseDeclaration(index);
        }
        ASSERT_NE(processor->substratesPrototype, nullptr);
        const SubstratesSet& prototype = *processor->substratesPrototype;
        EXPECT_EQ(prototype.nsConcentrations(), (std::vector<float>{10.0f, 20.0f}));
        EXPECT_EQ(prototype.ssConcentrations(), (std::vector<float>{5.0f}));
        EXPECT_FLOAT_EQ(prototype.volume(), 1.5f);
        // Substrates declared by count get 0-based default names, and each substrate gets a
        // HOMOGENEOUS distribution.
        EXPECT_EQ(prototype.nsNames(), (std::vector<std::string>{"N0", "N1"}));
        EXPECT_EQ(prototype.ssNames(), (std::vector<std::string>{"S0"}));
        EXPECT_EQ(processor->nsDistributions, (std::vector<std::string>{"HOMOGENEOUS", "HOMOGENEOUS"}));
        EXPECT_EQ(processor->ssDistributions, (std::vector<std::string>{"HOMOGENEOUS"}));
    } while (std::next_permutation(lines.begin(), lines.end()));
}

TEST_F(DeclarationParserTest, RefusesCountDependentKeysBeforeTheirCount) {
    CaptureStream err;
    // SUBSTRATES_NS and INFLOW_NS come before NONSPECIFIC, so both are refused, and the prototype
    // cannot be built.
    declare({"SUBSTRATES_NS = 10, 20", "INFLOW_NS = 3", "NONSPECIFIC = 2", "SPECIFIC = 1", "VOLUME = 1",
             "SUBSTRATES_SS = 5"});
    EXPECT_EQ(processor->substratesPrototype, nullptr);
    // Four flag bits are set: the refused SUBSTRATES_NS line did not set its own.
    EXPECT_EQ(processor->declaredMask, 1 | 2 | 4 | 16);
    EXPECT_EQ(err.text(),
              "Script error at line 1 (SUBSTRATES_NS = 10, 20): SUBSTRATES_NS needs the NONSPECIFIC count declared "
              "before it; the line is skipped\n"
              "Script error at line 2 (INFLOW_NS = 3): INFLOW_NS needs the NONSPECIFIC count declared before it; the "
              "line is skipped\n");
    EXPECT_EQ(RunStatus::scriptProblems(), 2u);
    // This runs on the same processor with new script lines. COMSUB fills the nonspecific inflow,
    // and a one-value SUBSTRATES_NS for two substrates leaves the second initial concentration at
    // 0. The prototype is now complete.
    declare({"NONSPECIFIC = 2", "SPECIFIC = 1", "VOLUME = 1", "SUBSTRATES_SS = 5", "COMSUB = 3, 4",
             "SUBSTRATES_NS = 1"});
    ASSERT_NE(processor->substratesPrototype, nullptr);
    EXPECT_EQ(processor->nsInflow, (std::vector<float>{3.0f, 4.0f}));
    EXPECT_EQ(processor->nsInitial, (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(DeclarationParserTest, RefusesPopulationsBeforeTheSubstratesAndWithWrongNumbers) {
    CaptureStream err;
    // The refused block is skipped with its line: its keys are not reported
    // one by one as unknown declarations.
    declare({"NONSPECIFIC = 1", "POPULATION = 1", "SIZE = 100", "end pop", "DIFR = 0.5"});
    EXPECT_EQ(err.text(), "Script error at line 2 (POPULATION = 1): Can't initialize population while Substrates Set "
                          "is undefined.; the block is skipped\n");
    EXPECT_EQ(processor->populationTemplates->size(), 0u);
    EXPECT_DOUBLE_EQ(processor->diffusionRate, 0.5);

    err.clear();
    declare(with(substrates(), {"POPULATION = 2", "SIZE = 5", "end pop"}));
    EXPECT_EQ(err.text(), "Script error at line 6 (POPULATION = 2): Wrong number of a population at line: 6 "
                          "(expected 1); the block is skipped\n");
    err.clear();
    // Without its end line the block is skipped up to the next population.
    declare(with(substrates(), {"PHAGE = 3", "SIZE = 50", "POP = 1", "end pop"}));
    EXPECT_EQ(err.text(), "Script error at line 6 (PHAGE = 3): Wrong number of a population (phage) at line: 6 "
                          "(expected 1); the block is skipped\n");
    EXPECT_EQ(processor->populationTemplates->size(), 1u);
}

TEST_F(DeclarationParserTest, ReadsDimensionForms) {
    struct Case {
        std::string value;
        int32_t dimension, nx, ny, nz;
        std::string out, err;
    };
    const Case cases[] = {
        {"3D: 10x10x5", 3, 10, 10, 5, "3D version is loading...\n", ""},
        {"2D:20x30", 2, 20, 30, 1, "2D version is loading...\n", ""},
        {"1D: 50", 1, 50, 1, 1, "1D version is loading...\n", ""},
        {"10x10x10", 3, 10, 10, 10, "", ""},
        {"2x2x2x2", 3, 1, 1, 1, "", "Bad dimension instruction!"},
        // A refused shape keeps the previous dimension too.
        {"2D:50", 3, 1, 1, 1, "2D version is loading...\n", "Bad dimension instruction!"},
        {"2d: 10X5", 3, 1, 1, 1, "", "Bad dimension instruction!"},
    };
    // Each case resets both the processor and RunStatus, so the expected problem count is 0 or 1
    // per case.
    for (const auto& c : cases) {
        processor = &Processor3D::resetInstance();
        RunStatus::reset();
        CaptureStream out(std::cout);
        CaptureStream err;
        declare({"DIMENSION = " + c.value});
        // A "3D:", "2D:" or "1D:" prefix prints a loading line, while a bare AxBxC shape is read
        // as 3D and prints nothing. A refused value leaves dimension 3 and sizes 1, and the
        // "2D:50" case shows that the loading line can be printed before the shape is refused.
        // Lower-case "2d" and the capital "X" separator are refused.
        EXPECT_EQ(processor->dimension, c.dimension) << c.value;
        const std::array<int32_t, 3> sizes{processor->nx, processor->ny, processor->nz};
        const std::array<int32_t, 3> expected{c.nx, c.ny, c.nz};
        EXPECT_EQ(sizes, expected) << c.value;
        EXPECT_EQ(out.text(), c.out) << c.value;
        EXPECT_EQ(err.text(), c.err.empty() ? std::string()
                                            : "Script error at line 1 (DIMENSION = " + c.value + "): " + c.err +
                                                  "; the line is skipped\n")
            << c.value;
        EXPECT_EQ(RunStatus::scriptProblems(), c.err.empty() ? 0u : 1u) << c.value;
    }
}

TEST_F(DeclarationParserTest, RefusesLatticesThatCannotBeBuilt) {
    CaptureStream err;
    // A zero size is refused, and so is 100000 x 100000 x 100 = 10^12 sites. nx keeps its value of
    // 1.
    declare({"DIM = 0x5x5", "DIM = 100000x100000x100"});
    EXPECT_EQ(processor->nx, 1);
    EXPECT_NE(err.text().find("every lattice size must be at least 1"), std::string::npos);
    EXPECT_NE(err.text().find("sites is refused"), std::string::npos);
}

TEST_F(DeclarationParserTest, NamesBlockBuiltSubstrates) {
    // Each NSUB or SSUB sub-block declares one substrate, with its values placed by order. The
    // unnamed second NSUB is called N2. CONCENTRATION feeds nsInitial and INFLOW_NS feeds
    // nsInflow, with 0 where a value is not given. The DISTRIBUTION value is upper-cased.
    const std::vector<std::string> block = {
        "SUBSTRATES", "NSUB", "SUB_NAME = glucose", "CONCENTRATION = 2", "INFLOW_NS = 7", "END NSUB",
        "NSUB", "CONCENTRATION = 3", "end nsub", "SSUB", "SUB_NAME = Signal", "DISTRIBUTION = grad:0.1,0,0",
        "END SSUB", "end substrates"};
    declare(with({"VOLUME = 2"}, block));
    ASSERT_NE(processor->substratesPrototype, nullptr);
    EXPECT_EQ(processor->substratesPrototype->nsNames(), (std::vector<std::string>{"glucose", "N2"}));
    EXPECT_EQ(processor->substratesPrototype->ssNames(), (std::vector<std::string>{"Signal"}));
    EXPECT_EQ(processor->nsInitial, (std::vector<float>{2.0f, 3.0f}));
    EXPECT_EQ(processor->nsInflow, (std::vector<float>{7.0f, 0.0f}));
    EXPECT_EQ(processor->nsDistributions, (std::vector<std::string>{"HOMOGENEOUS", "HOMOGENEOUS"}));
    EXPECT_EQ(processor->ssDistributions, (std::vector<std::string>{"GRAD:0.1,0,0"}));
    EXPECT_TRUE(processor->substratesBlock);

    // A VOLUME after the block completes the set with the block's names.
    processor = &Processor3D::resetInstance();
    // The same block with VOLUME at the end must still build the prototype and keep the names from
    // SUB_NAME.
    declare(with(block, {"VOLUME = 2"}));
    ASSERT_NE(processor->substratesPrototype, nullptr);
    EXPECT_EQ(processor->substratesPrototype->nsNames(), (std::vector<std::string>{"glucose", "N2"}));
    EXPECT_EQ(processor->substratesPrototype->ssNames(), (std::vector<std::string>{"Signal"}));
}

TEST_F(DeclarationParserTest, JoinsUserDefinedEntries) {
    // Per-site "distribution(...)=value" lines in one sub-block are joined with ';' after a
    // lower-case "user_defined:" prefix. An empty NSUB gets HOMOGENEOUS.
    declare({"VOLUME = 1", "SUBSTRATES", "NSUB", "distribution(1,1,1)=5", "distribution(2,1,1)=7", "END NSUB", "NSUB",
             "END NSUB", "end substrates"});
    EXPECT_EQ(processor->nsDistributions,
              (std::vector<std::string>{"user_defined:(1,1,1)=5;(2,1,1)=7", "HOMOGENEOUS"}));
}

TEST_F(DeclarationParserTest, ReadsAParenthesisedGradientOnceAsADistributionName) {
    declare({"VOLUME = 1", "SUBSTRATES", "NSUB", "DISTRIBUTION = GRAD:(0.1,0,0)", "END NSUB", "NSUB", "END NSUB",
             "end substrates"});
    EXPECT_EQ(processor->nsDistributions, (std::vector<std::string>{"GRAD:(0.1,0,0)", "HOMOGENEOUS"}));
    processor = &Processor3D::resetInstance();
    // In a population block the gradient is upper-cased but keeps its parentheses as one name. The
    // second population, which has no DISTRIBUTION, gets HOMOGENEOUS.
    declare(with(substrates(), {"POP = 1", "DISTRIBUTION = grad:(0.1,0,0)", "end pop", "POP = 2",
                                "GENE_N = 1; allele_values = 1; allele_concentrations = 1", "end pop"}));
    EXPECT_EQ(processor->populationDistributions, (std::vector<std::string>{"GRAD:(0.1,0,0)", "HOMOGENEOUS"}));
}

TEST_F(DeclarationParserTest, ASecondSubNameReplacesTheFirst) {
    CaptureStream err;
    declare({"VOLUME = 1", "SUBSTRATES", "NSUB", "SUB_NAME = a", "SUB_NAME = b", "END NSUB", "NSUB", "SUB_NAME = c",
             "END NSUB", "end substrates"});
    EXPECT_EQ(processor->substratesPrototype->nsNames(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(err.text(), "Warning at line 5: a second SUB_NAME in one sub-block replaces \"a\"\n");
    EXPECT_EQ(RunStatus::scriptProblems(), 0u);
}

TEST_F(DeclarationParserTest, RebuildingThePrototypeKeepsOneDistributionPerSubstrate) {
    // The counts are declared again with new values and the prototype is rebuilt from the latest
    // ones. The distribution lists keep one entry per substrate rather than growing with each
    // rebuild.
    declare(with(substrates(), {"SUBSTRATES_NS = 1, 2", "VOLUME = 3", "SUBSTRATES_SS = 4"}));
    EXPECT_EQ(processor->nsDistributions.size(), 2u);
    EXPECT_EQ(processor->ssDistributions.size(), 1u);
    EXPECT_FLOAT_EQ(processor->substratesPrototype->volume(), 3.0f);
    EXPECT_EQ(processor->substratesPrototype->ssConcentrations(), (std::vector<float>{4.0f}));
}

TEST_F(DeclarationParserTest, ReadsFlowTexts) {
    struct Case {
        std::string text;
        std::array<float, 3> flow;
        std::string err;
    };
    // A bare number sets only x, and two or three values in parentheses set x, y and z in order.
    // One value in parentheses or four values is refused and leaves the flow at zero. A non-finite
    // value adds its reason in parentheses.
    const Case cases[] = {
        {"0.25", {0.25f, 0, 0}, ""},
        {"(0.1, 0.2)", {0.1f, 0.2f, 0}, ""},
        {"(0.1,0,0.3)", {0.1f, 0, 0.3f}, ""},
        {"(1,2,3,4)", {0, 0, 0}, "Script error at line 1 (FLOW = (1,2,3,4)): Bad flow instruction!\n"},
        {"(1)", {0, 0, 0}, "Script error at line 1 (FLOW = (1)): Bad flow instruction!\n"},
        {"(-inf,0)", {0, 0, 0},
         "Script error at line 1 (FLOW = (-inf,0)): Bad flow instruction! (\"-inf\" is not a finite number)\n"},
    };
    for (const auto& c : cases) {
        processor = &Processor3D::resetInstance();
        CaptureStream err;
        declare({"FLOW = " + c.text});
        EXPECT_EQ(processor->flow, c.flow) << c.text;
        EXPECT_EQ(err.text(), c.err) << c.text;
    }
}

TEST_F(DeclarationParserTest, DeclaresAPopulationWithDefaults) {
    // A population block with no keys still creates a template. The test expects size 15, the name
    // P1, the SYMBIOTIC trophic type, kFlow 1 and no genes.
    declare(with(substrates(), {"POPULATION = 1", "end pop"}));
    ASSERT_EQ(processor->populationTemplates->size(), 1u);
    const PolymorphPopulation& population = processor->populationTemplates->at(0);
    EXPECT_DOUBLE_EQ(population.size(), 15.0);
    EXPECT_EQ(processor->populationDistributions, (std::vector<std::string>{"HOMOGENEOUS"}));
    EXPECT_EQ(processor->populationNames, (std::vector<std::string>{"P1"}));
    EXPECT_EQ(population.trophicName(), "SYMBIOTIC");
    EXPECT_EQ(population.genome().id().increaserIndex, 14u);
    EXPECT_EQ(population.genome().id().synthesisIndex, 0u);
    EXPECT_EQ(population.genome().totalGenes(), 0u);
    EXPECT_FLOAT_EQ(population.kFlow(), 1.0f);
}

TEST_F(DeclarationParserTest, ReadsPopulationKeysAndSortsAlleles) {
    CaptureStream err;
    declare(with(with({"DIMENSION = 2D:10x10"}, substrates()),
                 {"pop = 1", "size = 1000", "pop_name = Eater", "k_flow = 1.5", "K_DEATH = 0.01",
                  "INCREASER = liebig", "GENE_N = 2; allele_values = 3, 1, 2; allele_concentrations = 0.2, 0.5, 0.3",
                  "GENE_P = 1; allele_values = 1; allele_concentrations = 1", "END POP"}));
    // An out-of-range K_FLOW is refused: the default 1 stays.
    EXPECT_EQ(err.text(), "Script error at line 10 (k_flow = 1.5): K_FLOW should lie in [0.0, 1.0]; the line is "
                          "skipped\n");
    ASSERT_EQ(processor->populationTemplates->size(), 1u);
    const PolymorphPopulation& population = processor->populationTemplates->at(0);
    EXPECT_DOUBLE_EQ(population.size(), 1000.0);
    EXPECT_FLOAT_EQ(population.kFlow(), 1.0f);
    EXPECT_FLOAT_EQ(population.kDeath(), 1.0f);
    EXPECT_EQ(population.trophicName(), "LIEBIG");
    EXPECT_EQ(processor->populationNames, (std::vector<std::string>{"Eater"}));
    // GENE_N = 2 names nonspecific substrate 2, which is 0-based index 1 and therefore "N1". It is
    // still the first nonspecific gene, so geneAt index 0 holds it.
    const auto& gene = population.genome().geneAt(GENE_N, 0);
    EXPECT_EQ(gene.num(), 1u);
    EXPECT_EQ(gene.getName(), "N1");
    // Sorted by value, each concentration staying with its value (the
    // concentrations are listed in another order than the values).
    EXPECT_EQ(gene.values(), (std::vector<float>{1, 2, 3}));
    // Values 3, 1, 2 with concentrations 0.2, 0.5, 0.3 form the pairs (3,0.2), (1,0.5) and
    // (2,0.3). Sorted by value they give 0.5, 0.3, 0.2.
    EXPECT_EQ(gene.concentrations(), (std::vector<float>{0.5f, 0.3f, 0.2f}));
    EXPECT_EQ(population.genome().geneAt(GENE_P, 0).getName(), "PS0");
    EXPECT_EQ(population.genome().id().geneMaskN, 2u);
}

TEST_F(DeclarationParserTest, ReportsUnusableLinesAndSkipsThem) {
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    // The surplus SUBSTRATES_NS values are ignored without skipping the line. A gene number must
    // lie within 1..count, and allele lists must match in length and not be empty. An unclosed
    // POPULATION or SUBSTRATES block creates nothing and stops the lines after it.
    const Case cases[] = {
        {{"VOLUME = abc"}, "Script error at line 1 (VOLUME = abc): cannot read \"abc\" as a float; the line is skipped\n"},
        {{"NONSPECIFIC = 2", "SUBSTRATES_NS = 1, 2, 3"},
         "Script error at line 2 (SUBSTRATES_NS = 1, 2, 3): 3 values given for 2 nonspecific substrates; the surplus "
         "is ignored\n"},
        {with(substrates(), {"POP = 1", "GENE_N = 3; allele_values = 1; allele_concentrations = 1", "end pop"}),
         "Script error at line 7 (GENE_N = 3; allele_values = 1; allele_concentrations = 1): gene number 3 is outside "
         "1..2; the line is skipped\n"},
        {with(substrates(), {"POP = 1", "GENE_S = 1; allele_values = 1, 2; allele_concentrations = 1", "end pop"}),
         "Script error at line 7 (GENE_S = 1; allele_values = 1, 2; allele_concentrations = 1): the gene needs as "
         "many allele concentrations (1) as allele values (2), at least one; the line is skipped\n"},
        {{"SUBSTRATES", "SSUB", "INFLOW_NS = 2", "END SSUB", "end substrates"},
         "Script error at line 3 (INFLOW_NS = 2): INFLOW_NS belongs to an NSUB sub-block; the line is skipped\n"},
        {with(substrates(), {"POP = 1", "SIZE = 5"}),
         "Script error at line 6 (POP = 1): the POPULATION block is never closed (no \"end pop\" line): the "
         "population is not created; the lines after it were not run\n"},
        {{"SUBSTRATES", "NSUB", "END NSUB"},
         "Script error at line 1 (SUBSTRATES): the SUBSTRATES block is never closed (no \"end substrates\" line): its "
         "substrates are not declared; the lines after it were not run\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh processor, so only that case's message is expected.
        processor = &Processor3D::resetInstance();
        CaptureStream err;
        declare(c.lines);
        EXPECT_EQ(err.text(), c.message) << c.lines.back();
    }
}

TEST_F(DeclarationParserTest, ASmallPhageLeavesNoEntriesBehind) {
    CaptureStream err;
    // A phage below the minimum size of 10 is not created. Its user-defined distribution and its
    // name do not stay in the lists, so the later population is numbered 1 and owns the only
    // entries.
    declare(with(substrates(), {"PHAGE = 1", "SIZE = 5", "DISTRIBUTION = user_defined:(1,1,1)=3", "end phage",
                                "POP = 1", "DISTRIBUTION = GRAD:1", "end pop"}));
    EXPECT_EQ(err.text(),
              "Phage population 1 declared at line 6 was not created: its size 5 is below the minimum 10\n");
    // The phage the script asked for is lost: a script problem.
    EXPECT_EQ(RunStatus::scriptProblems(), 1u);
    ASSERT_EQ(processor->populationTemplates->size(), 1u);
    EXPECT_EQ(processor->populationDistributions, (std::vector<std::string>{"GRAD:1"}));
    EXPECT_EQ(processor->populationNames, (std::vector<std::string>{"P1"}));
}

TEST_F(DeclarationParserTest, DeclaresPhagesWithTheirOwnNames) {
    // "PH" opens a phage block closed by "end phage". The phage template's name gets a "(PHAGE)"
    // suffix, and a DIFR line after the block is still read.
    declare(with(substrates(), {"PH = 1", "SIZE = 50", "GENE_V = 2; allele_values = 0.5, 0.1; allele_concentrations = 1, 1",
                                "end phage", "DIFR = 1"}));
    ASSERT_EQ(processor->populationTemplates->size(), 1u);
    EXPECT_EQ(processor->populationTemplates->at(0).kind(), 2);
    EXPECT_EQ(processor->populationNames, (std::vector<std::string>{"P1(PHAGE)"}));
    EXPECT_EQ(processor->populationDistributions, (std::vector<std::string>{"HOMOGENEOUS"}));
}

TEST_F(DeclarationParserTest, StoresSettingsWithTheirLastValue) {
    // mut_density and MUTATION_DENSITY set the same value, and the later 6 wins. The two BETA_MEAN
    // settings are not declared here and are expected to stay at 0 and 0.5.
    declare({"mut_density = 5", "MUTATION_DENSITY = 6", "MIN_POP_SIZE = 5", "LIEBIG_K = 2", "SIS_ACT = 2",
             "HGT_NS_PROB = 0.5", "DIFR = 0.1", "ANTIVISCOSITY = 3", "KOLCH_SHINDYAL_X0 = 7"});
    EXPECT_DOUBLE_EQ(Settings::MUT_DENSITY, 6.0);
    EXPECT_DOUBLE_EQ(Settings::minPopulationSize, 5.0);
    EXPECT_FLOAT_EQ(Settings::LIEBIG_K, 2.0f);
    EXPECT_EQ(Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM, 2);
    EXPECT_FLOAT_EQ(processor->horNsProbability, 0.5f);
    EXPECT_DOUBLE_EQ(processor->diffusionRate, 0.1);
    EXPECT_EQ(processor->antiviscosity, 3u);
    EXPECT_DOUBLE_EQ(Settings::KOLCH_SHINDYAL_X0, 7.0);
    EXPECT_FLOAT_EQ(Settings::BETA_MEAN_NS, 0.0f);
    EXPECT_FLOAT_EQ(Settings::BETA_MEAN_SS, 0.5f);
}

TEST_F(DeclarationParserTest, ReadsPhageGenesBeforeAnySubstrateAndSubstrateGenesByThePrototype) {
    CaptureStream err;
    // A phage with a GENE_V gene is accepted before any substrate is declared, without any error.
    declare({"PHAGE = 1", "SIZE = 50", "GENE_V = 1; allele_values = 0.5; allele_concentrations = 1", "end phage"});
    EXPECT_EQ(processor->populationTemplates->size(), 1u);
    EXPECT_EQ(err.text(), "");
    // A count declared after the prototype was built does not name substrates.
    declare(with(substrates(), {"NONSPECIFIC = 5", "POP = 2",
                                "GENE_N = 4; allele_values = 1; allele_concentrations = 1", "end pop"}));
    EXPECT_NE(err.text().find("gene number 4 is outside 1..2"), std::string::npos);
}
