#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Every message about a script, in one place: the texts that the parsers,
// the command executor, the entry point, the user guide and the tests quote,
// and the one way they are written.
//
// The declaration parser and the command executor name the line they are
// handling with a ScriptMessages::AtLine guard (the file line number counted
// from 1, as an editor shows it, and the line's text). While a guard is alive,
// error() writes
//     Script error at line N (TEXT): WHY
// to std::cerr (the log during a run) and counts one script problem with
// RunStatus::noteScriptProblem(); warning() writes
//     Warning at line N: WHY
// and counts nothing (the line was used). Without a guard (a handler called
// directly) both write WHY alone, and error() still counts.
class ScriptMessages {
public:
    // Names the line being handled until destroyed; guards nest, the inner
    // one wins and the outer one is restored.
    class AtLine {
    public:
        AtLine(size_t lineNumber, const std::string& text);
        ~AtLine();
        AtLine(const AtLine&) = delete;
        AtLine& operator=(const AtLine&) = delete;

    private:
        size_t previousNumber_;
        const std::string* previousText_;
    };

    // A problem that lost the user's input (counted).
    static void error(const std::string& why);
    // A note about a line that was still used (not counted).
    static void warning(const std::string& why);

    // --- consequences appended to a reason ---
    static const char* const lineSkipped;     // "; the line is skipped"
    static const char* const commandSkipped;  // "; the command is skipped"

    // --- fixed texts (some kept from the program's first versions) ---
    static constexpr const char* badDimension = "Bad dimension instruction!";
    static constexpr const char* badFlow = "Bad flow instruction!";
    static constexpr const char* badVolume = "the volume must be a positive number";
    static constexpr const char* flowWithoutValue = "FLOW needs a value after \"=\"";
    static constexpr const char* latticeSizeBelowOne = "every lattice size must be at least 1";
    static constexpr const char* populationBeforeSubstrates =
        "Can't initialize population while Substrates Set is undefined.; the block is skipped";
    static constexpr const char* badAlleleItem = "Wrong alleles distribution description. Break.";
    static constexpr const char* negativeAlleleConcentration = "allele concentrations cannot be negative";
    static constexpr const char* zeroAlleleConcentrations =
        "the allele concentrations sum to 0: the gene would have no alleles";
    static constexpr const char* inflowOutsideNsub = "INFLOW_NS belongs to an NSUB sub-block";
    static constexpr const char* kFlowOutside = "K_FLOW should lie in [0.0, 1.0]";
    static constexpr const char* motilityOutside = "MOTILITY should lie in [0.0, 1.0]";
    static constexpr const char* blockAndNsList =
        "You can't use SUBSTRATES block and SUBSTRATES_NS instruction simultaneously!";
    static constexpr const char* blockAndSsList =
        "You can't use SUBSTRATES block and SUBSTRATES_SS instruction simultaneously!";
    static constexpr const char* wrongCellDimension = "Wrong dimension of cell!";
    static constexpr const char* noLatticeYet = "there is no lattice yet";
    static constexpr const char* noSuchNonspecific = "Warning! No such nonspecific substrate: ";
    static constexpr const char* wrongArgumentCount = "Wrong number of arguments in command ";

    // --- texts ---
    // "a second SUB_NAME in one sub-block replaces \"a\"" (what: "SUB_NAME
    // in one sub-block", "POP_NAME in one block", "distribution for one block").
    static std::string secondReplaces(const std::string& what, const std::string& old);
    // "3 values given for 2 nonspecific substrates; the surplus is ignored".
    static std::string surplusValues(size_t given, size_t count, const std::string& kind);
    // "a lattice of more than 50000000 sites is refused".
    static std::string latticeTooLarge(int64_t maxSites);
    // "Wrong number of a population at line: 6 (expected 1); the block is skipped".
    static std::string wrongPopulationNumber(bool phage, size_t lineNumber, size_t expected);
    // "gene number 3 is outside 1..2".
    static std::string geneNumberOutside(int32_t number, int32_t limit);
    // "the gene needs as many allele concentrations (1) as allele values (2), at least one".
    static std::string alleleListsDiffer(size_t concentrations, size_t values);
    // "the location (4,1,1) lies outside the lattice" / "the location \"x\" cannot be used".
    static std::string locationOutside(const std::string& location);
    static std::string locationUnusable(const std::string& text);
    // "BUFFER_ON: there is no substrate N7".
    static std::string noSuchSubstrate(const std::string& command, const std::string& substrate);
    // "You must specify location in command BUFFER_ON!".
    static std::string bufferWithoutLocation(const std::string& command);
    // "You should declare the cell coordinates in the SUB_CYCLE instruction!".
    static std::string pulseWithoutLocation(const std::string& command);
    // "Error in SUB_CYCLE instruction: WHAT".
    static std::string pulseError(const std::string& command, const std::string& what);
    // "unknown key K_DAETH (did you mean K_DEATH?)"; without a suggestion
    // "unknown key XYZ".
    static std::string unknownKey(const std::string& key, const std::string& suggestion);
    // "unknown command S_ITERRATE (did you mean S_ITERATE?)".
    static std::string unknownCommand(const std::string& key, const std::string& suggestion);
    // "the command ITERATE needs \"=\" before its argument".
    static std::string commandWithoutEquals(const std::string& command);
    // "the command ITERATE needs an argument after \"=\"".
    static std::string commandWithoutArgument(const std::string& command);
    // "K_DEATH = -1 is refused: it must be a finite number of at least 0".
    static std::string outsideDomain(const std::string& key, const std::string& value, const std::string& domain);
    // "INFLOW_NS needs the NONSPECIFIC count declared before it".
    static std::string countNeededFirst(const std::string& key, const std::string& countKey);
    // "the POPULATION block that starts at line 7 is not closed before this
    // line; it ends here".
    static std::string blockNotClosedBefore(const std::string& block, size_t startLine);
    // "the POPULATION block is never closed (no \"end pop\" line): <what is
    // lost>; the lines after it were not run".
    static std::string blockNeverClosed(const std::string& block, const std::string& endMark, const std::string& lost);
    // "a second GENE_N 1 in one block; the gene is declared once".
    static std::string repeatedGene(const std::string& geneKey, int32_t number);
    // "the script has no \"end declare\" line: the world was not built and no command was run".
    static std::string noEndDeclare();
    // "the script \"PATH\" cannot be opened: REASON".
    static std::string cannotOpen(const std::string& path, const std::string& reason);
    // "Script error: no DECLARE line in the script".
    static std::string noDeclareLine();
    // "3 script problems" ("1 script problem"): the last line of a log that
    // holds problems.
    static std::string problemCount(uint64_t problems);
    // "3 script problems: see log.txt": the console's last line after such a run.
    static std::string problemCountOnConsole(uint64_t problems);
    // The last line of --check: "Check: no script problems" or
    // "Check: 2 script problems".
    static std::string checkSummary(uint64_t problems);
    // "Run information: run-info.txt" (first line of the log).
    static std::string runInfoLine(const std::string& file);

private:
    static size_t lineNumber_;
    static const std::string* lineText_;
};
