/*
 * Carries out gene loss, either as the GENE_LOSS command or as a random event at one site. The
 * command path reads its items through GeneticCommand, finds the declared population at the site,
 * and requires at least one named gene to be present. It then deletes the requested genes from a
 * copy of that population's dominant genome and hands the COUNT share of its size to
 * GeneticEventSite to register and place. The stochastic path picks a random population and draws
 * which gene classes and stretches are lost. It moves a capped share of 0.001 of the population's
 * size. Both paths log the outcome at the site.
 */
#include "run/GeneLoss.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/Random.h"
#include "base/Settings.h"
#include "population/GeneStretch.h"
#include "run/GeneticCommand.h"
#include "run/GeneticEventSite.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "world/PopulationRegistry.h"

namespace {
// Largest population a stochastic loss makes.
constexpr double MAX_STOCHASTIC_SIZE = 1000000.0;
// Share of the population that a stochastic loss moves.
constexpr double STOCHASTIC_SHARE = 0.001;
}  // namespace

void GeneLoss::command(Processor3D& processor, const std::string& argument) {
    GeneticCommand command(processor, "GENE_LOSS");
    if (!command.read(argument, "You should declare the cell coordinates in the HGT instruction!")) return;
    const auto coordinates = command.location(command.locationValue());
    if (!coordinates) return;
    const GeneticEventSite site(processor, *coordinates);

    std::optional<int32_t> number;
    std::optional<float> share;
    GeneRequest request;
    int list = 1;
    for (const auto& item : command.items()) {
        const std::string& key = item.first;
        if (key == "POPULATION") {
            if (!(number = command.integer(item))) return;
        } else if (const auto read = command.readGeneItem(item, list, request); !read) {
            return;
        } else if (key == "COUNT") {
            if (!(share = command.real(item))) return;
            // The negated test also rejects NaN, which fails both comparisons.
            if (!(*share >= 0.0f && *share <= 1.0f))
                return command.refuse("bad value of COUNT: the share must lie in [0, 1]");
        }
    }
    // Required keys are checked only after the loop, so items may come in any order. A repeated
    // key keeps its last value.
    if (!number) return command.missing("POPULATION");
    if (!share) return command.missing("COUNT");
    const auto position = command.declaredPopulation(*number);
    if (!position) return;
    PolymorphPopulation* population = command.sitePopulation(site, *position);
    if (population == nullptr) return;
    // A loss needs at least one of the named genes in the population (the
    // others are reported one by one as the genome deletes them).
    size_t requested = 0;
    size_t present = 0;
    // Duplicated numbers are counted twice. For example, with SUB_NUM 3 and 7 where only 7 is
    // present, requested is 2 and present is 1, so the loss goes ahead.
    for (size_t l = 0; l < 3; ++l) {
        const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
        for (uint32_t num : request.numbers[l]) {
            ++requested;
            if (population->genome().findGene(type, num) != nullptr) ++present;
        }
    }
    if (requested == 0) return command.missing("SUB_NUM");
    if (present == 0)
        return command.refuse("population " + std::to_string(*number) + " has none of the genes named by SUB_NUM");

    // genome is a local value, so the deletion leaves the source population's own genome
    // unchanged.
    PopulationGenome genome = population->genome().dominantGenome();
    genome.deleteGenes(request);
    // For example, size 5000 with COUNT 0.2 gives 1000.
    const double size = population->size() * static_cast<double>(*share);
    bool added = false;
    // Below MIN_NEW_SIZE nothing is registered or placed, but the size is still subtracted at the
    // next step and "not added" is logged.
    if (size >= PopulationRegistry::MIN_NEW_SIZE) {
        // added is true only when registerGenome reports so. The genome is placed at the site in
        // either case.
        added = site.registerGenome(genome, size, *population);
        site.addToSite(genome, size, *population);
    }
    GeneticEventSite::subtractSize(*population, size);
    site.logEvent(added ? "Population with deleted genes " + GeneticEventSite::geneCounts(request) + " was added."
                        : std::string("Population was not added (appended as a subpopulation)"));
}

void GeneLoss::stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    const GeneticEventSite site(processor, i, j, k);
    PopulationRegistry& registry = site.registry();
    if (registry.size() == 0) return;
    // The population index is the random draw modulo the registry size.
    PolymorphPopulation& population = registry.at(static_cast<size_t>(Random::rand()) % registry.size());
    // A population below the minimum size is left alone: every draw is still
    // made, only the effect and its event are skipped.
    const bool leftAlone = GeneticEventSite::belowMinimum(population);
    // For example, 2,000,000 gives 2000, and anything above 1e9 is capped at 1e6. A too-small
    // share returns before the gene-class draws, unlike the left-alone case.
    const double size = std::min(STOCHASTIC_SHARE * population.size(), MAX_STOCHASTIC_SIZE);
    if (size < PopulationRegistry::MIN_NEW_SIZE) {
        if (!leftAlone) site.logEvent("SGL: Population was not added");
        return;
    }

    // The three arrays are indexed by list 0, 1, 2, matching typeOfList, in the order N, S, P.
    const std::array<float, 3> probabilities{processor.geneLossNsProbability, processor.geneLossSsProbability,
                                             processor.geneLossSpProbability};
    const std::array<float, 3> means{Settings::BETA_MEAN_NS, Settings::BETA_MEAN_SS, Settings::BETA_MEAN_SP};
    const std::array<float, 3> dispersions{Settings::BETA_DISP_NS, Settings::BETA_DISP_SS, Settings::BETA_DISP_SP};
    GeneRequest request;
    for (size_t l = 0; l < 3; ++l) {
        // A class that does not take part leaves its number list in request empty.
        if (!GeneStretch::takesPart(probabilities[l])) continue;
        const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
        request.numbers[l] = GeneStretch::draw(population.genome(), type, means[l], dispersions[l], false);
    }

    // The return comes only after all draws, so the random sequence is the same whether or not the
    // population is left alone.
    if (leftAlone) return;
    PopulationGenome genome = population.genome().dominantGenome();
    genome.deleteGenes(request);
    // If the deletion would leave no N, S or P gene, nothing is placed and, unlike the command, no
    // size is subtracted.
    const bool keepsGenes = genome.genesCount(GENE_N) + genome.genesCount(GENE_S) + genome.genesCount(GENE_P) > 0;
    std::string text = "SGL: Population was not added";
    if (keepsGenes) {
        const bool added = site.registerGenome(genome, size, population);
        site.addToSite(genome, size, population);
        GeneticEventSite::subtractSize(population, size);
        if (added) text = "SGL: Population with deleted genes " + GeneticEventSite::geneCounts(request) + " was added.";
    }
    site.logEvent(text);
}
