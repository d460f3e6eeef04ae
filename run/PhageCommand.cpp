/*
 * The ADD_PHAGE command is carried out here: its items are read through GeneticCommand and
 * checked, one virulence gene is built, and a phage population of that gene is added to both the
 * templates and the named site before the event is logged. The gene is named with the site prefix
 * and "Virus <type>", and that same text, extended with the size, becomes the logged line.
 */
#include "run/PhageCommand.h"

#include <optional>
#include <sstream>

#include "run/GeneticCommand.h"
#include "run/GeneticEventSite.h"
#include "population/PopulationGenome.h"
#include "run/Processor3D.h"
#include "world/PopulationRegistry.h"

void PhageCommand::addPhage(Processor3D& processor, const std::string& argument) {
    GeneticCommand command(processor, "ADD_PHAGE");
    if (!command.read(argument, "You should declare the cell coordinates in the ADD_PHAGE instruction!")) return;
    const auto coordinates = command.location(command.locationValue());
    if (!coordinates) return;
    const GeneticEventSite site(processor, *coordinates);

    std::optional<float> size;
    std::optional<int32_t> type;
    std::optional<float> virulence;
    // Unknown keys are ignored; a key given twice keeps its last value.
    for (const auto& item : command.items()) {
        const std::string& key = item.first;
        if (key == "P_SIZE" || key == "POP_SIZE") {
            if (!(size = command.real(item))) return;
        } else if (key == "TYPE") {
            if (!(type = command.integer(item))) return;
        } else if (key == "VIRULENCE") {
            if (!(virulence = command.real(item))) return;
        }
    }
    if (!size) return command.missing("P_SIZE");
    if (!type) return command.missing("TYPE");
    if (!virulence) return command.missing("VIRULENCE");
    // TYPE becomes gene number TYPE - 1, so 1 to 32 give 0 to 31.
    if (*type < 1) return command.refuse("bad value of TYPE: gene numbers start at 1, not " + std::to_string(*type));
    // Gene numbers are bits of a 32-bit mask.
    if (*type > 32) return command.refuse("bad value of TYPE: gene numbers end at 32, not " + std::to_string(*type));
    if (*size < 0.0f) return command.refuse("bad value of P_SIZE: a size cannot be negative");

    std::ostringstream text;
    text << site.prefix() << "Virus " << *type;
    // The gene is named after the event that made it.
    const GeneList genes{GeneticSpectrumVector(static_cast<uint32_t>(*type - 1), *virulence, GENE_V, text.str())};
    // A size from 0 up to MIN_NEW_SIZE passes every check but adds nothing; the logged line is the
    // same either way.
    if (*size >= PopulationRegistry::MIN_NEW_SIZE) {
        processor.populationTemplates->addPhagePopulation(genes, *size);
        site.registry().addPhagePopulation(genes, *size);
    }
    text << " of size " << *size << " added\n";
    site.logLine(text.str());
}
