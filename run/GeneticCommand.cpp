/*
 * Reads the argument of a genetic command and turns its parts into checked, typed values. When a
 * part fails, the helper writes one message and returns nothing, so the caller only has to stop.
 * read must run first: it fills locationValue_ and items_, which the command then walks, handing
 * each item to integer, real, geneNumbers or readGeneItem. location, declaredPopulation and
 * sitePopulation turn text and numbers counted from 1 into 0-based sites and positions, checked
 * against the lattice, the templates and the site's registry.
 */
#include "run/GeneticCommand.h"

#include <iostream>

#include "base/ScriptLine.h"
#include "run/GeneticEventSite.h"
#include "population/PolymorphPopulation.h"
#include "run/CommandItems.h"
#include "run/Processor3D.h"
#include "base/ScriptMessages.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

GeneticCommand::GeneticCommand(Processor3D& processor, std::string name)
    : processor_(processor), name_(std::move(name)) {}

bool GeneticCommand::read(const std::string& argument, const std::string& locationMessage) {
    // Clearing first means a second read on the same object keeps nothing of the earlier argument,
    // including on failure.
    items_.clear();
    locationValue_.clear();
    bool first = true;
    for (auto& [key, value] : CommandItems::parse(argument).items) {
        // Empty items are dropped before the first-item check, so they can neither stand in for
        // LOCATION nor reach items_.
        if (key.empty() && value.empty()) continue;
        std::string upperKey = upperCased(key);
        if (first) {
            // Only the first non-empty item is held to this rule; a later LOCATION item is stored
            // like any other key.
            if (upperKey != "LOCATION") {
                ScriptMessages::error(locationMessage);
                return false;
            }
            locationValue_ = value;
            first = false;
            continue;
        }
        items_.emplace_back(std::move(upperKey), value);
    }
    // Still first here means no non-empty item at all, e.g. an empty or blank argument.
    if (first) {
        ScriptMessages::error(locationMessage);
        return false;
    }
    return true;
}

std::optional<std::array<uint64_t, 3>> GeneticCommand::location(const std::string& text) const {
    // Checked before anything dereferences the lattice in contains below.
    if (!processor_.lattice) {
        refuse("there is no lattice yet");
        return std::nullopt;
    }
    // Parsing depends on the processor's dimension, and the coordinates come back 0-based.
    auto site = SiteLocation::parse(text, processor_.dimension);
    if (!site) {
        refuse("bad cell location \"" + text + "\"");
        return std::nullopt;
    }
    const auto& c = site->coordinates;
    if (!processor_.lattice->contains(c[0], c[1], c[2])) {
        refuse("cell " + site->scriptText() + " lies outside the lattice");
        return std::nullopt;
    }
    return c;
}

std::optional<int32_t> GeneticCommand::integer(const Item& item) const {
    try {
        return toInt32(item.second);
    } catch (const ConversionError& error) {
        refuse("bad value of " + item.first + ": " + error.what());
        return std::nullopt;
    }
}

std::optional<float> GeneticCommand::real(const Item& item) const {
    try {
        return toFloat(item.second);
    } catch (const ConversionError& error) {
        refuse("bad value of " + item.first + ": " + error.what());
        return std::nullopt;
    }
}

std::optional<std::vector<uint32_t>> GeneticCommand::geneNumbers(const Item& item) const {
    std::vector<uint32_t> numbers;
    for (const auto& field : splitFields(item.second, ',')) {
        int32_t number = 0;
        try {
            number = toInt32(trimmed(field));
        } catch (const ConversionError& error) {
            refuse("bad value of " + item.first + ": " + error.what());
            return std::nullopt;
        }
        if (number < 1) {
            refuse("bad value of " + item.first + ": gene numbers start at 1, not " + std::to_string(number));
            return std::nullopt;
        }
        // The check for below 1 runs before the subtraction, so the unsigned cast never wraps;
        // e.g. "3, 1" gives {2, 0} and "0" is refused.
        numbers.push_back(static_cast<uint32_t>(number - 1));
    }
    return numbers;
}

std::optional<size_t> GeneticCommand::declaredPopulation(int32_t number) const {
    // The short-circuit keeps a negative number away from the size_t cast; with 4 templates, 4
    // gives position 3 and 5 is refused. This message bypasses refuse, so it carries no command
    // name.
    if (number < 1 || static_cast<size_t>(number) > processor_.populationTemplates->size()) {
        ScriptMessages::error("No population with such number: " + std::to_string(number));
        return std::nullopt;
    }
    return static_cast<size_t>(number - 1);
}

PolymorphPopulation* GeneticCommand::sitePopulation(const GeneticEventSite& site, size_t position) const {
    const auto& c = site.coordinates();
    // A negative index means the site holds no population of that template's code.
    const int32_t index = processor_.populationAtSite(c[0], c[1], c[2], static_cast<int32_t>(position));
    if (index < 0) {
        refuse("population " + std::to_string(position + 1) + " is not present in cell " + site.locationText());
        return nullptr;
    }
    // The index refers to the site's own registry, not to the templates.
    return &site.registry().at(static_cast<size_t>(index));
}

void GeneticCommand::missing(const std::string& key) const { refuse("no " + key + " given"); }

void GeneticCommand::refuse(const std::string& text) const {
    ScriptMessages::error(name_ + ": " + text + "; nothing is done");
}

// Returning false for any other key lets the caller go on to test its own keys on the same item.
std::optional<bool> GeneticCommand::readGeneItem(const Item& item, int& list, GeneRequest& request) const {
    if (item.first == "GENE_TYPE") {
        list = transferList(item.second);
        return true;
    }
    if (item.first != "SUB_NUM") return false;
    const auto numbers = geneNumbers(item);
    if (!numbers) return std::nullopt;
    // list is used as an index, so it must be 0, 1 or 2; transferList only gives these values, and
    // the caller chooses the value used before the first GENE_TYPE.
    auto& target = request.numbers[static_cast<size_t>(list)];
    target.insert(target.end(), numbers->begin(), numbers->end());
    return true;
}

// Surrounding spaces and case are removed first: "  p " gives 2, while "s", "X" or an empty text
// give 1.
int GeneticCommand::transferList(const std::string& typeText) {
    const std::string type = upperCased(trimmed(typeText));
    if (type == "N") return 0;
    if (type == "P") return 2;
    return 1;
}
