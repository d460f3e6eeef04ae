#include "run/DeclarationParser.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "run/Processor3D.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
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

bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return key == name; });
}

// The letters of the word "distribution", stripped from the front of an entry.
std::string stripDistributionWord(const std::string& text) {
    size_t start = text.find_first_not_of("distribuon");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Fills a distribution list with "HOMOGENEOUS" up to count entries.
void fillHomogeneous(std::vector<std::string>& distributions, uint64_t count) {
    while (distributions.size() < count) distributions.emplace_back("HOMOGENEOUS");
}

// Reads a ","-separated list of at most count floats. Elements beyond the
// count are ignored with a warning; an empty value gives an empty list.
std::vector<float> countedList(const std::string& value, size_t count, size_t index, const char* kind) {
    std::vector<float> values;
    if (value.empty()) return values;
    auto elements = splitFields(value, ',');
    if (elements.size() > count) {
        std::cerr << "Warning at line " << index << ": " << elements.size() << " values given for " << count << " "
                  << kind << " substrates; the surplus is ignored" << std::endl;
        elements.resize(count);
    }
    for (const auto& element : elements) values.push_back(toFloat(trimmed(element)));
    return values;
}

// Gives the block at position its distribution name; a second one replaces
// the first, so that later blocks keep their own entries.
void setDistribution(std::vector<std::string>& distributions, size_t position, const std::string& name,
                     size_t index) {
    if (position < distributions.size()) {
        std::cerr << "Warning at line " << index << ": a second distribution for one block replaces \""
                  << distributions[position] << "\"" << std::endl;
        distributions[position] = name;
    } else {
        distributions.push_back(name);
    }
}

// Stable bubble sort of the allele lists by ascending value.
void sortAlleles(std::vector<float>& values, std::vector<float>& concentrations) {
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

void DeclarationParser::reportBadLine(size_t index, const std::string& why) const {
    std::cerr << "Script error at line " << index << " (" << processor_.scriptLines[index] << "): " << why
              << "; the line is skipped" << std::endl;
}

void DeclarationParser::parse(size_t& index) {
    const std::string& text = processor_.scriptLines[index];
    if (text.size() < 3) return;
    ScriptLine line = cutLine(text);
    if (line.key.empty() || line.isComment()) return;
    Processor3D& p = processor_;
    const std::string& key = line.key;
    try {
        if (isOneOf(key, {"VOLUME", "ENV_VOLUME", "ENVIRONMENT_VOLUME"})) {
            float volume = toFloat(line.value());
            if (!(volume > 0.0f) || volume > std::numeric_limits<float>::max()) {
                reportBadLine(index, "the volume must be a positive number");
                return;
            }
            p.volume = volume;
            completeMaskWithVolume();
        } else if (isOneOf(key, {"DIMENSION", "DIM"})) {
            parseDimension(line.value(), index);
        } else if (isOneOf(key, {"DIFFUSION_RATE", "DIFR"})) {
            p.diffusionRate = toDouble(line.value());
        } else if (key == "ANTIVISCOSITY") {
            uint64_t antiviscosity = toUInt64(line.value());
            if (antiviscosity == 0) {
                reportBadLine(index, "ANTIVISCOSITY must be at least 1");
                return;
            }
            p.antiviscosity = antiviscosity;
        } else if (key == "SUBSTRATES") {
            p.substratesBlock = true;
            ++index;
            parseSubstratesBlock(index);
        } else if (isOneOf(key, {"NONSPECIFIC", "NONSPEC", "NONSPECIFIC SUBSTRATES"})) {
            auto count = readCount(line, index);
            if (!count) return;
            p.nsCount = *count;
            p.nsInflow.assign(*count, 0.0f);
            p.nsInitial.assign(*count, 0.0f);
            p.declaredMask |= MASK_NS;
        } else if (isOneOf(key, {"SPECIFIC", "SPEC", "SPECIFIC SUBSTRATES"})) {
            auto count = readCount(line, index);
            if (!count) return;
            p.ssCount = *count;
            p.ssInitial.assign(*count, 0.0f);
            p.declaredMask |= MASK_SS;
        } else if (key == "FLOW") {
            if (!line.hasValue()) {
                reportBadLine(index, "FLOW needs a value after \"=\"");
                return;
            }
            parseFlow(p, line.rawValue());
        } else if (isOneOf(key, {"COMSUBCONCENTRATION", "COMMON SUBSTRATE CONCENTRATION", "COMSUB", "INFLOW_NS"})) {
            parseInflowList(line, index);
        } else if (key == "SUBSTRATES_NS") {
            parseInitialList(line, index, true);
        } else if (key == "SUBSTRATES_SS") {
            parseInitialList(line, index, false);
        } else if (key == "MUT_PROBABILITY") {
            p.mutProbability = toFloat(line.value());
        } else if (isOneOf(key, {"HOR_PROBABILITY", "HGT_PROBABILITY"})) {
            p.horProbability = toFloat(line.value());
        } else if (key == "GENE_LOSS_PROBABILITY") {
            p.geneLossProbability = toFloat(line.value());
        } else if (isOneOf(key, {"MIN_P_SIZE", "MIN_POP_SIZE", "MIN_POPULATION_SIZE"})) {
            Settings::minPopulationSize = toDouble(line.value());
        } else if (isOneOf(key, {"MUT_DENSITY", "MUTATION_DENSITY"})) {
            Settings::MUT_DENSITY = toDouble(line.value());
        } else if (isOneOf(key, {"POPULATION", "POP", "P"})) {
            parsePopulationLine(line, index, false);
        } else if (isOneOf(key, {"PHAGE_POPULATION", "PHAGE", "PH"})) {
            parsePopulationLine(line, index, true);
        } else if (key == "PENALTY_K") {
            Settings::PENALTY_K = toFloat(line.value());
        } else if (key == "PENALTY_N") {
            Settings::PENALTY_N = toFloat(line.value());
        } else if (key == "PENALTY_MAX_LEVEL") {
            Settings::PENALTY_MAX_LEVEL = toFloat(line.value());
        } else if (key == "PENALTY_MAX_GENES") {
            Settings::PENALTY_MAX_GENES = toInt32(line.value());
        } else if (isOneOf(key, {"HOR_NS_PROBABILITY", "HGT_NS_PROBABILITY", "HGT_NS_PROB"})) {
            p.horNsProbability = toFloat(line.value());
        } else if (isOneOf(key, {"HOR_SS_PROBABILITY", "HGT_SS_PROBABILITY", "HGT_SS_PROB"})) {
            p.horSsProbability = toFloat(line.value());
        } else if (isOneOf(key, {"HOR_SP_PROBABILITY", "HGT_SP_PROBABILITY", "HGT_SP_PROB"})) {
            p.horSpProbability = toFloat(line.value());
        } else if (isOneOf(key, {"GENE_LOSS_NS_PROBABILITY", "GL_NS_PROB"})) {
            p.geneLossNsProbability = toFloat(line.value());
        } else if (isOneOf(key, {"GENE_LOSS_SS_PROBABILITY", "GL_SS_PROB"})) {
            p.geneLossSsProbability = toFloat(line.value());
        } else if (isOneOf(key, {"GENE_LOSS_SP_PROBABILITY", "GL_SP_PROB"})) {
            p.geneLossSpProbability = toFloat(line.value());
        } else if (key == "BETA_MEAN_NS") {
            Settings::BETA_MEAN_NS = toFloat(line.value());
        } else if (key == "BETA_DISP_NS") {
            Settings::BETA_DISP_NS = toFloat(line.value());
        } else if (key == "BETA_MEAN_SS") {
            Settings::BETA_MEAN_SS = toFloat(line.value());
        } else if (key == "BETA_DISP_SS") {
            Settings::BETA_DISP_SS = toFloat(line.value());
        } else if (key == "BETA_MEAN_SP") {
            Settings::BETA_MEAN_SP = toFloat(line.value());
        } else if (key == "BETA_DISP_SP") {
            Settings::BETA_DISP_SP = toFloat(line.value());
        } else if (isOneOf(key, {"SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM", "SIS_ACT"})) {
            Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = toInt32(line.value());
        } else if (isOneOf(key, {"SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM", "SIS_INH"})) {
            Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = toInt32(line.value());
        } else if (key == "LIEBIG_K") {
            Settings::LIEBIG_K = toFloat(line.value());
        } else if (key == "LIEBIG_C") {
            Settings::LIEBIG_C = toFloat(line.value());
        } else if (key == "KOLCH_SHINDYAL_C1") {
            Settings::KOLCH_SHINDYAL_C1 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_C2") {
            Settings::KOLCH_SHINDYAL_C2 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_C3") {
            Settings::KOLCH_SHINDYAL_C3 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_C4") {
            Settings::KOLCH_SHINDYAL_C4 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_C5") {
            Settings::KOLCH_SHINDYAL_C5 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_X0") {
            Settings::KOLCH_SHINDYAL_X0 = toDouble(line.value());
        } else if (key == "KOLCH_SHINDYAL_SIGMA_X") {
            Settings::KOLCH_SHINDYAL_SIGMA_X = toDouble(line.value());
        }
    } catch (const ConversionError& error) {
        reportBadLine(index, error.what());
    }
}

std::optional<uint64_t> DeclarationParser::readCount(const ScriptLine& line, size_t index) const {
    uint64_t count = toUInt64(line.value());
    if (count > MAX_SUBSTRATES) {
        reportBadLine(index, "at most " + std::to_string(MAX_SUBSTRATES) + " substrates can be declared");
        return std::nullopt;
    }
    return count;
}

void DeclarationParser::parseDimension(const std::string& value, size_t index) {
    Processor3D& p = processor_;
    std::string shape = value;
    int32_t dimension = p.dimension;
    if (shape.find('D') != std::string::npos) {
        auto parts = splitFields(shape, 'D');
        dimension = toInt32(trimmed(parts[0]));
        std::cout << trimmed(parts[0]) << "D version is loading..." << std::endl;
        shape = parts.size() > 1 ? parts[1] : std::string();
        size_t colon = shape.find(':');
        if (colon != std::string::npos) shape.erase(colon, 1);
    }
    std::array<int32_t, 3> sizes{p.nx, p.ny, p.nz};
    if (shape.find('x') != std::string::npos) {
        auto parts = splitFields(shape, 'x');
        if (parts.size() > 3) {
            std::cerr << "Bad dimension instruction!" << std::endl;
            return;
        }
        for (size_t axis = 0; axis < parts.size(); ++axis) sizes[axis] = toInt32(trimmed(parts[axis]));
    } else if (dimension == 1) {
        sizes[0] = toInt32(trimmed(shape));
    } else {
        std::cerr << "Bad dimension instruction!" << std::endl;
        p.dimension = dimension;
        return;
    }
    int64_t sites = 1;
    for (int32_t size : sizes) {
        if (size < 1) {
            reportBadLine(index, "every lattice size must be at least 1");
            return;
        }
        sites *= size;
        if (sites > MAX_SITES) {
            reportBadLine(index, "a lattice of more than " + std::to_string(MAX_SITES) + " sites is refused");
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
    if (!(p.declaredMask & MASK_NS)) return;
    std::vector<float> values = countedList(line.value(), p.nsInflow.size(), index, "nonspecific");
    std::copy(values.begin(), values.end(), p.nsInflow.begin());
}

void DeclarationParser::parseInitialList(const ScriptLine& line, size_t index, bool nonspecific) {
    Processor3D& p = processor_;
    if (p.substratesBlock) {
        std::cerr << (nonspecific
                          ? "You can't use SUBSTRATES block and SUBSTRATES_NS instruction simultaneously!\n"
                          : "You can't use SUBSTRATES block and SUBSTRATES_SS instruction simultaneously!\n");
    }
    if (!(p.declaredMask & (nonspecific ? MASK_NS : MASK_SS))) return;
    std::vector<float>& list = nonspecific ? p.nsInitial : p.ssInitial;
    std::vector<float> values = countedList(line.value(), list.size(), index, nonspecific ? "nonspecific" : "specific");
    std::copy(values.begin(), values.end(), list.begin());
    p.declaredMask |= nonspecific ? MASK_NS_VALUES : MASK_SS_VALUES;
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
    if (!p.substratesBlock) {
        fillHomogeneous(p.nsDistributions, p.nsCount);
        fillHomogeneous(p.ssDistributions, p.ssCount);
    }
    buildPrototype();
}

void DeclarationParser::buildPrototype() {
    Processor3D& p = processor_;
    p.substratesPrototype = std::make_unique<SubstratesSet>(static_cast<uint32_t>(p.nsCount), p.nsInitial,
                                                            static_cast<uint32_t>(p.ssCount), p.ssInitial, p.volume);
}

void DeclarationParser::buildPrototypeWithNames(const std::vector<std::string>& nsNames,
                                                const std::vector<std::string>& ssNames) {
    Processor3D& p = processor_;
    std::vector<std::string> ns = nsNames;
    std::vector<std::string> ss = ssNames;
    for (size_t s = 0; s < ns.size(); ++s)
        if (ns[s].empty()) ns[s] = std::string("N").append(std::to_string(s + 1));
    for (size_t s = 0; s < ss.size(); ++s)
        if (ss[s].empty()) ss[s] = std::string("S").append(std::to_string(s + 1));
    p.substratesPrototype =
        std::make_unique<SubstratesSet>(static_cast<uint32_t>(p.nsCount), p.nsInitial,
                                        static_cast<uint32_t>(p.ssCount), p.ssInitial, p.volume, ns, ss);
}

void DeclarationParser::parseFlow(Processor3D& processor, const std::string& text) {
    try {
        if (text.find('(') == std::string::npos) {
            processor.flow[0] = toFloat(trimmed(text));
            return;
        }
        std::string vector = withoutParentheses(text + " ");
        auto fields = splitFields(vector, ',');
        if (fields.size() != 2 && fields.size() != 3) {
            std::cerr << "Bad flow instruction!" << std::endl;
            return;
        }
        std::array<float, 3> flow = processor.flow;
        for (size_t axis = 0; axis < fields.size(); ++axis) flow[axis] = toFloat(trimmed(fields[axis]));
        processor.flow = flow;
    } catch (const ConversionError& error) {
        std::cerr << "Bad flow instruction! (" << error.what() << ")" << std::endl;
    }
}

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
    size_t start = index;
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        if (startsWithIgnoreCase(text, "end substrates")) {
            p.declaredMask |= MASK_NS | MASK_SS | MASK_NS_VALUES | MASK_SS_VALUES;
            p.nsCount = p.nsInitial.size();
            p.ssCount = p.ssInitial.size();
            if (p.declaredMask == MASK_ALL) buildPrototypeWithNames(nsNames, ssNames);
            return;
        }
        std::string key = cutLine(text).key;
        if (key == "NSUB" || key == "SSUB") {
            bool nonspecific = key == "NSUB";
            ++index;
            parseSubBlock(index, nonspecific, nonspecific ? nsNames : ssNames);
            if (index >= p.scriptLines.size()) break;
        }
    }
    std::cerr << "Script error: the SUBSTRATES block that starts at line " << (start == 0 ? 0 : start - 1)
              << " is never closed (no \"end substrates\" line); its substrates are not declared" << std::endl;
}

void DeclarationParser::parseSubBlock(size_t& index, bool nonspecific, std::vector<std::string>& names) {
    Processor3D& p = processor_;
    std::vector<float>& initial = nonspecific ? p.nsInitial : p.ssInitial;
    std::vector<std::string>& distributions = nonspecific ? p.nsDistributions : p.ssDistributions;
    const size_t position = initial.size();
    initial.push_back(0.0f);
    if (nonspecific) p.nsInflow.push_back(0.0f);
    bool distributionGiven = false;
    p.substrateNameGiven = false;
    std::string name;
    const char* endMark = nonspecific ? "END NSUB" : "END SSUB";
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        if (startsWithIgnoreCase(text, endMark)) {
            if (!distributionGiven) distributions.emplace_back("HOMOGENEOUS");
            names.push_back(name);
            p.substrateNameGiven = false;
            return;
        }
        if (addUserDefinedEntry(text, distributions, position)) distributionGiven = true;
        ScriptLine line = cutLine(text);
        try {
            if (line.key == "SUB_NAME") {
                if (p.substrateNameGiven)
                    std::cerr << "Warning at line " << index << ": a second SUB_NAME in one sub-block replaces \""
                              << name << "\"" << std::endl;
                name = line.value();
                p.substrateNameGiven = true;
            } else if (line.key == "DISTRIBUTION") {
                setDistribution(distributions, position, upperCased(line.value()), index);
                distributionGiven = true;
            } else if (line.key == "CONCENTRATION") {
                initial[position] = toFloat(line.value());
            } else if (line.key == "INFLOW_NS") {
                if (!nonspecific) {
                    reportBadLine(index, "INFLOW_NS belongs to an NSUB sub-block");
                    continue;
                }
                p.nsInflow[position] = toFloat(line.value());
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    std::cerr << "Script error: a " << (nonspecific ? "NSUB" : "SSUB") << " sub-block is never closed (no \""
              << endMark << "\" line)" << std::endl;
}

void DeclarationParser::parsePopulationLine(const ScriptLine& line, size_t& index, bool phage) {
    Processor3D& p = processor_;
    if (!phage && p.declaredMask != MASK_ALL) {
        std::cerr << "Can't initialize population while Substrates Set is undefined." << std::endl;
        return;
    }
    int32_t number = toInt32(line.value());
    if (number != static_cast<int32_t>(p.populationTemplates->size()) + 1) {
        std::cerr << (phage ? "Wrong number of a population (phage) at line: " : "Wrong number of a population at line: ")
                  << index << std::endl;
        return;
    }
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
    size_t equals = fields[0].find('=');
    int32_t number = toInt32(trimmed(equals == std::string::npos ? std::string() : fields[0].substr(equals + 1)));
    std::vector<float> values;
    std::vector<float> concentrations;
    for (size_t f = 1; f < fields.size(); ++f) {
        std::string field = trimmed(fields[f]);
        std::vector<float>* target = nullptr;
        if (startsWithIgnoreCase(field, "allele_values"))
            target = &values;
        else if (startsWithIgnoreCase(field, "allele_concentrations"))
            target = &concentrations;
        if (!target) {
            std::cerr << "Wrong alleles distribution description. Break." << std::endl;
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
    if (type == GENE_N) limit = static_cast<int32_t>(std::min<uint64_t>(nsNamed, MAX_GENE_NUMBER));
    if (type == GENE_S || type == GENE_P) limit = static_cast<int32_t>(std::min<uint64_t>(ssNamed, MAX_GENE_NUMBER));
    if (number < 1 || number > limit) {
        reportBadLine(index, "gene number " + std::to_string(number) + " is outside 1.." + std::to_string(limit));
        return false;
    }
    if (values.empty() || values.size() != concentrations.size()) {
        reportBadLine(index, "the gene needs as many allele concentrations (" + std::to_string(concentrations.size()) +
                                 ") as allele values (" + std::to_string(values.size()) + "), at least one");
        return false;
    }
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
    gene = GeneticSpectrumVector(static_cast<uint32_t>(number - 1), std::move(values), std::move(concentrations), type,
                                 name);
    return true;
}

void DeclarationParser::parsePopulationBlock(size_t& index) {
    Processor3D& p = processor_;
    const size_t position = p.populationTemplates->size();
    const size_t start = index - 1;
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
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        if (startsWithIgnoreCase(text, "end pop")) {
            if (!distributionGiven) p.populationDistributions.emplace_back("HOMOGENEOUS");
            if (!p.populationNameGiven) p.populationNames.push_back("P" + std::to_string(position + 1));
            p.populationNameGiven = false;
            PopulationGenome genome(genes[0], genes[1], genes[2], genes[3], genes[4], increaser, synthesizer);
            p.populationTemplates->addNewPopulation(increaser, p.nsCount, p.ssCount, genome, size, motility, kDeath,
                                                    kFlow, cprod, cconsNsp, cconsSp, p.populationNames.back());
            if (p.populationTemplates->size() == position) {
                std::cerr << "Population " << position + 1 << " declared at line " << start
                          << " was not created (a population of the same code exists)" << std::endl;
                p.populationDistributions.resize(distributionsBefore);
                p.populationNames.resize(namesBefore);
            }
            return;
        }
        if (addUserDefinedEntry(text, p.populationDistributions, position)) distributionGiven = true;
        ScriptLine line = cutLine(text);
        const std::string& key = line.key;
        try {
            if (key == "SIZE") {
                size = toDouble(line.value());
            } else if (key == "DISTRIBUTION") {
                setDistribution(p.populationDistributions, position, upperCased(line.value()), index);
                distributionGiven = true;
            } else if (key == "POP_NAME") {
                if (p.populationNameGiven) {
                    std::cerr << "Warning at line " << index << ": a second POP_NAME in one block replaces \""
                              << p.populationNames.back() << "\"" << std::endl;
                    p.populationNames.back() = line.value();
                } else {
                    p.populationNames.push_back(line.value());
                }
                p.populationNameGiven = true;
            } else if (key == "K_DEATH") {
                kDeath = toFloat(line.value()) * static_cast<float>(p.nx * p.ny * p.nz);
            } else if (key == "K_FLOW") {
                kFlow = toFloat(line.value());
                if (kFlow > 1.0f || kFlow < 0.0f) std::cerr << "K_FLOW should lie in [0.0, 1.0]\n";
            } else if (key == "MOTILITY") {
                motility = toFloat(line.value());
                if (motility > 1.0 || motility < 0.0) std::cerr << "MOTILITY should lie in [0.0, 1.0]\n";
            } else if (key == "INCREASER") {
                increaser = upperCased(line.value());
            } else if (key == "SYNTHESIZER") {
                synthesizer = upperCased(line.value());
            } else if (key == "CPROD") {
                cprod = toFloat(line.value());
            } else if (key == "CCONS_NSP") {
                cconsNsp = toFloat(line.value());
            } else if (key == "CCONS_SP") {
                cconsSp = toFloat(line.value());
            } else {
                static const std::pair<const char*, uint32_t> geneKeys[] = {
                    {"GENE_N", GENE_N}, {"GENE_S", GENE_S}, {"GENE_P", GENE_P}, {"GENE_I", GENE_I}, {"GENE_CH", GENE_CH}};
                for (const auto& [geneKey, type] : geneKeys) {
                    if (key != geneKey) continue;
                    GeneticSpectrumVector gene;
                    if (parseGeneLine(text, index, type, true, gene))
                        genes[PopulationGenome::listOf(type)].push_back(std::move(gene));
                }
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    std::cerr << "Script error: the POPULATION block that starts at line " << start
              << " is never closed (no \"end pop\" line); the population is not created" << std::endl;
    p.populationDistributions.resize(std::min(p.populationDistributions.size(), distributionsBefore));
    p.populationNames.resize(std::min(p.populationNames.size(), namesBefore));
    p.populationNameGiven = false;
}

void DeclarationParser::parsePhageBlock(size_t& index) {
    Processor3D& p = processor_;
    const size_t position = p.populationTemplates->size();
    const size_t start = index - 1;
    double size = 15.0;
    std::string distribution;
    std::string name;
    GeneList virulence;
    bool nameGiven = false;
    std::vector<std::string> entries;
    for (; index < p.scriptLines.size(); ++index) {
        const std::string& text = p.scriptLines[index];
        if (text[0] == '/') continue;
        if (startsWithIgnoreCase(text, "end pop") || startsWithIgnoreCase(text, "end phage")) {
            if (!nameGiven) name = "P" + std::to_string(position + 1) + "(PHAGE)";
            if (entries.empty()) entries.push_back(distribution.empty() ? "HOMOGENEOUS" : distribution);
            if (size < Settings::minPopulationSize) {
                std::cerr << "Phage population " << position + 1 << " declared at line " << start
                          << " was not created: its size " << size << " is below the minimum "
                          << Settings::minPopulationSize << std::endl;
                return;
            }
            p.populationTemplates->addPhagePopulation(virulence, size);
            if (p.populationTemplates->size() == position) {
                std::cerr << "Phage population " << position + 1 << " declared at line " << start
                          << " was not created (a phage of the same code exists)" << std::endl;
                return;
            }
            p.populationDistributions.push_back(entries.front());
            p.populationNames.push_back(name);
            return;
        }
        // entries[0] collects the user-defined entries of this phage.
        addUserDefinedEntry(text, entries, 0);
        ScriptLine line = cutLine(text);
        try {
            if (line.key == "SIZE") {
                size = toDouble(line.value());
            } else if (line.key == "DISTRIBUTION") {
                distribution = upperCased(line.value());
            } else if (line.key == "POP_NAME") {
                name = line.value();
                nameGiven = true;
            } else if (line.key == "GENE_V") {
                GeneticSpectrumVector gene;
                if (parseGeneLine(text, index, GENE_V, false, gene)) virulence.push_back(std::move(gene));
            }
        } catch (const ConversionError& error) {
            reportBadLine(index, error.what());
        }
    }
    std::cerr << "Script error: the PHAGE_POPULATION block that starts at line " << start
              << " is never closed (no \"end phage\" line); the phage is not created" << std::endl;
}
