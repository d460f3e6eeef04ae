#include "run/CommandExecutor.h"

#include <iostream>
#include <sstream>

#include "output/History3D.h"
#include "population/GeneticEvents.h"
#include "run/DeclarationParser.h"
#include "run/Processor3D.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"

namespace {
bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (key == name) return true;
    return false;
}
}  // namespace

CommandExecutor::CommandExecutor(Processor3D& processor) : processor_(processor) {}

void CommandExecutor::reportBadLine(const std::string& why) const {
    std::cerr << "Script error at line " << index_ << " (" << processor_.scriptLines[index_] << "): " << why
              << "; the command is skipped" << std::endl;
}

void CommandExecutor::execute(size_t& index) {
    index_ = index;
    const std::string& text = processor_.scriptLines[index];
    if (text.size() < 3) return;
    ScriptLine line = cutLine(text);
    if (line.key.empty() || line.isComment()) return;
    const std::string& key = line.key;
    static const std::initializer_list<const char*> known = {
        "ITERATE", "S_ITERATE", "STOCHASTIC", "MUTATION", "MUT", "HORIZONTAL_TRANSFER", "HOR_PER", "HGT", "HT",
        "GENE_LOSS", "SET_NSPEC_CONCENTRATION", "SET_NSSC", "SET_NS", "SET_FLOW", "SET_F", "BUFFER_ON", "BUFFER_OFF",
        "SUB_CYCLE", "SUB_WAVE", "ADD_PHAGE", "SET_KOLCH_SHIND_XOPT"};
    if (!isOneOf(key, known)) return;
    if (!line.hasValue()) {
        reportBadLine("the command " + key + " needs an argument after \"=\"");
        return;
    }
    const std::string argument = line.rawValue();
    try {
        if (key == "ITERATE") {
            processor_.iterate(toUInt64(line.value()));
        } else if (isOneOf(key, {"S_ITERATE", "STOCHASTIC"})) {
            processor_.stochasticIterate(toUInt64(line.value()));
        } else if (isOneOf(key, {"MUTATION", "MUT"})) {
            GeneticEvents::mutationCommand(processor_, argument);
        } else if (isOneOf(key, {"HORIZONTAL_TRANSFER", "HOR_PER", "HGT", "HT"})) {
            GeneticEvents::horizontalTransferCommand(processor_, argument);
        } else if (key == "GENE_LOSS") {
            GeneticEvents::geneLossCommand(processor_, argument);
        } else if (isOneOf(key, {"SET_NSPEC_CONCENTRATION", "SET_NSSC", "SET_NS"})) {
            setNonspecificInflow(argument);
        } else if (isOneOf(key, {"SET_FLOW", "SET_F"})) {
            setFlow(argument);
        } else if (key == "BUFFER_ON") {
            holdSubstrate(argument, true);
        } else if (key == "BUFFER_OFF") {
            holdSubstrate(argument, false);
        } else if (key == "SUB_CYCLE") {
            substrateCycle(argument);
        } else if (key == "SUB_WAVE") {
            substrateWave(argument);
        } else if (key == "ADD_PHAGE") {
            GeneticEvents::addPhageCommand(processor_, argument);
        } else if (key == "SET_KOLCH_SHIND_XOPT") {
            Settings::KOLCH_SHINDYAL_X0 = toDouble(line.value());
            std::cerr << "SET_KOLCH_SHIND_XOPT = " << Settings::KOLCH_SHINDYAL_X0 << std::endl;
        }
    } catch (const ConversionError& error) {
        reportBadLine(error.what());
    }
}

std::optional<SiteLocation> CommandExecutor::siteInLattice(const std::string& text) {
    auto location = SiteLocation::parse(text, processor_.dimension);
    if (!location) {
        reportBadLine("the location \"" + trimmed(text) + "\" cannot be used");
        return std::nullopt;
    }
    const auto& c = location->coordinates;
    if (!processor_.lattice->contains(c[0], c[1], c[2])) {
        reportBadLine("the location " + location->scriptText() + " lies outside the lattice");
        return std::nullopt;
    }
    return location;
}

void CommandExecutor::setNonspecificInflow(const std::string& argument) {
    auto fields = splitFields(argument, ':');
    if (fields.size() != 2) {
        std::cerr << "Wrong number of arguments in command SET_NSSC: " << fields.size() << std::endl;
        return;
    }
    // Blanks around the two numbers are allowed, as around every value.
    uint64_t number = toUInt64(trimmed(fields[0]));
    if (number < 1 || number > processor_.nsCount) {
        std::cerr << "Warning! No such nonspecific substrate: " << number;
        return;
    }
    float concentration = toFloat(trimmed(fields[1]));
    const size_t s = number - 1;
    float old = processor_.nsInflow[s];
    processor_.nsInflow[s] = concentration;
    const auto& box = processor_.activeBox;
    Lattice3D& lattice = *processor_.lattice;
    for (uint64_t i = box[0]; i < box[3]; ++i)
        for (uint64_t j = box[1]; j < box[4]; ++j)
            for (uint64_t k = box[2]; k < box[5]; ++k)
                if (lattice.isBoundary(i, j, k)) lattice.site(i, j, k)->setInflow(static_cast<int32_t>(s), concentration);
    std::ostringstream event;
    event << "NON SPECIFIC SUBSTRATE concentration became " << concentration << " (was " << old << ")";
    processor_.history->logEvent(event.str(), processor_.generation);
}

std::string CommandExecutor::flowText(const std::array<float, 3>& flow) {
    std::ostringstream text;
    text << "(x=" << flow[0] << ", " << "y=" << flow[1] << ", " << "z=" << flow[2] << ")";
    return text.str();
}

void CommandExecutor::setFlow(const std::string& argument) {
    std::array<float, 3> old = processor_.flow;
    DeclarationParser::parseFlow(processor_, argument);
    processor_.history->logEvent("Flow became " + flowText(processor_.flow) + " (was " + flowText(old) + ")",
                                 processor_.generation);
}

void CommandExecutor::holdSubstrate(const std::string& argument, bool on) {
    const char* command = on ? "BUFFER_ON" : "BUFFER_OFF";
    auto parts = splitFields(argument, ';');
    if (parts.size() != 2) {
        std::cerr << "You must specify location in command " << command << "!" << std::endl;
        if (parts.size() < 2) {
            reportBadLine(std::string(command) + " needs a location and a substrate");
            return;
        }
    }
    std::array<uint64_t, 3> site{0, 0, 0};
    size_t colon = parts[0].find(':');
    std::string key = trimmed(upperCased(parts[0].substr(0, colon)));
    if (key == "LOCATION") {
        auto location = siteInLattice(colon == std::string::npos ? std::string() : trimmed(parts[0].substr(colon + 1)));
        if (!location) return;
        site = location->coordinates;
    }
    auto fields = splitFields(parts[1], ':');
    const size_t expected = on ? 3 : 2;
    if (fields.size() != expected) {
        std::cerr << "Wrong number of arguments in command " << command << ": " << fields.size() << std::endl;
        return;
    }
    int32_t number = toInt32(fields[1]);
    Environment* environment = processor_.lattice->site(site[0], site[1], site[2]);
    if (on)
        environment->setBuffer(fields[0], number - 1, toFloat(fields[2]));
    else
        environment->deleteBuffer(fields[0], number - 1);
}

std::optional<CommandExecutor::SubstratePulse> CommandExecutor::readPulse(const std::string& argument, bool wave) {
    const char* command = wave ? "SUB_WAVE" : "SUB_CYCLE";
    const std::string prefix = std::string("Error in ") + command + " instruction:";
    const std::string locationKey = wave ? "START_LOCATION" : "LOCATION";
    const std::string noLocation =
        std::string("You should declare the cell coordinates in the ") + command + " instruction!";
    SubstratePulse pulse;
    bool located = false;
    for (const auto& [key, value] : CommandItems::parse(argument).items) {
        if (key == locationKey) {
            auto location = siteInLattice(value);
            if (!location) return std::nullopt;
            pulse.site = location->coordinates;
            located = true;
            continue;
        }
        if (!located) {
            std::cerr << noLocation << std::endl;
            return std::nullopt;
        }
        auto values = splitFields(value, ',');
        const std::string last = trimmed(values.back());
        if (key == "N" || key == "S") {
            pulse.substrateClass = key;
            pulse.number = toInt32(last);
            uint64_t count = key == "N" ? processor_.nsCount : processor_.ssCount;
            if (pulse.number < 1 || static_cast<uint64_t>(pulse.number) > count) {
                std::cerr << prefix << " there is no such a substrate: " << key << pulse.number << std::endl;
                return std::nullopt;
            }
        } else if (key == "CONCENTRATION") {
            pulse.concentration = toFloat(last);
            if (!(pulse.concentration > 0.0f)) {
                std::cerr << prefix << " concentration must be above zero!" << std::endl;
                return std::nullopt;
            }
        } else if (key == "DURATION") {
            pulse.duration = toInt32(last);
            if (pulse.duration <= 0) {
                std::cerr << prefix << " duration must be above zero!" << std::endl;
                return std::nullopt;
            }
        } else if (!wave && key == "PERIOD") {
            pulse.period = toInt32(last);
            if (pulse.period <= 0) {
                std::cerr << prefix << " period must be above zero!" << std::endl;
                return std::nullopt;
            }
        } else if (wave && key == "TYPE") {
            // Every value of the list is examined; the last one decides.
            for (const auto& type : values) {
                std::string word = trimmed(type);
                if (word == "REFLECTED") {
                    pulse.direction = 1;
                } else if (word == "PERIODIC") {
                    pulse.direction = 2;
                } else {
                    std::cerr << prefix << " type must be either reflected or periodic!" << std::endl;
                    return std::nullopt;
                }
            }
        }
    }
    if (!located) {
        std::cerr << noLocation << std::endl;
        return std::nullopt;
    }
    return pulse;
}

void CommandExecutor::substrateCycle(const std::string& argument) {
    auto pulse = readPulse(argument, false);
    if (!pulse) return;
    const auto& c = pulse->site;
    if (!processor_.lattice->addPeriodicSubstrate(c[0], c[1], c[2], pulse->substrateClass, processor_.generation,
                                                  pulse->number, pulse->concentration, pulse->duration, pulse->period))
        return;
    std::ostringstream event;
    event << "Periodic Substrate Pattern added: location: (" << c[0] << ", " << c[1] << ", " << c[2] << "), substrate "
          << pulse->substrateClass << pulse->number << ": concentration=" << pulse->concentration
          << ", duration=" << pulse->duration << ", period=" << pulse->period;
    processor_.history->logEvent(event.str(), processor_.generation);
}

void CommandExecutor::substrateWave(const std::string& argument) {
    auto pulse = readPulse(argument, true);
    if (!pulse) return;
    const auto& c = pulse->site;
    if (!processor_.lattice->addSubstrateWave(c[0], c[1], c[2], pulse->substrateClass, pulse->number,
                                              pulse->concentration, pulse->duration, pulse->direction))
        return;
    std::ostringstream event;
    event << "Substrate wave initiated at: location: (" << c[0] << ", " << c[1] << ", " << c[2] << "), substrate "
          << pulse->substrateClass << pulse->number << ": concentration=" << pulse->concentration
          << ", peak duration=" << pulse->duration << ", type=" << (pulse->direction == 2 ? "PERIODIC" : "REFLECTED");
    processor_.history->logEvent(event.str(), processor_.generation);
}
