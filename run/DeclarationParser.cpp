/*
 * Reads the declaration section of a script into a Processor3D, one line for each call of parse.
 * Scalar settings, the lattice shape, substrate counts, lists and flow are written directly, while
 * SUBSTRATES, population and phage blocks go to parsers that move index to the block's last line.
 * The bits of declaredMask record which of the nonspecific count, specific count, volume and both
 * initial-value lists are known. Whichever line sets the last bit builds the substrates prototype,
 * and ordinary populations are refused until then. Created populations and phages are numbered in
 * sequence in populationTemplates, with populationDistributions and populationNames kept at
 * matching positions.
 */
#include "run/DeclarationParser.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "base/RunStatus.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "output/SafeFileName.h"
#include "run/Processor3D.h"
#include "run/ScriptKeys.h"
#include "base/ScriptMessages.h"
#include "base/ValueDomain.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
// These are the bits of Processor3D::declaredMask, one for each part of the substrate declaration.
// MASK_ALL is all five ORed together (1+2+4+8+16 = 31), and the prototype is built only when the
// mask equals it.
constexpr int32_t MASK_NS = 1;
constexpr int32_t MASK_SS = 2;
constexpr int32_t MASK_VOLUME = 4;
constexpr int32_t MASK_NS_VALUES = 8;
constexpr int32_t MASK_SS_VALUES = 16;
constexpr int32_t MASK_ALL = 31;

// Larger counts or lattices are refused: they would exhaust memory, and gene
// masks cannot name more than 32 substrates anyway.
constexpr uint64_t MAX_SUBSTRATES = 4096;
constexpr int64_t MAX_SITES = 50'000'000;
// Gene numbers are bits of a 32-bit mask.
constexpr int32_t MAX_GENE_NUMBER = 32;

// Exact, case-sensitive comparison of the key with each alias.
bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return key == name; });
}

// The letters of the word "distribution", stripped from the front of an entry.
std::string stripDistributionWord(const std::string& text) {
    // find_first_not_of treats its argument as a set of letters, so the whole leading run of any
    // of them goes: "distribution(1,2)" becomes "(1,2)", a text made only of these letters becomes
    // empty, and a text starting with "(" is unchanged.
    size_t start = text.find_first_not_of("distribuon");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Fills a distribution list with "HOMOGENEOUS" up to count entries.
void fillHomogeneous(std::vector<std::string>& distributions, uint64_t count) {
    while (distributions.size() < count) distributions.emplace_back("HOMOGENEOUS");
}

// Reads a ","-separated list of at most count concentrations (finite, not
// negative). Elements beyond the count are refused with a message; an empty
// value gives an empty list.
std::vector<float> countedList(const std::string& key, const std::string& value, size_t count, const char* kind) {
    // Only the first count elements are converted. For count 2, the value "1,2,x" yields {1,2} and
    // the surplus message (3 against 2), with no conversion error for "x".
    std::vector<float> values;
    if (value.empty()) return values;
    auto elements = splitFields(value, ',');
    // A conversion error in a counted element propagates out of this function, so the caller
    // copies nothing from the line.
    for (const auto& element : elements)
        if (values.size() < count) values.push_back(ValueDomain::readFloat(key, trimmed(element), ValueDomain::nonNegative));
    if (elements.size() > count) {
        ScriptMessages::error(ScriptMessages::surplusValues(elements.size(), count, kind));
    }
    return values;
}

// Gives the block at position its distribution name; a second one replaces
// the first, so that later blocks keep their own entries.
void setDistribution(std::vector<std::string>& distributions, size_t position, const std::string& name) {
    // position is the block's order in its section. An entry already there, from an earlier
    // DISTRIBUTION or user-defined line of this block, is overwritten with a warning; otherwise
    // the name is appended.
    if (position < distributions.size()) {
        ScriptMessages::warning(ScriptMessages::secondReplaces("distribution for one block", distributions[position]));
        distributions[position] = name;
    } else {
        distributions.push_back(name);
    }
}

// True when the block that starts at index ends somewhere: at a line that
// begins with one of the end marks, or (for population blocks) at the next
// population line.
bool blockEnds(const std::vector<std::string>& lines, size_t index, std::initializer_list<const char*> endMarks,
               bool populationLineEnds) {
    // The search runs to the end of the script, so a matching mark anywhere below the start
    // counts, even one past later blocks. Marks are compared case-insensitively at the start of
    // the line.
    for (; index < lines.size(); ++index) {
        for (const char* mark : endMarks)
            if (startsWithIgnoreCase(lines[index], mark)) return true;
        if (!populationLineEnds) continue;
        // Only a population or phage line that carries a value ends the block; a bare key such as
        // "POP" does not.
        const ScriptLine line = cutLine(lines[index]);
        if (line.hasValue() && isOneOf(line.key, {"POPULATION", "POP", "P", "PHAGE_POPULATION", "PHAGE", "PH"}))
            return true;
    }
    return false;
}

// Stable bubble sort of the allele lists by ascending value.
void sortAlleles(std::vector<float>& values, std::vector<float>& concentrations) {
    // Swapping only on a strict ">" keeps equal values in their written order. Each swap moves the
    // matching concentration too, so the pairs stay aligned. concentrations must be at least as
    // long as values, which parseGeneLine ensures by checking that the sizes are equal first.
    for (size_t pass = 0; pass + 1 < values.size(); ++pass) {
        for (size_t i = 0; i + 1 < values.size() - pass; ++i) {
            if (values[i] > values[i + 1]) {
                std::swap(values[i], values[i + 1]);
                std::swap(concentrations[i], concentrations[i + 1]);
            }
        }
    }
}
}  // namespace

DeclarationParser::DeclarationParser(Processor3D& processor) : processor_(processor) {}

// The index is not used; every report gets ScriptMessages::lineSkipped appended.
void DeclarationParser::reportBadLine(size_t, const std::string& why) const {
    ScriptMessages::error(why + ScriptMessages::lineSkipped);
}

void DeclarationParser::parse(size_t& index) {
    const std::string& text = processor_.scriptLines[index];
    // Lines shorter than three characters are ignored without a message.
    if (text.size() < 3) return;
    ScriptMessages::AtLine at(processor_.lineNumber(index), text);
    ScriptLine line = cutLine(text);
    if (line.key.empty() || line.isComment()) return;
    Processor3D& p = processor_;
    const std::string& key = line.key;
    const std::string value = line.value();
    using D = ValueDomain;
    // Settings that take one number from a domain: refused values keep the
    // previous one.
    struct FloatKey {
        std::initializer_list<const char*> names;
        float* target;
        const ValueDomain& domain;
    };
    struct DoubleKey {
        std::initializer_list<const char*> names;
        double* target;
        const ValueDomain& domain;
    };
    // Aliases of one setting share an entry. A key is looked up in this table, then in the double
    // table, before the chain of special keys below; the first matching entry wins and ends the
    // call.
    const FloatKey floatKeys[] = {
        {{"MUT_PROBABILITY"}, &p.mutProbability, D::share},
        {{"HOR_PROBABILITY", "HGT_PROBABILITY"}, &p.horProbability, D::share},
        {{"GENE_LOSS_PROBABILITY"}, &p.geneLossProbability, D::share},
        {{"PENALTY_K"}, &Settings::PENALTY_K, D::anyNumber},
        {{"PENALTY_N"}, &Settings::PENALTY_N, D::anyNumber},
        {{"PENALTY_MAX_LEVEL"}, &Settings::PENALTY_MAX_LEVEL, D::anyNumber},
        {{"HOR_NS_PROBABILITY", "HGT_NS_PROBABILITY", "HGT_NS_PROB"}, &p.horNsProbability, D::share},
        {{"HOR_SS_PROBABILITY", "HGT_SS_PROBABILITY", "HGT_SS_PROB"}, &p.horSsProbability, D::share},
        {{"HOR_SP_PROBABILITY", "HGT_SP_PROBABILITY", "HGT_SP_PROB"}, &p.horSpProbability, D::share},
        {{"GENE_LOSS_NS_PROBABILITY", "GL_NS_PROB"}, &p.geneLossNsProbability, D::share},
        {{"GENE_LOSS_SS_PROBABILITY", "GL_SS_PROB"}, &p.geneLossSsProbability, D::share},
        {{"GENE_LOSS_SP_PROBABILITY", "GL_SP_PROB"}, &p.geneLossSpProbability, D::share},
        {{"BETA_MEAN_NS"}, &Settings::BETA_MEAN_NS, D::share},
        {{"BETA_DISP_NS"}, &Settings::BETA_DISP_NS, D::nonNegative},
        {{"BETA_MEAN_SS"}, &Settings::BETA_MEAN_SS, D::share},
        {{"BETA_DISP_SS"}, &Settings::BETA_DISP_SS, D::nonNegative},
        {{"BETA_MEAN_SP"}, &Settings::BETA_MEAN_SP, D::share},
        {{"BETA_DISP_SP"}, &Settings::BETA_DISP_SP, D::nonNegative},
        {{"LIEBIG_K"}, &Settings::LIEBIG_K, D::anyNumber},
        {{"LIEBIG_C"}, &Settings::LIEBIG_C, D::anyNumber},
    };
    const DoubleKey doubleKeys[] = {
        {{"DIFFUSION_RATE", "DIFR"}, &p.diffusionRate, D::nonNegative},
        {{"MIN_P_SIZE", "MIN_POP_SIZE", "MIN_POPULATION_SIZE"}, &Settings::minPopulationSize, D::nonNegative},
        {{"MUT_DENSITY", "MUTATION_DENSITY"}, &Settings::MUT_DENSITY, D::nonNegative},
        {{"KOLCH_SHINDYAL_C1"}, &Settings::KOLCH_SHINDYAL_C1, D::anyNumber},
        {{"KOLCH_SHINDYAL_C2"}, &Settings::KOLCH_SHINDYAL_C2, D::anyNumber},
        {{"KOLCH_SHINDYAL_C3"}, &Settings::KOLCH_SHINDYAL_C3, D::anyNumber},
        {{"KOLCH_SHINDYAL_C4"}, &Settings::KOLCH_SHINDYAL_C4, D::anyNumber},
        {{"KOLCH_SHINDYAL_C5"}, &Settings::KOLCH_SHINDYAL_C5, D::anyNumber},
        {{"KOLCH_SHINDYAL_X0"}, &Settings::KOLCH_SHINDYAL_X0, D::anyNumber},
        {{"KOLCH_SHINDYAL_SIGMA_X"}, &Settings::KOLCH_SHINDYAL_SIGMA_X, D::anyNumber},
    };
    // This catch reports a skipped line for conversion errors from this line's value, including
    // the population number read by parsePopulationLine and the sizes read by parseDimension. The
    // block parsers catch their own errors line by line.
    try {
        for (const auto& entry : floatKeys) {
            if (!isOneOf(key, entry.names)) continue;
            *entry.target = D::readFloat(key, value, entry.domain);
            return;
        }
        for (const auto& entry : doubleKeys) {
            if (!isOneOf(key, entry.names)) continue;
            *entry.target = D::readDouble(key, value, entry.domain);
            return;
        }
        if (isOneOf(key, {"VOLUME", "ENV_VOLUME", "ENVIRONMENT_VOLUME"})) {
            // The comparison is negated so that NaN is refused as well as zero and negative
            // volumes.
            float volume = toFloat(value);
            if (!(volume > 0.0f)) {
                reportBadLine(index, ScriptMessages::badVolume);
                return;
            }
            p.volume = volume;
            // The volume is one of the five parts of the declaration and may be the one that
            // completes it.
            completeMaskWithVolume();
        } else if (isOneOf(key, {"DIMENSION", "DIM"})) {
            parseDimension(value, index);
        } else if (key == "ANTIVISCOSITY") {
            // ANTIVISCOSITY must be at least 1; the type's maximum is the only upper bound.
            p.antiviscosity = D::readCount(key, value, 1, std::numeric_limits<uint64_t>::max());
        } else if (key == "SUBSTRATES") {
            // The flag is set before the block is read, so a later SUBSTRATES_NS or SUBSTRATES_SS
            // list warns, and VOLUME builds the prototype with the block's names. Reading starts
            // on the line after the keyword. It leaves index on the block's end line, or past the
            // last line when the block never ends.
            p.substratesBlock = true;
            ++index;
            parseSubstratesBlock(index);
        } else if (isOneOf(key, {"NONSPECIFIC", "NONSPEC", "NONSPECIFIC SUBSTRATES"})) {
            // Counts are capped at MAX_SUBSTRATES. The lists are reset to that many zeros, so
            // values from an earlier SUBSTRATES_NS or INFLOW_NS line are dropped. Specific
            // substrates have no inflow list.
            const uint64_t count = readCount(line);
            p.nsCount = count;
            p.nsInflow.assign(count, 0.0f);
            p.nsInitial.assign(count, 0.0f);
            p.declaredMask |= MASK_NS;
        } else if (isOneOf(key, {"SPECIFIC", "SPEC", "SPECIFIC SUBSTRATES"})) {
            const uint64_t count = readCount(line);
            p.ssCount = count;
            p.ssInitial.assign(count, 0.0f);
            p.declaredMask |= MASK_SS;
        } else if (key == "FLOW") {
            if (!line.hasValue()) {
                reportBadLine(index, ScriptMessages::flowWithoutValue);
                return;
            }
            // parseFlow reports its own conversion errors, so nothing from it reaches the catch
            // below.
            parseFlow(p, line.rawValue());
        } else if (isOneOf(key, {"COMSUBCONCENTRATION", "COMMON SUBSTRATE CONCENTRATION", "COMSUB", "INFLOW_NS"})) {
            parseInflowList(line, index);
        } else if (key == "SUBSTRATES_NS") {
            parseInitialList(line, index, true);
        } else if (key == "SUBSTRATES_SS") {
            parseInitialList(line, index, false);
        } else if (isOneOf(key, {"POPULATION", "POP", "P"})) {
            parsePopulationLine(line, index, false);
        } else if (isOneOf(key, {"PHAGE_POPULATION", "PHAGE", "PH"})) {
            parsePopulationLine(line, index, true);
        } else if (key == "PENALTY_MAX_GENES") {
            Settings::PENALTY_MAX_GENES = toInt32(value);
        } else if (isOneOf(key, {"SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", "SIS_ACT"})) {
            Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = D::readInt32(key, value, D::nonNegative);
        } else if (isOneOf(key, {"SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM", "SIS_INH"})) {
            Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = D::readInt32(key, value, D::nonNegative);
        } else {
            // The message suggests the nearest known declaration key.
            ScriptMessages::error(
                ScriptMessages::unknownKey(key, ScriptKeys::closest(key, ScriptKeys::declarationKeys())) +
                ScriptMessages::lineSkipped);
        }
    } catch (const ConversionError& error) {
        reportBadLine(index, error.what());
    }
}

uint64_t DeclarationParser::readCount(const ScriptLine& line) const {
    return ValueDomain::readCount(line.key, line.value(), 0, MAX_SUBSTRATES);
}

// Reads, for example, "2D: 10x20". The text before "D" is the dimension (2), one ":" is removed
// from the rest, and " 10x20" is split at "x" into sizes 10 and 20. "D" and "x" are
// case-sensitive. Axes the shape does not name keep the processor's current sizes, and nothing is
// stored unless every check passes.
void DeclarationParser::parseDimension(const std::string& value, size_t index) {
    Processor3D& p = processor_;
    std::string shape = value;
    int32_t dimension = p.dimension;
    if (shape.find('D') != std::string::npos) {
        auto parts = splitFields(shape, 'D');
        dimension = toInt32(trimmed(parts[0]));
        // The loading message is printed before the shape is checked, so it also appears for a
        // refused line.
        std::cout << trimmed(parts[0]) << "D version is loading..." << std::endl;
        shape = parts.size() > 1 ? parts[1] : std::string();
        size_t colon = shape.find(':');
        if (colon != std::string::npos) shape.erase(colon, 1);
    }
    std::array<int32_t, 3> sizes{p.nx, p.ny, p.nz};
    if (shape.find('x') != std::string::npos) {
        auto parts = splitFields(shape, 'x');
        if (parts.size() > 3) {
            ScriptMessages::error(std::string(ScriptMessages::badDimension) + ScriptMessages::lineSkipped);
            return;
        }
        for (size_t axis = 0; axis < parts.size(); ++axis) sizes[axis] = toInt32(trimmed(parts[axis]));
    } else if (dimension == 1) {
        sizes[0] = toInt32(trimmed(shape));
    } else {
        ScriptMessages::error(std::string(ScriptMessages::badDimension) + ScriptMessages::lineSkipped);
        return;
    }
    // Each size is checked before it is multiplied, and the product after. The running product
    // therefore never exceeds MAX_SITES times one int32 size and fits in int64. Sizes kept from
    // before are checked too; for 10x20 with nz 1 the product is 200.
    int64_t sites = 1;
    for (int32_t size : sizes) {
        if (size < 1) {
            reportBadLine(index, ScriptMessages::latticeSizeBelowOne);
            return;
        }
        sites *= size;
        if (sites > MAX_SITES) {
            reportBadLine(index, ScriptMessages::latticeTooLarge(MAX_SITES));
            return;
        }
    }
    p.dimension = dimension;
    p.nx = sizes[0];
    p.ny = sizes[1];
    p.nz = sizes[2];
}

void DeclarationParser::parseInflowList(const ScriptLine& line, size_t index) {
    Processor3D& p = processor_;
    // Inflow values need the nonspecific count first, because it sets the list's length. A shorter
    // list changes only the leading entries: for a count of 3, "5" gives {5, earlier, earlier}.
    // INFLOW_NS sets no mask bit.
    if (!(p.declaredMask & MASK_NS)) {
        reportBadLine(index, ScriptMessages::countNeededFirst(line.key, "NONSPECIFIC"));
        return;
    }
    std::vector<float> values = countedList(line.key, line.value(), p.nsInflow.size(), "nonspecific");
    std::copy(values.begin(), values.end(), p.nsInflow.begin());
}

void DeclarationParser::parseInitialList(const ScriptLine& line, size_t index, bool nonspecific) {
    Processor3D& p = processor_;
    if (!(p.declaredMask & (nonspecific ? MASK_NS : MASK_SS))) {
        reportBadLine(index, ScriptMessages::countNeededFirst(line.key, nonspecific ? "NONSPECIFIC" : "SPECIFIC"));
        return;
    }
    std::vector<float>& list = nonspecific ? p.nsInitial : p.ssInitial;
    std::vector<float> values =
        countedList(line.key, line.value(), list.size(), nonspecific ? "nonspecific" : "specific");
    // After the warning the list is still applied, overwriting the block's values at the same
    // positions.
    if (p.substratesBlock) {
        ScriptMessages::warning(nonspecific ? ScriptMessages::blockAndNsList : ScriptMessages::blockAndSsList);
    }
    std::copy(values.begin(), values.end(), list.begin());
    p.declaredMask |= nonspecific ? MASK_NS_VALUES : MASK_SS_VALUES;
    // Whichever of the five parts arrives last builds the prototype; once the mask is complete,
    // every later list line rebuilds it. Missing distributions are first filled with
    // "HOMOGENEOUS".
    if (p.declaredMask == MASK_ALL) {
        fillHomogeneous(p.nsDistributions, p.nsCount);
        fillHomogeneous(p.ssDistributions, p.ssCount);
        buildPrototype();
    }
}

void DeclarationParser::completeMaskWithVolume() {
    Processor3D& p = processor_;
    p.declaredMask |= MASK_VOLUME;
    if (p.declaredMask != MASK_ALL) return;
    // With a SUBSTRATES block the counts and lists come from the block, and the prototype takes
    // the names collected there; otherwise it is built without names.
    if (!p.substratesBlock) {
        fillHomogeneous(p.nsDistributions, p.nsCount);
        fillHomogeneous(p.ssDistributions, p.ssCount);
        buildPrototype();
        return;
    }
    // The names of the block stay the substrates' names.
    buildPrototypeWithNames(p.nsBlockNames, p.ssBlockNames);
}

void DeclarationParser::buildPrototype() {
    Processor3D& p = processor_;
    // Assigning the new set replaces any prototype built by an earlier line.
    p.substratesPrototype = std::make_unique<SubstratesSet>(static_cast<uint32_t>(p.nsCount), p.nsInitial,
                                                            static_cast<uint32_t>(p.ssCount), p.ssInitial, p.volume);
}

void DeclarationParser::buildPrototypeWithNames(const std::vector<std::string>& nsNames,
                                                const std::vector<std::string>& ssNames) {
    Processor3D& p = processor_;
    std::vector<std::string> ns = nsNames;
    std::vector<std::string> ss = ssNames;
    // Names left empty in the block get a default from their 1-based position, so the second
    // unnamed nonspecific substrate is "N2". Working on copies leaves the stored block names as
    // written.
    for (size_t s = 0; s < ns.size(); ++s)
        if (ns[s].empty()) ns[s] = std::string("N").append(std::to_string(s + 1));
    for (size_t s = 0; s < ss.size(); ++s)
        if (ss[s].empty()) ss[s] = std::string("S").append(std::to_string(s + 1));
    p.substratesPrototype =
        std::make_unique<SubstratesSet>(static_cast<uint32_t>(p.nsCount), p.nsInitial,
                                        static_cast<uint32_t>(p.ssCount), p.ssInitial, p.volume, ns, ss);
}

// A plain number sets only the x component, "(1,2)" sets x and y, and "(1,2,3)" sets all three.
// Components the text does not name keep their values.
void DeclarationParser::parseFlow(Processor3D& processor, const std::string& text) {
    try {
        if (text.find('(') == std::string::npos) {
            processor.flow[0] = toFloat(trimmed(text));
            return;
        }
        std::string vector = withoutParentheses(text + " ");
        auto fields = splitFields(vector, ',');
        if (fields.size() != 2 && fields.size() != 3) {
            ScriptMessages::error(ScriptMessages::badFlow);
            return;
        }
        // The components are parsed into a copy and stored only after all of them have converted,
        // so a bad component leaves the flow unchanged.
        std::array<float, 3> flow = processor.flow;
        for (size_t axis = 0; axis < fields.size(); ++axis) flow[axis] = toFloat(trimmed(fields[axis]));
        processor.flow = flow;
    } catch (const ConversionError& error) {
        ScriptMessages::error(std::string(ScriptMessages::badFlow) + " (" + error.what() + ")");
    }
}

// Any line containing "(" counts as a user-defined distribution entry, whatever its key, except a
// DISTRIBUTION line. The first entry of a position creates "user_defined:" plus the entry, and
// later ones are appended after ";": "distribution(1,2)" then "(3,4)" give
// "user_defined:(1,2);(3,4)". An entry already at the position, even a plain distribution name,
// gets the text appended.
bool DeclarationParser::addUserDefinedEntry(const std::string& line, std::vector<std::string>& distributions,
                                            size_t position) {
    std::string entry = trimmed(line);
    if (entry.find('(') == std::string::npos) return false;
    // A DISTRIBUTION line written with parentheses is a distribution name only.
    if (cutLine(line).key == "DISTRIBUTION") return false;
    entry = stripDistributionWord(entry);
    if (position < distributions.size())
        distributions[position] += ";" + entry;
    else
        distributions.push_back("user_defined:" + entry);
    return true;
}

void DeclarationParser::parseSubstratesBlock(size_t& index) {
    Processor3D& p = processor_;
    std::vector<std::string> nsNames;
    std::vector<std::string> ssNames;
    // The opening line is kept so that an unclosed block is reported against the SUBSTRATES line
    // itself.
    const size_t opening = index - 1;
    // A block that never ends takes the rest of the script: its lines are
    // not reported one by one.
    if (!blockEnds(p.scriptLines, index, {"end substrates"}, false)) index = p.scriptLines.size();
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        // Lines starting with "/" are skipped before any check, including the check for the end
        // mark.
        if (text[0] == '/') continue;
        ScriptMessages::AtLine at(p.lineNumber(index), text);
        if (startsWithIgnoreCase(text, "end substrates")) {
            // A closed block declares both counts and both lists at once, with the counts taken
            // from the lists' lengths. The prototype is built here only if VOLUME came earlier;
            // otherwise completeMaskWithVolume builds it later with the stored names.
            p.declaredMask |= MASK_NS | MASK_SS | MASK_NS_VALUES | MASK_SS_VALUES;
            p.nsCount = p.nsInitial.size();
            p.ssCount = p.ssInitial.size();
            p.nsBlockNames = nsNames;
            p.ssBlockNames = ssNames;
            if (p.declaredMask == MASK_ALL) buildPrototypeWithNames(nsNames, ssNames);
            return;
        }
        ScriptLine line = cutLine(text);
        // Sub-blocks are keyed "NSUB" and "SSUB". index is left on the sub-block's end line, and
        // the loop's increment steps past it.
        if (line.key == "NSUB" || line.key == "SSUB") {
            bool nonspecific = line.key == "NSUB";
            ++index;
            parseSubBlock(index, nonspecific, nonspecific ? nsNames : ssNames);
            // A sub-block that ran to the end of the script has already reported itself, so the
            // outer block stops without declaring anything.
            if (index >= p.scriptLines.size()) return;
        } else if (!line.key.empty() && !line.isComment()) {
            ScriptMessages::error(ScriptMessages::unknownKey(line.key, ScriptKeys::closest(line.key, {"NSUB", "SSUB"})) +
                                  " in a SUBSTRATES block" + ScriptMessages::lineSkipped);
        }
    }
    ScriptMessages::AtLine at(p.lineNumber(opening), p.scriptLines[opening]);
    ScriptMessages::error(ScriptMessages::blockNeverClosed("SUBSTRATES", "end substrates",
                                                           "its substrates are not declared"));
}

void DeclarationParser::parseSubBlock(size_t& index, bool nonspecific, std::vector<std::string>& names) {
    Processor3D& p = processor_;
    std::vector<float>& initial = nonspecific ? p.nsInitial : p.ssInitial;
    std::vector<std::string>& distributions = nonspecific ? p.nsDistributions : p.ssDistributions;
    // The slot for this substrate is the current list length. A zero initial value, and for NSUB a
    // zero inflow, is appended at once so that CONCENTRATION and INFLOW_NS lines write into it.
    const size_t position = initial.size();
    const size_t opening = index - 1;
    const char kind = nonspecific ? 'N' : 'S';
    // Any record of a distribution line left at this position from earlier is dropped, so only
    // lines of this sub-block are recorded.
    p.distributionLines.erase(std::make_pair(kind, position));
    initial.push_back(0.0f);
    if (nonspecific) p.nsInflow.push_back(0.0f);
    bool distributionGiven = false;
    // substrateNameGiven lives on the processor and is reset at the start and end of each
    // sub-block, so the repeated-name warning concerns only this one.
    p.substrateNameGiven = false;
    std::string name;
    const char* endMark = nonspecific ? "END NSUB" : "END SSUB";
    if (!blockEnds(p.scriptLines, index, {endMark}, false)) index = p.scriptLines.size();
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        ScriptMessages::AtLine at(p.lineNumber(index), text);
        if (startsWithIgnoreCase(text, endMark)) {
            // Every closed sub-block adds one distribution and one name, the name possibly empty,
            // which keeps both lists aligned with the values.
            if (!distributionGiven) distributions.emplace_back("HOMOGENEOUS");
            names.push_back(name);
            p.substrateNameGiven = false;
            return;
        }
        const bool entry = addUserDefinedEntry(text, distributions, position);
        if (entry) {
            distributionGiven = true;
            // emplace keeps the first entry line, while DISTRIBUTION below assigns. The recorded
            // line is therefore the DISTRIBUTION line when there is one, and otherwise the first
            // user-defined entry.
            p.distributionLines.emplace(std::make_pair(kind, position), index);
        }
        ScriptLine line = cutLine(text);
        try {
            if (line.key == "SUB_NAME") {
                // A name that SafeFileName refuses is reported, and the previous name stays.
                if (std::string why; !SafeFileName::usable(line.value(), line.key, why)) {
                    reportBadLine(index, why);
                    continue;
                }
                if (p.substrateNameGiven)
                    ScriptMessages::warning(ScriptMessages::secondReplaces("SUB_NAME in one sub-block", name));
                name = line.value();
                p.substrateNameGiven = true;
            } else if (line.key == "DISTRIBUTION") {
                setDistribution(distributions, position, upperCased(line.value()));
                distributionGiven = true;
                p.distributionLines[std::make_pair(kind, position)] = index;
            } else if (line.key == "CONCENTRATION") {
                initial[position] = ValueDomain::readFloat(line.key, line.value(), ValueDomain::nonNegative);
            } else if (line.key == "INFLOW_NS") {
                // Only nonspecific substrates have an inflow list, so INFLOW_NS in an SSUB block
                // is refused.
                if (!nonspecific) {
                    reportBadLine(index, ScriptMessages::inflowOutsideNsub);
                    continue;
                }
                p.nsInflow[position] = ValueDomain::readFloat(line.key, line.value(), ValueDomain::nonNegative);
            } else if (!entry && !line.key.empty() && !line.isComment()) {
                reportBadLine(index, ScriptMessages::unknownKey(
                                         line.key, ScriptKeys::closest(line.key, ScriptKeys::substrateKeys())));
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    ScriptMessages::AtLine at(p.lineNumber(opening), p.scriptLines[opening]);
    ScriptMessages::error(ScriptMessages::blockNeverClosed(nonspecific ? "NSUB" : "SSUB", endMark,
                                                           "its substrate is not declared"));
}

void DeclarationParser::skipBlock(size_t& index, bool phage) const {
    const Processor3D& p = processor_;
    // The search starts after the population line. Stopping at an end mark leaves index on it, so
    // the caller moves past it. Stopping at "end declare" or at the next population line leaves
    // index just before, so that line is read next. Only phage blocks also end at "end phage".
    // With no stop, index is left on the last line.
    for (size_t end = index + 1; end < p.scriptLines.size(); ++end) {
        const std::string& text = p.scriptLines[end];
        if (startsWithIgnoreCase(text, "end pop") || (phage && startsWithIgnoreCase(text, "end phage"))) {
            index = end;
            return;
        }
        const ScriptLine line = cutLine(text);
        if (equalsIgnoreCase(text, "end declare") ||
            (line.hasValue() && isOneOf(line.key, {"POPULATION", "POP", "P", "PHAGE_POPULATION", "PHAGE", "PH"}))) {
            index = end - 1;
            return;
        }
    }
    index = p.scriptLines.size() - 1;
}

void DeclarationParser::parsePopulationLine(const ScriptLine& line, size_t& index, bool phage) {
    Processor3D& p = processor_;
    // Ordinary populations need the full substrate declaration, because their genes name prototype
    // substrates; phages do not.
    if (!phage && p.declaredMask != MASK_ALL) {
        // The block of the refused population is skipped with it.
        ScriptMessages::error(ScriptMessages::populationBeforeSubstrates);
        skipBlock(index, phage);
        return;
    }
    int32_t number = toInt32(line.value());
    // Populations and phages share one numbering, so with two templates created the next line must
    // give 3. A wrong number skips the whole block.
    if (number != static_cast<int32_t>(p.populationTemplates->size()) + 1) {
        const size_t lineNumber = p.lineNumber(index);
        ScriptMessages::error(
            ScriptMessages::wrongPopulationNumber(phage, lineNumber, p.populationTemplates->size() + 1));
        skipBlock(index, phage);
        return;
    }
    // Block parsing starts on the line after the population line.
    ++index;
    if (phage)
        parsePhageBlock(index);
    else
        parsePopulationBlock(index);
}

bool DeclarationParser::parseGeneLine(const std::string& text, size_t index, uint32_t type, bool sort,
                                      GeneticSpectrumVector& gene) {
    Processor3D& p = processor_;
    auto fields = splitFields(text, ';');
    // The gene number is read after the first "=" in the text before the first ";".
    size_t equals = fields[0].find('=');
    int32_t number = toInt32(trimmed(equals == std::string::npos ? std::string() : fields[0].substr(equals + 1)));
    std::vector<float> values;
    std::vector<float> concentrations;
    for (size_t f = 1; f < fields.size(); ++f) {
        std::string field = trimmed(fields[f]);
        std::vector<float>* target = nullptr;
        // Fields are matched case-insensitively by prefix, and repeated allele_values fields
        // append to the same list. An unknown field stops reading with a message, and the gene is
        // still checked with the values read so far.
        if (startsWithIgnoreCase(field, "allele_values"))
            target = &values;
        else if (startsWithIgnoreCase(field, "allele_concentrations"))
            target = &concentrations;
        if (!target) {
            ScriptMessages::error(ScriptMessages::badAlleleItem);
            break;
        }
        size_t eq = field.find('=');
        for (float v : toFloatList(eq == std::string::npos ? std::string() : field.substr(eq + 1)))
            target->push_back(v);
    }
    // Substrate genes name substrates of the prototype the population is made with.
    int32_t limit = MAX_GENE_NUMBER;
    const uint64_t nsNamed = p.substratesPrototype ? p.substratesPrototype->nsCount() : 0;
    const uint64_t ssNamed = p.substratesPrototype ? p.substratesPrototype->ssCount() : 0;
    // GENE_N numbers run up to the nonspecific count, and GENE_S and GENE_P numbers up to the
    // specific count, both capped at 32; other types allow 1 to 32. With 3 specific substrates,
    // GENE_S=4 is refused. Without a prototype the substrate limits are 0, so the name lookups
    // below only run for numbers within the prototype's lists.
    if (type == GENE_N) limit = static_cast<int32_t>(std::min<uint64_t>(nsNamed, MAX_GENE_NUMBER));
    if (type == GENE_S || type == GENE_P) limit = static_cast<int32_t>(std::min<uint64_t>(ssNamed, MAX_GENE_NUMBER));
    if (number < 1 || number > limit) {
        reportBadLine(index, ScriptMessages::geneNumberOutside(number, limit));
        return false;
    }
    // The two allele lists must be non-empty and of equal length, for example values 0.1,0.5 with
    // concentrations 1,3.
    if (values.empty() || values.size() != concentrations.size()) {
        reportBadLine(index, ScriptMessages::alleleListsDiffer(concentrations.size(), values.size()));
        return false;
    }
    double total = 0.0;
    for (float concentration : concentrations) {
        if (concentration < 0.0f) {
            reportBadLine(index, ScriptMessages::negativeAlleleConcentration);
            return false;
        }
        total += concentration;
    }
    // The test is negated so that a NaN total is refused along with zero. A NaN concentration
    // passes the negative test above but makes the total NaN.
    if (!(total > 0.0)) {
        reportBadLine(index, ScriptMessages::zeroAlleleConcentrations);
        return false;
    }
    // Population genes are sorted by allele value; phage virulence genes keep their written order.
    if (sort) sortAlleles(values, concentrations);
    std::string name;
    switch (type) {
        case GENE_N: name = p.substratesPrototype->nsNames()[number - 1]; break;
        case GENE_S:
        case GENE_P: name = p.substratesPrototype->ssNames()[number - 1]; break;
        case GENE_I: name = "IM" + std::to_string(number); break;
        case GENE_CH: name = "CH" + std::to_string(number); break;
        default: name = "Virus " + std::to_string(number); break;
    }
    // The gene index is stored 0-based, so GENE_S=2 becomes index 1.
    gene = GeneticSpectrumVector(static_cast<uint32_t>(number - 1), std::move(values), std::move(concentrations), type,
                                 name);
    return true;
}

void DeclarationParser::parsePopulationBlock(size_t& index) {
    Processor3D& p = processor_;
    // The new population's position is the template count. distributionsBefore and namesBefore let
    // a failed block shrink populationDistributions and populationNames back.
    const size_t position = p.populationTemplates->size();
    const size_t start = index - 1;
    // These are the values used when the block leaves an item out.
    double size = 15.0;
    float kDeath = 0.0f;
    float kFlow = 1.0f;
    double motility = 0.0;
    std::string increaser = "SYMBIOTIC";
    std::string synthesizer = "SIMPLE";
    float cprod = 10000000.0f;
    float cconsNsp = 50000000.0f;
    float cconsSp = 500000.0f;
    std::array<GeneList, 5> genes;
    bool distributionGiven = false;
    const size_t distributionsBefore = p.populationDistributions.size();
    const size_t namesBefore = p.populationNames.size();
    p.distributionLines.erase(std::make_pair('P', position));
    using D = ValueDomain;
    // Without an end mark or a following population line anywhere below, the block takes the rest
    // of the script, and only the never-closed error is given.
    if (!blockEnds(p.scriptLines, index, {"end pop"}, true)) index = p.scriptLines.size();
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        ScriptMessages::AtLine at(p.lineNumber(index), text);
        ScriptLine line = cutLine(text);
        const std::string& key = line.key;
        const bool nextBlock = line.hasValue() && isOneOf(key, {"POPULATION", "POP", "P", "PHAGE_POPULATION", "PHAGE", "PH"});
        if (startsWithIgnoreCase(text, "end pop") || nextBlock) {
            if (nextBlock) {
                // A missing "end pop": this block ends here and the next
                // line starts the new one.
                ScriptMessages::error(ScriptMessages::blockNotClosedBefore("POPULATION", p.lineNumber(start)));
                --index;
            }
            // The distribution and name are padded before creation so that the lists at position
            // match the template; POP_NAME has already pushed a name when one was given.
            if (!distributionGiven) p.populationDistributions.emplace_back("HOMOGENEOUS");
            if (!p.populationNameGiven) p.populationNames.push_back("P" + std::to_string(position + 1));
            p.populationNameGiven = false;
            PopulationGenome genome(genes[0], genes[1], genes[2], genes[3], genes[4], increaser, synthesizer);
            p.populationTemplates->addNewPopulation(increaser, p.nsCount, p.ssCount, genome, size, motility, kDeath,
                                                    kFlow, cprod, cconsNsp, cconsSp, p.populationNames.back());
            // addNewPopulation leaves the count unchanged when it refuses the population. The
            // pushed distribution and name are then removed so that later positions stay aligned.
            if (p.populationTemplates->size() == position) {
                RunStatus::noteScriptProblem();
                std::cerr << "Population " << position + 1 << " declared at line " << p.lineNumber(start)
                          << " was not created (a population of the same code exists)" << std::endl;
                p.populationDistributions.resize(distributionsBefore);
                p.populationNames.resize(namesBefore);
            }
            return;
        }
        const bool entry = addUserDefinedEntry(text, p.populationDistributions, position);
        if (entry) {
            distributionGiven = true;
            p.distributionLines.emplace(std::make_pair('P', position), index);
        }
        const std::string value = line.value();
        try {
            if (key == "SIZE") {
                size = D::readDouble(key, value, D::nonNegative);
            } else if (key == "DISTRIBUTION") {
                setDistribution(p.populationDistributions, position, upperCased(value));
                distributionGiven = true;
                p.distributionLines[std::make_pair('P', position)] = index;
            } else if (key == "POP_NAME") {
                if (std::string why; !SafeFileName::usable(line.value(), key, why)) {
                    reportBadLine(index, why);
                    continue;
                }
                // A second POP_NAME replaces the name pushed by the first instead of adding
                // another.
                if (p.populationNameGiven) {
                    ScriptMessages::warning(ScriptMessages::secondReplaces("POP_NAME in one block", p.populationNames.back()));
                    p.populationNames.back() = value;
                } else {
                    p.populationNames.push_back(value);
                }
                p.populationNameGiven = true;
            } else if (key == "K_DEATH") {
                // The rate is multiplied by the site count of the lattice known when this line is
                // read, so 0.001 on 10x10x1 gives 0.1. The sizes' product stays within MAX_SITES,
                // so it fits in an int32.
                kDeath = D::readFloat(key, value, D::nonNegative) * static_cast<float>(p.nx * p.ny * p.nz);
            } else if (key == "K_FLOW") {
                float read = toFloat(value);
                // K_FLOW and MOTILITY values outside the share domain are refused and keep the
                // earlier values.
                if (!D::share.contains(read)) {
                    reportBadLine(index, ScriptMessages::kFlowOutside);
                    continue;
                }
                kFlow = read;
            } else if (key == "MOTILITY") {
                float read = toFloat(value);
                if (!D::share.contains(read)) {
                    reportBadLine(index, ScriptMessages::motilityOutside);
                    continue;
                }
                motility = read;
            } else if (key == "INCREASER") {
                increaser = upperCased(value);
            } else if (key == "SYNTHESIZER") {
                synthesizer = upperCased(value);
            } else if (key == "CPROD") {
                cprod = D::readFloat(key, value, D::nonNegative);
            } else if (key == "CCONS_NSP") {
                cconsNsp = D::readFloat(key, value, D::nonNegative);
            } else if (key == "CCONS_SP") {
                cconsSp = D::readFloat(key, value, D::nonNegative);
            } else {
                static const std::pair<const char*, uint32_t> geneKeys[] = {
                    {"GENE_N", GENE_N}, {"GENE_S", GENE_S}, {"GENE_P", GENE_P}, {"GENE_I", GENE_I}, {"GENE_CH", GENE_CH}};
                bool geneLine = false;
                for (const auto& [geneKey, type] : geneKeys) {
                    if (key != geneKey) continue;
                    geneLine = true;
                    GeneticSpectrumVector gene;
                    // A refused gene line has already been reported; continue only moves on to the
                    // remaining keys, which cannot match.
                    if (!parseGeneLine(text, index, type, true, gene)) continue;
                    GeneList& list = genes[PopulationGenome::listOf(type)];
                    // A gene number may appear once per list, so a second GENE_N=1 in the same
                    // block is refused.
                    const bool repeated = std::any_of(list.begin(), list.end(), [&](const GeneticSpectrumVector& other) {
                        return other.num() == gene.num();
                    });
                    if (repeated) {
                        reportBadLine(index, ScriptMessages::repeatedGene(geneKey, static_cast<int32_t>(gene.num()) + 1));
                        continue;
                    }
                    list.push_back(std::move(gene));
                }
                // The unknown-key report is skipped when a gene key matched, even if its gene was
                // refused, and for entry lines.
                if (!geneLine && !entry && !key.empty() && !line.isComment())
                    reportBadLine(index, ScriptMessages::unknownKey(key, ScriptKeys::closest(key, ScriptKeys::populationKeys())));
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    {
        // An unclosed block creates nothing and is reported at its population line.
        ScriptMessages::AtLine at(p.lineNumber(start), p.scriptLines[start]);
        ScriptMessages::error(
            ScriptMessages::blockNeverClosed("POPULATION", "end pop", "the population is not created"));
    }
    // Only lists that grew during the block are shrunk, which undoes its names and distributions.
    p.populationDistributions.resize(std::min(p.populationDistributions.size(), distributionsBefore));
    p.populationNames.resize(std::min(p.populationNames.size(), namesBefore));
    p.populationNameGiven = false;
}

void DeclarationParser::parsePhageBlock(size_t& index) {
    Processor3D& p = processor_;
    // Unlike populations, a phage keeps its name, distribution and entries locally. It adds them
    // to the shared lists only after it is created, so a refused phage leaves nothing to undo.
    const size_t position = p.populationTemplates->size();
    const size_t start = index - 1;
    double size = 15.0;
    std::string distribution;
    std::string name;
    GeneList virulence;
    bool nameGiven = false;
    std::vector<std::string> entries;
    std::optional<size_t> distributionLine;
    // A phage block ends at "end pop" as well as at "end phage".
    if (!blockEnds(p.scriptLines, index, {"end pop", "end phage"}, true)) index = p.scriptLines.size();
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        ScriptMessages::AtLine at(p.lineNumber(index), text);
        ScriptLine line = cutLine(text);
        const bool nextBlock = line.hasValue() && isOneOf(line.key, {"POPULATION", "POP", "P", "PHAGE_POPULATION", "PHAGE", "PH"});
        if (startsWithIgnoreCase(text, "end pop") || startsWithIgnoreCase(text, "end phage") || nextBlock) {
            if (nextBlock) {
                ScriptMessages::error(ScriptMessages::blockNotClosedBefore("PHAGE_POPULATION", p.lineNumber(start)));
                --index;
            }
            if (!nameGiven) name = "P" + std::to_string(position + 1) + "(PHAGE)";
            // User-defined entries win over a DISTRIBUTION name; with neither, the phage is
            // HOMOGENEOUS.
            if (entries.empty()) entries.push_back(distribution.empty() ? "HOMOGENEOUS" : distribution);
            // The size is compared with minPopulationSize as set when the block ends, so
            // MIN_P_SIZE applies only if it is declared before the block.
            if (size < Settings::minPopulationSize) {
                RunStatus::noteScriptProblem();
                std::cerr << "Phage population " << position + 1 << " declared at line " << p.lineNumber(start)
                          << " was not created: its size " << size << " is below the minimum "
                          << Settings::minPopulationSize << std::endl;
                return;
            }
            p.populationTemplates->addPhagePopulation(virulence, size);
            if (p.populationTemplates->size() == position) {
                RunStatus::noteScriptProblem();
                std::cerr << "Phage population " << position + 1 << " declared at line " << p.lineNumber(start)
                          << " was not created (a phage of the same code exists)" << std::endl;
                return;
            }
            p.populationDistributions.push_back(entries.front());
            p.populationNames.push_back(name);
            // The distribution line is recorded only for a created phage.
            if (distributionLine) p.distributionLines[std::make_pair('P', position)] = *distributionLine;
            return;
        }
        // entries[0] collects the user-defined entries of this phage.
        const bool entry = addUserDefinedEntry(text, entries, 0);
        // Only the first entry line is recorded, and only when no DISTRIBUTION line came before; a
        // DISTRIBUTION line always takes the record.
        if (entry && !distributionLine) distributionLine = index;
        try {
            if (line.key == "SIZE") {
                size = ValueDomain::readDouble(line.key, line.value(), ValueDomain::nonNegative);
            } else if (line.key == "DISTRIBUTION") {
                distribution = upperCased(line.value());
                distributionLine = index;
            } else if (line.key == "POP_NAME") {
                if (std::string why; !SafeFileName::usable(line.value(), line.key, why)) {
                    reportBadLine(index, why);
                    continue;
                }
                // A repeated POP_NAME replaces the name without a warning.
                name = line.value();
                nameGiven = true;
            } else if (line.key == "GENE_V") {
                GeneticSpectrumVector gene;
                // GENE_V numbers run from 1 to 32, and the gene is named "Virus" plus its number.
                if (!parseGeneLine(text, index, GENE_V, false, gene)) continue;
                const bool repeated = std::any_of(virulence.begin(), virulence.end(), [&](const GeneticSpectrumVector& other) {
                    return other.num() == gene.num();
                });
                if (repeated) {
                    reportBadLine(index, ScriptMessages::repeatedGene("GENE_V", static_cast<int32_t>(gene.num()) + 1));
                    continue;
                }
                virulence.push_back(std::move(gene));
            } else if (!entry && !line.key.empty() && !line.isComment()) {
                reportBadLine(index, ScriptMessages::unknownKey(line.key, ScriptKeys::closest(line.key, ScriptKeys::phageKeys())));
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    // An unclosed phage block adds nothing and is reported at its opening line.
    ScriptMessages::AtLine at(p.lineNumber(start), p.scriptLines[start]);
    ScriptMessages::error(ScriptMessages::blockNeverClosed("PHAGE_POPULATION", "end phage", "the phage is not created"));
}
