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
    // The file line number of the line being handled (0 when none).
    static size_t currentLine();

    // --- consequences appended to a reason ---
    static const char* const lineSkipped;     // "; the line is skipped"
    static const char* const commandSkipped;  // "; the command is skipped"

    // --- texts ---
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
