/*
 * Formats script diagnostics as ready-to-print texts and writes errors and warnings to the error
 * stream, prefixed with the script line set by the innermost AtLine scope. Only error counts a
 * script problem in RunStatus, which can turn the exit status to 3; warning never does. The
 * message builders only compose strings and keep no state, so the caller chooses error or warning
 * and may append lineSkipped or commandSkipped.
 */
#include "base/ScriptMessages.h"

#include <iostream>

#include "base/RunStatus.h"

size_t ScriptMessages::lineNumber_ = 0;
// Points at the caller's string, not a copy, so the text given to an AtLine must outlive that
// scope. Null outside every scope, when messages get no line prefix.
const std::string* ScriptMessages::lineText_ = nullptr;

// Suffixes meant to be appended to a message, as in outsideDomain(...) + lineSkipped.
const char* const ScriptMessages::lineSkipped = "; the line is skipped";
const char* const ScriptMessages::commandSkipped = "; the command is skipped";

ScriptMessages::AtLine::AtLine(size_t lineNumber, const std::string& text)
    : previousNumber_(lineNumber_), previousText_(lineText_) {
    lineNumber_ = lineNumber;
    lineText_ = &text;
}

ScriptMessages::AtLine::~AtLine() {
    lineNumber_ = previousNumber_;
    lineText_ = previousText_;
}

void ScriptMessages::error(const std::string& why) {
    // Counted before printing, whether or not a line is current.
    RunStatus::noteScriptProblem();
    if (lineText_)
        std::cerr << "Script error at line " << lineNumber_ << " (" << *lineText_ << "): " << why << std::endl;
    else
        std::cerr << why << std::endl;
}

void ScriptMessages::warning(const std::string& why) {
    // Warnings show only the line number, not its text, and are not counted as problems.
    if (lineText_)
        std::cerr << "Warning at line " << lineNumber_ << ": " << why << std::endl;
    else
        std::cerr << why << std::endl;
}

namespace {
std::string withSuggestion(std::string text, const std::string& suggestion) {
    // An empty suggestion adds nothing: unknownKey("SEDE", "SEED") gives "unknown key SEDE (did
    // you mean SEED?)", with "" just "unknown key SEDE".
    if (!suggestion.empty()) text += " (did you mean " + suggestion + "?)";
    return text;
}
}  // namespace

std::string ScriptMessages::unknownKey(const std::string& key, const std::string& suggestion) {
    return withSuggestion("unknown key " + key, suggestion);
}

std::string ScriptMessages::unknownCommand(const std::string& key, const std::string& suggestion) {
    return withSuggestion("unknown command " + key, suggestion);
}

std::string ScriptMessages::commandWithoutEquals(const std::string& command) {
    return "the command " + command + " needs \"=\" before its argument";
}

std::string ScriptMessages::commandWithoutArgument(const std::string& command) {
    return "the command " + command + " needs an argument after \"=\"";
}

std::string ScriptMessages::outsideDomain(const std::string& key, const std::string& value,
                                          const std::string& domain) {
    // Example: key "GRID", value "0" and domain "a positive integer" give "GRID = 0 is refused: it
    // must be a positive integer".
    return key + " = " + value + " is refused: it must be " + domain;
}

std::string ScriptMessages::countNeededFirst(const std::string& key, const std::string& countKey) {
    return key + " needs the " + countKey + " count declared before it";
}

std::string ScriptMessages::blockNotClosedBefore(const std::string& block, size_t startLine) {
    return "the " + block + " block that starts at line " + std::to_string(startLine) +
           " is not closed before this line; it ends here";
}

std::string ScriptMessages::blockNeverClosed(const std::string& block, const std::string& endMark,
                                             const std::string& lost) {
    return "the " + block + " block is never closed (no \"" + endMark + "\" line): " + lost +
           "; the lines after it were not run";
}

std::string ScriptMessages::repeatedGene(const std::string& geneKey, int32_t number) {
    return "a second " + geneKey + " " + std::to_string(number) + " in one block; the gene is declared once";
}

std::string ScriptMessages::noEndDeclare() {
    return "Script error: the script has no \"end declare\" line: the world was not built and no command was run";
}

std::string ScriptMessages::cannotOpen(const std::string& path, const std::string& reason) {
    return "Script error: the script \"" + path + "\" cannot be opened: " + reason;
}

std::string ScriptMessages::noDeclareLine() { return "Script error: no DECLARE line in the script"; }

std::string ScriptMessages::problemCount(uint64_t problems) {
    // Singular only for exactly 1: 0 gives "0 script problems", 1 gives "1 script problem".
    return std::to_string(problems) + (problems == 1 ? " script problem" : " script problems");
}

// Example: 3 gives "3 script problems: see log.txt".
std::string ScriptMessages::problemCountOnConsole(uint64_t problems) { return problemCount(problems) + ": see log.txt"; }

std::string ScriptMessages::checkSummary(uint64_t problems) {
    // With no problems the count is replaced by words, "Check: no script problems"; otherwise it
    // reads like "Check: 2 script problems".
    return "Check: " + (problems == 0 ? std::string("no script problems") : problemCount(problems));
}

std::string ScriptMessages::runInfoLine(const std::string& file) { return "Run information: " + file; }

std::string ScriptMessages::secondReplaces(const std::string& what, const std::string& old) {
    return "a second " + what + " replaces \"" + old + "\"";
}

std::string ScriptMessages::surplusValues(size_t given, size_t count, const std::string& kind) {
    // Example: 5 values, count 3 and kind "initial" give "5 values given for 3 initial substrates;
    // the surplus is ignored".
    return std::to_string(given) + " values given for " + std::to_string(count) + " " + kind +
           " substrates; the surplus is ignored";
}

std::string ScriptMessages::latticeTooLarge(int64_t maxSites) {
    return "a lattice of more than " + std::to_string(maxSites) + " sites is refused";
}

std::string ScriptMessages::wrongPopulationNumber(bool phage, size_t lineNumber, size_t expected) {
    // The phage form differs only in its prefix; both say that the whole block is skipped.
    return std::string(phage ? "Wrong number of a population (phage) at line: " : "Wrong number of a population at line: ") +
           std::to_string(lineNumber) + " (expected " + std::to_string(expected) + "); the block is skipped";
}

std::string ScriptMessages::geneNumberOutside(int32_t number, int32_t limit) {
    // Example: number 0 with limit 4 gives "gene number 0 is outside 1..4".
    return "gene number " + std::to_string(number) + " is outside 1.." + std::to_string(limit);
}

std::string ScriptMessages::alleleListsDiffer(size_t concentrations, size_t values) {
    // Both counts are shown so the user can see which list is shorter.
    return "the gene needs as many allele concentrations (" + std::to_string(concentrations) + ") as allele values (" +
           std::to_string(values) + "), at least one";
}

std::string ScriptMessages::locationOutside(const std::string& location) {
    return "the location " + location + " lies outside the lattice";
}

std::string ScriptMessages::locationUnusable(const std::string& text) {
    return "the location \"" + text + "\" cannot be used";
}

std::string ScriptMessages::noSuchSubstrate(const std::string& command, const std::string& substrate) {
    return command + ": there is no substrate " + substrate;
}

std::string ScriptMessages::bufferWithoutLocation(const std::string& command) {
    return "You must specify location in command " + command + "!";
}

std::string ScriptMessages::pulseWithoutLocation(const std::string& command) {
    return "You should declare the cell coordinates in the " + command + " instruction!";
}

std::string ScriptMessages::pulseError(const std::string& command, const std::string& what) {
    return "Error in " + command + " instruction: " + what;
}
