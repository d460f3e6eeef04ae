/*
 * Mutations are carried out here, both the MUTATION command and the random ones of S_ITERATE,
 * through record, which changes a population's spectrum and genotype records and returns the event
 * text. The command reads its items through GeneticCommand, checks the site, the declared
 * population and the gene, then mutates the declared template as well as the site's population of
 * that code. The random path draws population, type, gene and both values from Random in a fixed
 * order before it decides whether to skip. Both write their line through GeneticEventSite.
 */
#include "run/Mutation.h"

#include <optional>
#include <sstream>

#include "base/Random.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "run/GeneticCommand.h"
#include "run/GeneticEventSite.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "world/PopulationRegistry.h"

namespace {
// The event text of a mutation refused for a small population.
constexpr const char* SMALL_POPULATION = "Warning! Mutation of zero-sized population occured! Nothing is done\n";
}  // namespace

std::string Mutation::record(PolymorphPopulation& population, uint32_t type, uint32_t num, float from, float to,
                             float share) {
    population.genome().mutateGene(type, num, from, to, share);
    // The genotype records (model 1) follow the spectrum.
    population.mutateGenotypes(type, num, to, share);
    // The share is printed as a percentage: a share of 0.25 shows as 25%.
    std::ostringstream text;
    text << "Mutation: gene " << num << " (type " << type << ") from " << from << " to " << to
         << " position were transfered " << share * 100.0f << "%";
    return text.str();
}

uint32_t Mutation::geneType(const std::string& text) {
    // Matching is on the trimmed, upper-cased text, so " ch " gives GENE_CH; an empty or unknown
    // text is not refused but falls through to GENE_S.
    const std::string type = upperCased(trimmed(text));
    if (type == "N") return GENE_N;
    if (type == "P") return GENE_P;
    if (type == "CH") return GENE_CH;
    return GENE_S;
}

float Mutation::stochasticShare(double size) {
    float share = static_cast<float>(Settings::MUT_DENSITY * 10.0 / size);
    // The negated test also catches a NaN, which fails every comparison and so takes the floor; a
    // size of 0 with a positive density divides to infinity and is then held at 1.
    if (!(share >= 0.000001f)) share = 0.000001f;
    if (share > 1.0f) share = 1.0f;
    return share;
}

void Mutation::command(Processor3D& processor, const std::string& argument) {
    GeneticCommand command(processor, "MUTATION");
    if (!command.read(argument, "You should declare the cell coordinates in the mutation instruction!")) return;
    const auto coordinates = command.location(command.locationValue());
    if (!coordinates) return;
    const GeneticEventSite site(processor, *coordinates);
    // A cell outside the active box is refused before any item is read, so nothing changes.
    if (!site.insideActiveBox()) {
        command.refuse("cell " + site.locationText() + " lies outside the active box");
        return;
    }

    std::optional<int32_t> population;
    std::optional<int32_t> subNumber;
    std::optional<float> to;
    std::optional<float> share;
    uint32_t type = GENE_S;
    float from = 0.0f;
    // Unknown keys are ignored and a key given twice keeps its last value; any read that fails
    // ends the command with nothing changed.
    for (const auto& item : command.items()) {
        const std::string& key = item.first;
        if (key == "POPULATION" || key == "POP") {
            if (!(population = command.integer(item))) return;
        } else if (key == "GENE_TYPE") {
            type = geneType(item.second);
        } else if (key == "SUB_NUM") {
            if (!(subNumber = command.integer(item))) return;
        } else if (key == "FROM") {
            const auto value = command.real(item);
            if (!value) return;
            from = *value;
        } else if (key == "TO") {
            if (!(to = command.real(item))) return;
            if (*to < 0.0f) return command.refuse("bad value of TO: an allele value cannot be negative");
        } else if (key == "COUNT") {
            if (!(share = command.real(item))) return;
            if (!(*share >= 0.0f && *share <= 1.0f))
                return command.refuse("bad value of COUNT: the share must lie in [0, 1]");
        }
    }
    // FROM and GENE_TYPE may be left out: they stay at 0 and S.
    if (!population) return command.missing("POPULATION");
    if (!subNumber) return command.missing("SUB_NUM");
    if (!to) return command.missing("TO");
    if (!share) return command.missing("COUNT");

    const auto position = command.declaredPopulation(*population);
    if (!position) return;
    // SUB_NUM counts from 1 and is turned into the genome's gene number SUB_NUM - 1.
    if (*subNumber < 1)
        return command.refuse("bad value of SUB_NUM: gene numbers start at 1, not " + std::to_string(*subNumber));
    PolymorphPopulation* target = command.sitePopulation(site, *position);
    if (target == nullptr) return;
    // A gene the population lacks cannot mutate.
    if (target->genome().findGene(type, static_cast<uint32_t>(*subNumber - 1)) == nullptr)
        return command.refuse("population " + std::to_string(*population) + " has no gene: type = " +
                              std::to_string(type) + ", SUB_NUM = " + std::to_string(*subNumber));

    // The warning is the default text, replaced only when the mutation happens, so one event line
    // is written in both cases.
    std::string text = SMALL_POPULATION;
    // Populations below the minimum population size are not mutated.
    if (target->size() >= Settings::minPopulationSize) {
        const auto num = static_cast<uint32_t>(*subNumber - 1);
        // The declaration's genome changes too, so later copies carry the new allele.
        record(processor.populationTemplates->at(*position), type, num, from, *to, *share);
        // Only the site population's text is logged; the template's is dropped.
        text = record(*target, type, num, from, *to, *share);
    }
    site.logEvent(text);
}

void Mutation::stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    const GeneticEventSite site(processor, i, j, k);
    PopulationRegistry& registry = site.registry();
    // Leaving here draws nothing, so the random sequence is not advanced for an empty site.
    if (registry.size() == 0) return;
    PolymorphPopulation& population = registry.at(static_cast<size_t>(Random::rand()) % registry.size());
    // Only types 0 to 2 (N, S, P) are drawn, so other gene types never mutate at random.
    const auto type = static_cast<uint32_t>(Random::rand() % 3);
    const size_t genes = population.genome().genesCount(type);
    if (genes == 0) return;
    const GeneticSpectrumVector& gene = population.genome().geneAt(type, static_cast<size_t>(Random::rand()) % genes);
    const float low = gene.getMinValue();
    const float high = gene.getMaxValue();
    // The target lies from low up to just below high: with low 0, high 10 and a draw whose
    // remainder is 16383, to is 10 * 16383 / 32767, about 5.0.
    const float to = low + (high - low) * (static_cast<float>(Random::rand() % 32767) / 32767.0f);
    const double u = static_cast<double>(Random::rand() % 32767) / 32767.0;
    const float from = gene.drawValue(u);
    // Every draw is made; a population below the minimum size is left alone.
    if (GeneticEventSite::belowMinimum(population)) return;
    // The share shrinks with size and is bounded by stochasticShare; num is the gene's own number,
    // not the index that was drawn.
    const float share = stochasticShare(population.size());
    const uint32_t num = gene.num();
    site.logEvent(record(population, type, num, from, to, share));
}
