/*
 * Runs one script command line at a time against a Processor3D. execute cuts the line at the given
 * index into key and value, checks the key against ScriptKeys::commandKeys() and hands the
 * argument to the matching handler: iteration, genetic events, substrate inflow, flow, buffers,
 * substrate pulses, a setting or a checkpoint. A rejected line goes through reportBadLine as an
 * error marked as skipped, and a ConversionError thrown while reading a number is caught in
 * execute and reported the same way, so only that line is lost. Handlers that change the world log
 * an event to the processor's history at the current generation.
 */
#include "run/CommandExecutor.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "output/History3D.h"
#include "run/GeneticEvents.h"
#include "run/Checkpoint.h"
#include "run/DeclarationParser.h"
#include "run/Processor3D.h"
#include "run/ScriptKeys.h"
#include "base/ScriptMessages.h"
#include "base/ValueDomain.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"

namespace {
// Linear comparison against each name; used where one command has several accepted spellings.
bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (key == name) return true;
    return false;
}
}  // namespace

CommandExecutor::CommandExecutor(Processor3D& processor) : processor_(processor) {}

void CommandExecutor::reportBadLine(const std::string& why) const {
    ScriptMessages::error(why + ScriptMessages::commandSkipped);
}

// The index is only read and kept in index_; the ScriptMessages::AtLine object lives until the
// call returns.
void CommandExecutor::execute(size_t& index) {
    index_ = index;
    const std::string& text = processor_.scriptLines[index];
    // Lines shorter than three characters are skipped with no message, before the line is cut.
    if (text.size() < 3) return;
    ScriptMessages::AtLine at(processor_.lineNumber(index), text);
    ScriptLine line = cutLine(text);
    if (line.key.empty() || line.isComment()) return;
    const std::string& key = line.key;
    const auto& known = ScriptKeys::commandKeys();
    if (std::find(known.begin(), known.end(), key) == known.end()) {
        // "ITERATE 200": a known command followed by its argument without "=".
        const std::string firstWord = key.substr(0, key.find_first_of(" \t"));
        if (!line.hasValue() && firstWord != key && std::find(known.begin(), known.end(), firstWord) != known.end()) {
            reportBadLine(ScriptMessages::commandWithoutEquals(firstWord));
            return;
        }
        reportBadLine(ScriptMessages::unknownCommand(key, ScriptKeys::closest(key, known)));
        return;
    }
    if (!line.hasValue()) {
        reportBadLine(ScriptMessages::commandWithoutArgument(key));
        return;
    }
    // The raw value goes to handlers that parse a structured argument themselves; the numeric
    // commands read line.value() instead.
    const std::string argument = line.rawValue();
    try {
        if (key == "ITERATE") {
            const uint64_t steps = toUInt64(line.value());
            // The step count is converted even in check-only mode, so a bad count is still
            // reported when nothing runs.
            if (!processor_.checkOnly) processor_.iterate(steps);
        } else if (isOneOf(key, {"S_ITERATE", "STOCHASTIC"})) {
            const uint64_t steps = toUInt64(line.value());
            if (!processor_.checkOnly) processor_.stochasticIterate(steps);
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
            // Sets the process-wide setting directly and echoes the new value to standard error.
            Settings::KOLCH_SHINDYAL_X0 = toDouble(line.value());
            std::cerr << "SET_KOLCH_SHIND_XOPT = " << Settings::KOLCH_SHINDYAL_X0 << std::endl;
        } else if (key == "CHECKPOINT") {
            if (line.value().empty())
                reportBadLine("the command CHECKPOINT needs a file name");
            else
                Checkpoint::command(processor_, line.value());
        }
    } catch (const ConversionError& error) {
        // Reports the conversion failure from any handler; the rest of that handler is not run.
        reportBadLine(error.what());
    }
}

// Checks in order: the text must parse for the processor's dimension, a lattice must exist, and
// the coordinates must lie inside it. Each failure is reported here, so callers only need to
// return on nullopt.
std::optional<SiteLocation> CommandExecutor::siteInLattice(const std::string& text) {
    auto location = SiteLocation::parse(text, processor_.dimension);
    if (!location) {
        reportBadLine(ScriptMessages::locationUnusable(trimmed(text)));
        return std::nullopt;
    }
    if (!processor_.lattice) {
        reportBadLine(ScriptMessages::noLatticeYet);
        return std::nullopt;
    }
    const auto& c = location->coordinates;
    if (!processor_.lattice->contains(c[0], c[1], c[2])) {
        reportBadLine(ScriptMessages::locationOutside(location->scriptText()));
        return std::nullopt;
    }
    return location;
}

// The argument has the form "number:concentration" with a 1-based number; for example "2: 0.5"
// sets index 1 to 0.5.
void CommandExecutor::setNonspecificInflow(const std::string& argument) {
    auto fields = splitFields(argument, ':');
    if (fields.size() != 2) {
        reportBadLine(ScriptMessages::wrongArgumentCount + std::string("SET_NSSC: ") + std::to_string(fields.size()));
        return;
    }
    // Blanks around the two numbers are allowed, as around every value.
    uint64_t number = toUInt64(trimmed(fields[0]));
    // Range check before indexing nsInflow; 0 and anything above nsCount are rejected.
    if (number < 1 || number > processor_.nsCount) {
        reportBadLine(ScriptMessages::noSuchNonspecific + std::to_string(number));
        return;
    }
    float concentration = ValueDomain::readFloat("SET_NSSC", trimmed(fields[1]), ValueDomain::nonNegative);
    const size_t s = number - 1;
    float old = processor_.nsInflow[s];
    // The processor's stored value changes too, not only the sites.
    processor_.nsInflow[s] = concentration;
    const auto& box = processor_.activeBox;
    Lattice3D& lattice = *processor_.lattice;
    // The active box is half-open: box[0..2] are the lower corner and box[3..5] the exclusive
    // upper one. Only boundary sites inside it get the new inflow.
    for (uint64_t i = box[0]; i < box[3]; ++i)
        for (uint64_t j = box[1]; j < box[4]; ++j)
            for (uint64_t k = box[2]; k < box[5]; ++k)
                if (lattice.isBoundary(i, j, k)) lattice.site(i, j, k)->setInflow(static_cast<int32_t>(s), concentration);
    std::ostringstream event;
    event << "NON SPECIFIC SUBSTRATE concentration became " << concentration << " (was " << old << ")";
    processor_.history->logEvent(event.str(), processor_.generation);
}

// Example: {1, 0, 0.5} gives "(x=1, y=0, z=0.5)".
std::string CommandExecutor::flowText(const std::array<float, 3>& flow) {
    std::ostringstream text;
    text << "(x=" << flow[0] << ", " << "y=" << flow[1] << ", " << "z=" << flow[2] << ")";
    return text.str();
}

void CommandExecutor::setFlow(const std::string& argument) {
    // Copied before parseFlow overwrites processor_.flow, so the event can show both the old and
    // the new flow.
    std::array<float, 3> old = processor_.flow;
    DeclarationParser::parseFlow(processor_, argument);
    processor_.history->logEvent("Flow became " + flowText(processor_.flow) + " (was " + flowText(old) + ")",
                                 processor_.generation);
}

// The argument is "location part; substrate part". When the first part's key is not LOCATION, the
// site stays at (0, 0, 0).
void CommandExecutor::holdSubstrate(const std::string& argument, bool on) {
    const char* command = on ? "BUFFER_ON" : "BUFFER_OFF";
    auto parts = splitFields(argument, ';');
    if (parts.size() != 2) {
        // Fewer than two parts is an error; more than two only gives a warning, and the first two
        // are used.
        if (parts.size() < 2) {
            reportBadLine(ScriptMessages::bufferWithoutLocation(command));
            return;
        }
        ScriptMessages::warning(ScriptMessages::bufferWithoutLocation(command) + " (the parts after the second are ignored)");
    }
    std::array<uint64_t, 3> site{0, 0, 0};
    size_t colon = parts[0].find(':');
    std::string key = trimmed(upperCased(parts[0].substr(0, colon)));
    if (key == "LOCATION") {
        // Without a colon, an empty text goes to siteInLattice.
        auto location = siteInLattice(colon == std::string::npos ? std::string() : trimmed(parts[0].substr(colon + 1)));
        if (!location) return;
        site = location->coordinates;
    }
    auto fields = splitFields(parts[1], ':');
    // BUFFER_ON needs class, number and concentration, for example "S:2:0.4"; BUFFER_OFF needs
    // only class and number.
    const size_t expected = on ? 3 : 2;
    if (fields.size() != expected) {
        reportBadLine(ScriptMessages::wrongArgumentCount + std::string(command) + ": " + std::to_string(fields.size()));
        return;
    }
    int32_t number = toInt32(fields[1]);
    // Only "N" or "S" exactly give a count; any other class gives 0 and is rejected below.
    const uint64_t count = fields[0] == "N" ? processor_.nsCount : fields[0] == "S" ? processor_.ssCount : 0;
    if (count == 0 || number < 1 || static_cast<uint64_t>(number) > count) {
        reportBadLine(ScriptMessages::noSuchSubstrate(command, fields[0] + fields[1]));
        return;
    }
    Environment* environment = processor_.lattice->site(site[0], site[1], site[2]);
    // The 1-based number becomes zero-based, so "S:2:0.4" buffers index 1 of class "S" at 0.4.
    if (on)
        environment->setBuffer(fields[0], number - 1,
                               ValueDomain::readFloat(command, fields[2], ValueDomain::nonNegative));
    else
        environment->deleteBuffer(fields[0], number - 1);
}

// Items are taken in order, and the location item must come before every other item. SUB_WAVE uses
// START_LOCATION and TYPE, while SUB_CYCLE uses LOCATION and PERIOD. An item that does not apply
// to the command is passed over without a message.
std::optional<CommandExecutor::SubstratePulse> CommandExecutor::readPulse(const std::string& argument, bool wave) {
    const char* command = wave ? "SUB_WAVE" : "SUB_CYCLE";

    const std::string locationKey = wave ? "START_LOCATION" : "LOCATION";
    const std::string noLocation = ScriptMessages::pulseWithoutLocation(command);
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
            reportBadLine(noLocation);
            return std::nullopt;
        }
        auto values = splitFields(value, ',');
        // Apart from TYPE, only the last comma-separated field of a value is read; "1, 4" gives
        // "4".
        const std::string last = trimmed(values.back());
        if (key == "N" || key == "S") {
            pulse.substrateClass = key;
            pulse.number = toInt32(last);
            uint64_t count = key == "N" ? processor_.nsCount : processor_.ssCount;
            if (pulse.number < 1 || static_cast<uint64_t>(pulse.number) > count) {
                reportBadLine(ScriptMessages::pulseError(command, "there is no such a substrate: " + key + std::to_string(pulse.number)));
                return std::nullopt;
            }
        } else if (key == "CONCENTRATION") {
            pulse.concentration = toFloat(last);
            // Written as !(x > 0) so a NaN concentration is rejected as well.
            if (!(pulse.concentration > 0.0f)) {
                reportBadLine(ScriptMessages::pulseError(command, "concentration must be above zero!"));
                return std::nullopt;
            }
        } else if (key == "DURATION") {
            pulse.duration = toInt32(last);
            if (pulse.duration <= 0) {
                reportBadLine(ScriptMessages::pulseError(command, "duration must be above zero!"));
                return std::nullopt;
            }
        } else if (!wave && key == "PERIOD") {
            pulse.period = toInt32(last);
            if (pulse.period <= 0) {
                reportBadLine(ScriptMessages::pulseError(command, "period must be above zero!"));
                return std::nullopt;
            }
        } else if (wave && key == "TYPE") {
            // Every value of the list is examined; the last one decides.
            for (const auto& type : values) {
                std::string word = trimmed(type);
                // Direction 1 is reflected and 2 is periodic; substrateWave logs any value other
                // than 2 as REFLECTED.
                if (word == "REFLECTED") {
                    pulse.direction = 1;
                } else if (word == "PERIODIC") {
                    pulse.direction = 2;
                } else {
                    reportBadLine(ScriptMessages::pulseError(command, "type must be either reflected or periodic!"));
                    return std::nullopt;
                }
            }
        }
    }
    // Reached with located false only when the argument had no items at all.
    if (!located) {
        reportBadLine(noLocation);
        return std::nullopt;
    }
    return pulse;
}

// The pattern starts at the current generation. When the lattice refuses it, nothing is logged.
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

// Unlike the cycle, no generation is passed; the event is logged only when the lattice accepts the
// wave.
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
