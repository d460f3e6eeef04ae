/*
 * Checks how plug-in shared libraries placed under plugin/trophic and plugin/synthesis of the
 * working directory enter the process-wide IncreaserTable and SynthesisStrategies tables. Each
 * test copies prebuilt libraries, whose paths come from build-time macros, into the fresh
 * temporary directory that FreshWorldTest makes current, then calls buildTables, which rebuilds
 * both tables while capturing stdout and stderr. The captured text is compared with exact loader
 * messages, and the table names with tables that hold only built-ins. Growth holds the inputs of
 * one trophic calculate call, so strategies can be told apart by their result. TearDown deletes
 * the plug-in folder and rebuilds, so later tests see built-ins only.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "strategies/IncreaserTable.h"
#include "strategies/PluginLoader.h"
#include "strategies/SymbioticIncreaser.h"
#include "strategies/SynthesisStrategies.h"
#include "strategies/SynthesisStrategySimple.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Build paths of the plug-in libraries used here.
const fs::path kLogistic = EXAMPLE_TROPHIC_PLUGIN;    // trophic "LOGISTIC"
const fs::path kDominant = EXAMPLE_SYNTHESIS_PLUGIN;  // synthesis "DOMINANT"
const fs::path kClashing = CLASHING_NAME_PLUGIN;      // trophic, named "SYMBIOTIC"
const fs::path kNameless = NAMELESS_PLUGIN;           // both factories, no PluginName
const fs::path kNullName = NULL_NAME_PLUGIN;          // PluginName gives null
const fs::path kThrowing = THROWING_FACTORY_PLUGIN;   // trophic "THROWING", factory throws
const fs::path kEmptyName = EMPTY_NAME_PLUGIN;        // PluginName gives ""

// Names the tables hold without any plug-in, in index order.
std::vector<std::string> builtinIncreaserNames() {
    // A private table filled by the same registration function gives the reference order that the
    // process-wide tables must match when no plug-in is loaded.
    StrategyTable<Increaser> table;
    registerBuiltinIncreasers(table);
    return table.names();
}
std::vector<std::string> builtinSynthesisNames() {
    StrategyTable<SynthesisStrategy> table;
    registerBuiltinSynthesisStrategies(table);
    return table.names();
}

// Places a copy of a file in a plug-in folder of the working directory.
void install(const fs::path& source, const std::string& folder, const std::string& fileName) {
    // The path is relative, so it lands in whatever temporary working directory FreshWorldTest or
    // a TempWorkDir has made current; this same relative text is what the loader prints in its
    // messages.
    const fs::path target = fs::path("plugin") / folder / fileName;
    fs::create_directories(target.parent_path());
    // overwrite_existing keeps copy_file from failing when a case installs under a name that
    // already exists.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// Dynamic type of a strategy object.
template <typename Base>
const std::type_info& typeOf(const Base& object) {
    // typeid on a reference to a polymorphic base yields the most derived type, so tests can tell
    // a built-in strategy object from one made by a plug-in factory.
    return typeid(object);
}

// The line printed for a file that is loaded.
std::string processing(const std::string& path) { return "Processing file:\t\"" + path + "\"\n"; }

// The inputs of one calculate call of a trophic strategy.
struct Growth {
    // x is the size passed to calculate; the cases vary it around 10, since the logistic plug-in
    // is expected to return 0 below that size.
    double x = 100.0;
    int32_t nN = 1;
    int32_t nS = 1;
    // N gene of value 2 on substrate 0 (fill 0.5), S gene of value 1 on
    // substrate 1 (fill 0.3): r = (2 * 0.5 + 1 * 0.3) / 2 = 0.65.
    std::vector<float> values{2.0f, 1.0f};
    std::vector<int32_t> numbers{0, 1};
    std::vector<double> nsShares{50.0, 20.0};
    std::vector<double> ssShares{80.0, 30.0};
    // k is the reciprocal of the capacity: 0.001 gives the Kc of 1000 named in the logistic cases,
    // and 0 removes the limit.
    float k = 0.001f;
    double n = 100.0;

    double grow(Increaser& strategy) const {
        // The fourth and the tenth arguments are always passed as 0; only the named fields vary
        // between cases.
        return strategy.calculate(x, nN, nS, 0, values, numbers, nsShares, ssShares, k, 0.0f, n);
    }
};

// Fixture for all tests here; FreshWorldTest supplies the temporary working directory and the
// reset global state.
class PluginLoaderTest : public FreshWorldTest {
protected:
    // What one build of both tables printed.
    struct Output {
        std::string out;
        std::string err;
    };

    // Builds both tables in the working directory, as the processor does.
    Output buildTables() {
        // Both captures live until text() has been read into the returned Output; their
        // destructors then put the original stream buffers back.
        CaptureStream out(std::cout);
        CaptureStream err(std::cerr);
        // Trophic first, then synthesis: this order is why every expected output lists trophic
        // files before synthesis files.
        IncreaserTable::build();
        SynthesisStrategies::build();
        return {out.text(), err.text()};
    }

    // Leaves the process-wide tables as other tests expect them: built-in
    // names only.
    void TearDown() override {
        // The plug-in folder goes before the rebuild, which would otherwise load it again, and
        // both must run before the base TearDown leaves and deletes the temporary directory they
        // act in.
        fs::remove_all("plugin");
        IncreaserTable::build();
        SynthesisStrategies::build();
        FreshWorldTest::TearDown();
    }
};

TEST_F(PluginLoaderTest, WithoutUsablePluginFoldersOnlyBuiltInsExistSilently) {
    struct Case {
        const char* what;
        void (*prepare)();
    };
    const Case cases[] = {
        {"no plugin folder", [] {}},
        {"plugin is a file", [] { writeFile("plugin", "not a folder"); }},
        {"kind folders are files",
         [] {
             writeFile("plugin/trophic", "not a folder");
             writeFile("plugin/synthesis", "not a folder");
         }},
        {"empty kind folders",
         [] {
             fs::create_directories("plugin/trophic");
             fs::create_directories("plugin/synthesis");
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure with the case name, since all cases share one test.
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, whether a folder or a plain file named plugin.
        fs::remove_all("plugin");
        c.prepare();
        const Output output = buildTables();
        EXPECT_EQ(output.out, "");
        EXPECT_EQ(output.err, "");
        // Besides silence, the tables must equal the built-in reference in names and order alike.
        EXPECT_EQ(IncreaserTable::instance().names(), builtinIncreaserNames());
        EXPECT_EQ(SynthesisStrategies::instance().names(), builtinSynthesisNames());
    }
}

TEST_F(PluginLoaderTest, PluginNamesTakeTheirPlaceInByteOrderAndShiftLaterIndices) {
    install(kLogistic, "trophic", "logistic.so");
    install(kDominant, "synthesis", "dominant.so");
    const Output output = buildTables();
    // One Processing line per loaded file, trophic before synthesis, and nothing on stderr.
    EXPECT_EQ(output.out, processing("plugin/trophic/logistic.so") + processing("plugin/synthesis/dominant.so"));
    EXPECT_EQ(output.err, "");

    // "LOGISTIC" sorts after "LIEBIG_PENALTY" and before "RUBEL".
    const std::vector<std::string> builtins = builtinIncreaserNames();
    ASSERT_EQ(IncreaserTable::instance().size(), builtins.size() + 1);
    // Index 9 follows from the built-in order: LIEBIG_PENALTY keeps 8 and RUBEL, formerly at 9, is
    // pushed to 10.
    EXPECT_EQ(IncreaserTable::indexByName("LOGISTIC"), 9);
    EXPECT_EQ(IncreaserTable::indexByName("LIEBIG_PENALTY"), 8);
    EXPECT_EQ(IncreaserTable::indexByName("RUBEL"), 10);
    for (size_t before = 0; before < builtins.size(); ++before) {
        SCOPED_TRACE(builtins[before]);
        // std::string comparison is byte-wise, matching the table order: each built-in name
        // greater than LOGISTIC moves up by one, so RUBEL at old index 9 expects 10, while
        // LIEBIG_PENALTY at 8 stays at 8.
        const int32_t shift = builtins[before] > "LOGISTIC" ? 1 : 0;
        EXPECT_EQ(IncreaserTable::indexByName(builtins[before]), static_cast<int32_t>(before) + shift);
    }

    // "DOMINANT" sorts before "SIMPLE", which moves from index 0 to 1.
    EXPECT_EQ(SynthesisStrategies::instance().names(), (std::vector<std::string>{"DOMINANT", "SIMPLE"}));
    EXPECT_EQ(SynthesisStrategies::indexByName("DOMINANT"), 0);
    EXPECT_EQ(SynthesisStrategies::indexByName("SIMPLE"), 1);
    // After the shift, index 1 must still make the built-in Simple type and index 0 something
    // else, showing that indices follow the new order.
    EXPECT_EQ(typeOf(*SynthesisStrategies::createByIndex(1)), typeid(SynthesisStrategySimple));
    EXPECT_NE(typeOf(*SynthesisStrategies::createByIndex(0)), typeid(SynthesisStrategySimple));
}

TEST_F(PluginLoaderTest, TrophicPluginIsCreatedByNameAndGrowsLogistically) {
    install(kLogistic, "trophic", "logistic.so");
    buildTables();
    // The assertion stops the test before a null strategy could be dereferenced.
    std::unique_ptr<Increaser> logistic = IncreaserTable::create("LOGISTIC");
    ASSERT_NE(logistic, nullptr);

    struct Case {
        const char* what;
        Growth growth;
        double expected;
    };
    Growth base;
    Growth belowTen = base;
    belowTen.x = 9.999;
    Growth noGenes = base;
    noGenes.nN = 0;
    noGenes.nS = 0;
    Growth noLimit = base;
    noLimit.k = 0.0f;
    Growth crowded = base;  // far above the capacity 1/k: the size collapses
    crowded.x = 12.0;
    crowded.k = 1.0f;
    Growth tenKept = noGenes;
    tenKept.x = 10.0;
    // Expected values use 0.001f, not 0.001, because k is a float and widens inexactly; base gives
    // 100 + 0.65 * 100 * 0.9, about 158.5, noLimit 100 + 65 = 165, and crowded 12 + 0.65 * 12 * (1
    // - 12) = -73.8, which falls below 10 and becomes 0.
    const Case cases[] = {
        {"r = 0.65, Kc = 1000", base, 100.0 + 0.65 * 100.0 * (1.0 - 100.0 * 0.001f)},
        {"X below 10", belowTen, 0.0},
        {"no N or S genes: r = 0", noGenes, 100.0},
        {"k = 0: no capacity limit", noLimit, 165.0},
        {"result below 10", crowded, 0.0},
        {"result of exactly 10 kept", tenKept, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 1e-9 tolerance absorbs double rounding only; a formula change that moves any case by
        // more fails it.
        EXPECT_NEAR(c.growth.grow(*logistic), c.expected, 1e-9);
    }
}

TEST_F(PluginLoaderTest, SynthesisPluginIsChosenByIndexAndProducesFromTheDominantAllele) {
    install(kDominant, "synthesis", "dominant.so");
    buildTables();
    {
        CaptureStream err;
        // Creating by name must find the plug-in directly; the capture would show a warning if a
        // default strategy were used instead.
        EXPECT_NE(SynthesisStrategies::createByName("DOMINANT"), nullptr);
        EXPECT_EQ(err.text(), "");  // no fall-back warning
    }

    // A P gene on substrate 1 with the dominant value 1 (mean 1.5): SIMPLE
    // would produce 1000 * 1.5 * 0.01 = 15, DOMINANT 1000 * 1 * 0.01 = 10.
    const GeneList p{GeneticSpectrumVector(1, {1.0f, 3.0f}, {0.75f, 0.25f}, GENE_P, "p1")};
    const PopulationGenome genome({}, {}, p, {}, {}, "SYMBIOTIC", "DOMINANT");
    // DOMINANT sorts before SIMPLE, so the genome resolves its synthesis name to index 0.
    EXPECT_EQ(genome.id().synthesisIndex, 0u);
    PopulationParameters parameters;
    parameters.trophicName = "SYMBIOTIC";
    parameters.cprod = 0.01f;
    parameters.nsCount = 1;
    // With two specific substrates production has two entries; only substrate 1 carries the P
    // gene.
    parameters.ssCount = 2;
    PolymorphPopulation population(nullptr, 1000.0, genome, parameters);
    EXPECT_EQ(population.synthesisName(), "DOMINANT");

    population.synthesis();
    ASSERT_EQ(population.production().size(), 2u);
    // cprod is a float, so the expected value widens the same 0.01f to double, letting
    // EXPECT_DOUBLE_EQ, which allows only a few ulps, compare like with like.
    EXPECT_DOUBLE_EQ(population.production()[1], 1000.0 * 1.0 * static_cast<double>(0.01f));
    // Substrate 0 has no P gene and must stay at zero.
    EXPECT_EQ(population.production()[0], 0.0);
}

TEST_F(PluginLoaderTest, OnlyFilesEndingInSoOrDllAreLoaded) {
    struct Case {
        const char* fileName;
        bool loaded;
    };
    // The suffix check is case-sensitive and looks only at the very end of the name: .SO, .Dll or
    // .so.1 are skipped without any message.
    const Case cases[] = {
        {"logistic.so", true},    {"logistic.dll", true},   {"logistic.txt", false},
        {"logistic.SO", false},   {"logistic.DLL", false},  {"logistic.Dll", false},
        {"logistic.so.1", false}, {"logistic", false},      {"logistic.so.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        fs::remove_all("plugin");
        install(kLogistic, "trophic", c.fileName);
        const Output output = buildTables();
        // A skipped file prints not even a Processing line.
        EXPECT_EQ(output.out, c.loaded ? processing(std::string("plugin/trophic/") + c.fileName) : "");
        EXPECT_EQ(output.err, "");
        EXPECT_EQ(IncreaserTable::instance().contains("LOGISTIC"), c.loaded);
    }
}

TEST_F(PluginLoaderTest, FaultyLibrariesAreReportedAndLeaveTheTablesUnchanged) {
    // Every case uses the same relative file name, each in a working
    // directory of its own: a library loaded for one case must not stand in
    // for the different file of a later case.
    struct Case {
        const char* what;
        fs::path source;  // empty: a text file
        const char* folder;
        const char* fileName;
        std::string err;
    };
    const Case cases[] = {
        // The loader's own reason follows the path (it names the absolute path).
        {"not a library", {}, "trophic", "candidate.so",
         "Can't load library: plugin/trophic/candidate.so (@plugin/trophic/candidate.so: file too short)\n"},
        {"not a library (synthesis, .dll)", {}, "synthesis", "candidate.dll",
         "Can't load library: plugin/synthesis/candidate.dll (@plugin/synthesis/candidate.dll: file too short)\n"},
        {"synthesis plug-in among trophic ones", kDominant, "trophic", "candidate.so",
         "Dynamic library (plugin/trophic/candidate.so)\n"
         "doesn't contain trophic strategy factory method (IncreaserFactory)\n"},
        {"trophic plug-in among synthesis ones", kLogistic, "synthesis", "candidate.so",
         "Dynamic library (plugin/synthesis/candidate.so)\n"
         "doesn't contain synthesis strategy factory method (SynthesisStrategyFactory)\n"},
        {"no PluginName (trophic)", kNameless, "trophic", "candidate.so",
         "Dynamic library (plugin/trophic/candidate.so)\ndoesn't contain PluginName method (PluginName)\n"},
        {"no PluginName (synthesis)", kNameless, "synthesis", "candidate.so",
         "Dynamic library (plugin/synthesis/candidate.so)\ndoesn't contain PluginName method (PluginName)\n"},
        {"PluginName gives no text", kNullName, "trophic", "candidate.so",
         "Dynamic library (plugin/trophic/candidate.so)\ndoesn't contain PluginName method (PluginName)\n"},
        {"name of a built-in strategy", kClashing, "trophic", "candidate.so",
         "The plugin is already added to the list of increasers:\tSYMBIOTIC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nested inside the fixture's directory; its destructor returns there and deletes this
        // case's folder, so each case starts with no plugin folder.
        TempWorkDir caseDir;
        const std::string path = std::string("plugin/") + c.folder + "/" + c.fileName;
        // An empty source means a plain text file, which the dynamic loader rejects with its own
        // reason.
        if (c.source.empty())
            writeFile(path, "this is not a shared library\n");
        else
            install(c.source, c.folder, c.fileName);
        const Output output = buildTables();
        EXPECT_EQ(output.out, processing(path));
        // "@" stands for the absolute path of the working directory.
        std::string expected = c.err;
        // Only the first @ is replaced, and each expected text holds at most one; the added slash
        // joins the absolute directory to the relative path.
        if (size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, fs::current_path().string() + "/");
        EXPECT_EQ(output.err, expected);
        // A rejected library must add nothing to either table.
        EXPECT_EQ(IncreaserTable::instance().names(), builtinIncreaserNames());
        EXPECT_EQ(SynthesisStrategies::instance().names(), builtinSynthesisNames());
    }
}

TEST_F(PluginLoaderTest, ABuiltInKeepsItsNameAgainstAPlugin) {
    install(kClashing, "trophic", "clashing.so");
    buildTables();
    std::unique_ptr<Increaser> symbiotic = IncreaserTable::create("SYMBIOTIC");
    ASSERT_NE(symbiotic, nullptr);
    EXPECT_EQ(typeOf(*symbiotic), typeid(SymbioticIncreaser));
    // The plug-in would keep the size; the built-in applies crowding.
    Growth growth;
    growth.nS = 0;
    growth.values = {2.0f};
    // The built-in result, 100 - 100 * 100 * 0.001f, about 90, differs from the 100 the plug-in's
    // strategy returns, so a match shows the built-in object was kept.
    EXPECT_NEAR(growth.grow(*symbiotic), 100.0 - 100.0 * 100.0 * 0.001f, 1e-9);
}

TEST_F(PluginLoaderTest, LoadingGoesOnAfterFailuresInFileNameOrder) {
    // Created out of order; loaded by file name.
    install(kLogistic, "trophic", "d_logistic_again.so");
    install(kClashing, "trophic", "c_clashing.so");
    install(kLogistic, "trophic", "b_logistic.so");
    // Not a library; because it sorts first, it checks that a load failure does not stop the later
    // files.
    writeFile("plugin/trophic/a_junk.so", "junk");
    install(kDominant, "synthesis", "second.so");
    install(kDominant, "synthesis", "first.so");

    const Output output = buildTables();
    // Files are processed in name order within each folder, not in creation order, with the
    // trophic folder first.
    EXPECT_EQ(output.out, processing("plugin/trophic/a_junk.so") + processing("plugin/trophic/b_logistic.so") +
                              processing("plugin/trophic/c_clashing.so") +
                              processing("plugin/trophic/d_logistic_again.so") +
                              processing("plugin/synthesis/first.so") + processing("plugin/synthesis/second.so"));
    // c_clashing fails on the built-in name SYMBIOTIC, d_logistic_again on the LOGISTIC that
    // b_logistic already added, and second.so on the DOMINANT from first.so; only the message for
    // a_junk carries the absolute path.
    EXPECT_EQ(output.err,
              "Can't load library: plugin/trophic/a_junk.so (" + fs::current_path().string() +
                  "/plugin/trophic/a_junk.so: file too short)\n"
              "The plugin is already added to the list of increasers:\tSYMBIOTIC\n"
              "The plugin is already added to the list of increasers:\tLOGISTIC\n"
              "The plugin is already added to the list of synthesis strategies:\tDOMINANT\n");
    // Of the four trophic files only b_logistic adds a name.
    EXPECT_EQ(IncreaserTable::instance().size(), builtinIncreaserNames().size() + 1);
    EXPECT_TRUE(IncreaserTable::instance().contains("LOGISTIC"));
    EXPECT_EQ(SynthesisStrategies::instance().names(), (std::vector<std::string>{"DOMINANT", "SIMPLE"}));
}

TEST_F(PluginLoaderTest, QuotesAndAmpersandsInThePathAreEscapedWithAnAmpersand) {
    install(kLogistic, "trophic", "we\"ird&name.so");
    const Output output = buildTables();
    // Inside the quoted path a quote is written as &" and an ampersand as &&, so we"ird&name.so
    // becomes we&"ird&&name.so.
    EXPECT_EQ(output.out, "Processing file:\t\"plugin/trophic/we&\"ird&&name.so\"\n");
    EXPECT_EQ(output.err, "");
    EXPECT_TRUE(IncreaserTable::instance().contains("LOGISTIC"));
}

TEST_F(PluginLoaderTest, UnsafeOrBrokenPluginFilesAreRefusedWithTheirReason) {
    // Each case in a working directory of its own, under one file name.
    struct Case {
        const char* what;
        void (*prepare)(const std::string& path);
        std::string err;
    };
    const Case cases[] = {
        // A FIFO would block the loader for ever.
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "Plug-in file plugin/trophic/x.so is not loaded: it is not a regular file\n"},
        {"directory", [](const std::string& path) { fs::create_directory(path); },
         "Plug-in file plugin/trophic/x.so is not loaded: it is not a regular file\n"},
        {"writable by the group",
         [](const std::string&) {
             install(kLogistic, "trophic", "x.so");
             // 0664 lets the group write the file, and 0646 in the next case lets others write it;
             // either mode makes the loader refuse the file and print the mode in octal.
             fs::permissions("plugin/trophic/x.so", fs::perms(0664));
         },
         "Plug-in file plugin/trophic/x.so is not loaded: other users may write it (mode 0664); only files that "
         "just their owner can change are loaded\n"},
        {"writable by everybody",
         [](const std::string&) {
             install(kLogistic, "trophic", "x.so");
             fs::permissions("plugin/trophic/x.so", fs::perms(0646));
         },
         "Plug-in file plugin/trophic/x.so is not loaded: other users may write it (mode 0646); only files that "
         "just their owner can change are loaded\n"},
        {"factory throws", [](const std::string&) { install(kThrowing, "trophic", "x.so"); },
         "Dynamic library (plugin/trophic/x.so)\n"
         "strategy THROWING is not loaded: its factory failed: no landscape for this strategy\n"},
        {"empty name", [](const std::string&) { install(kEmptyName, "trophic", "x.so"); },
         "Dynamic library (plugin/trophic/x.so)\ngives an empty name (PluginName): not loaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir caseDir;
        fs::create_directories("plugin/trophic");
        // Each prepare lambda makes its own kind of x.so; those that call install ignore the path
        // they receive, because install builds the same one.
        c.prepare("plugin/trophic/x.so");
        const Output output = buildTables();
        // Every refused file still gets its Processing line before the reason appears on stderr.
        EXPECT_EQ(output.out, processing("plugin/trophic/x.so"));
        EXPECT_EQ(output.err, c.err);
        // A refused file, including one whose factory throws, leaves the trophic table at the
        // built-ins.
        EXPECT_EQ(IncreaserTable::instance().names(), builtinIncreaserNames());
    }
}

TEST_F(PluginLoaderTest, OnlyAScriptNamingAStrategyThatIsNotBuiltInLoadsPlugins) {
    install(kLogistic, "trophic", "logistic.so");
    // After build(false) the installed LOGISTIC is absent, as the first case shows; it can enter
    // only through loadForScript.
    IncreaserTable::build(false);
    SynthesisStrategies::build(false);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> unknown;
    };
    // The cases expect keys and names to match regardless of case or surrounding spaces, lines
    // starting with / to be skipped, other lines to be ignored, and each unknown name to be
    // reported once in upper case.
    const Case cases[] = {
        {"built-in names only", {"declare", "  increaser = symbiotic ", "SYNTHESIZER=SIMPLE", "end declare"}, {}},
        {"a comment naming a plug-in", {"// INCREASER = LOGISTIC", "/INCREASER = LOGISTIC"}, {}},
        {"a plug-in name in any case", {"Increaser = logistic", "INCREASER = LOGISTIC"}, {"LOGISTIC"}},
        {"an unknown synthesis name", {"SYNTHESIZER = dominant"}, {"DOMINANT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // unknownStrategies returns the names that no built-in has, and that list decides whether
        // loadForScript loads any plug-in.
        EXPECT_EQ(PluginLoader::unknownStrategies(c.lines), c.unknown);
        CaptureStream out(std::cout);
        // loadForScript returns whether it loaded plug-ins, and it prints a Processing line only
        // then.
        EXPECT_EQ(PluginLoader::loadForScript(c.lines), !c.unknown.empty());
        EXPECT_EQ(out.text(), c.unknown.empty() ? "" : processing("plugin/trophic/logistic.so"));
        EXPECT_EQ(IncreaserTable::instance().contains("LOGISTIC"), !c.unknown.empty());
        // Rebuilding without plug-ins removes LOGISTIC again before the next case.
        IncreaserTable::build(false);
        SynthesisStrategies::build(false);
    }
}

}  // namespace
