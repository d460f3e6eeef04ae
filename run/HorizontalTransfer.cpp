/*
 * Copies genes from a donor population into a new population built on the acceptor's dominant
 * genome, either on command or at random for one site. command reads its items through
 * GeneticCommand and picks the acceptor and donor: the cell's populations inside the active box,
 * the templates outside it. It then drops genes the donor lacks, builds the genome, registers it
 * with the templates and, inside the box, adds it to the cell out of the acceptor's size; last, it
 * seeds empty copies across the box. stochastic draws two populations of the site and gene
 * stretches with random alleles, and moves a fixed share of the acceptor.
 */
#include "run/HorizontalTransfer.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "base/Random.h"
#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "population/GeneStretch.h"
#include "run/GeneticCommand.h"
#include "run/GeneticEventSite.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

namespace {
// Largest population a stochastic transfer makes.
constexpr double MAX_STOCHASTIC_SIZE = 1000000.0;
// Share of the acceptor that a stochastic transfer moves.
constexpr double STOCHASTIC_SHARE = 0.001;

// Sums the N, S and P lists, so two S genes and one P gene count 3.
size_t requestedGenes(const GeneRequest& request) {
    size_t total = 0;
    for (const auto& numbers : request.numbers) total += numbers.size();
    return total;
}

// Gives every site of the active box whose three coordinates all differ from
// the command's site an empty copy (size 0) of `prototype`, unless the site
// holds a population of that code already (a second one would hide it).
void seedEmptyCopies(Processor3D& processor, const std::array<uint64_t, 3>& location,
                     const PolymorphPopulation& prototype) {
    // Any site that shares even one coordinate with the location is skipped; for location (1,1,1),
    // both (1,2,3) and (2,1,3) are skipped.
    const auto& box = processor.activeBox;
    for (uint64_t i = box[0]; i < box[3]; ++i) {
        if (i == location[0]) continue;
        for (uint64_t j = box[1]; j < box[4]; ++j) {
            if (j == location[1]) continue;
            for (uint64_t k = box[2]; k < box[5]; ++k) {
                if (k == location[2]) continue;
                PopulationRegistry& registry = processor.lattice->site(i, j, k)->registry();
                // A negative first index means the code is absent, so sites that already hold it
                // are left as they are.
                if (registry.firstIndexOf(prototype.code()) < 0) registry.addNewPopulation(prototype, 0.0);
            }
        }
    }
}
}  // namespace

float HorizontalTransfer::AlleleChoice::valueOf(const GeneticSpectrumVector& gene) const {
    return gene.valueByRank(mode, rank);
}

std::optional<HorizontalTransfer::AlleleChoice> HorizontalTransfer::parseAllele(const std::string& text) {
    AlleleChoice choice;
    try {
        // "GREATEST:2" gives mode 1 and rank 2; "GREATEST" or "GREATEST:" gives rank 1; "3" gives
        // mode 0 and rank 3. The last colon marks the rank.
        if (startsWithIgnoreCase(text, "GREATEST")) {
            choice.mode = 1;
            const size_t colon = text.rfind(':');
            const std::string rank = colon == std::string::npos ? std::string() : trimmed(text.substr(colon + 1));
            choice.rank = rank.empty() ? 1 : toInt32(rank);
        } else {
            choice.mode = 0;
            choice.rank = toInt32(trimmed(text));
        }
    } catch (const ConversionError&) {
        // A rank that does not convert rejects the whole text, and the caller reports it.
        return std::nullopt;
    }
    return choice;
}

void HorizontalTransfer::command(Processor3D& processor, const std::string& argument) {
    GeneticCommand command(processor, "HORIZONTAL_TRANSFER");
    // On failure read has already written the message.
    if (!command.read(argument, "You should declare the cell coordinates in the HGT instruction!")) return;
    const auto coordinates = command.location(command.locationValue());
    if (!coordinates) return;
    const GeneticEventSite site(processor, *coordinates);

    std::optional<int32_t> acceptorNumber;
    std::optional<int32_t> donorNumber;
    std::optional<float> requestedSize;
    AlleleChoice allele;
    GeneRequest request;
    // Starts at 1, so SUB_NUM items before any GENE_TYPE fill the S list.
    int list = 1;
    for (const auto& item : command.items()) {
        const std::string& key = item.first;
        if (key == "ACCEPTOR") {
            // A repeated key overwrites the earlier value; a bad value stops the command after its
            // message.
            if (!(acceptorNumber = command.integer(item))) return;
        } else if (key == "DONOR") {
            if (!(donorNumber = command.integer(item))) return;
        } else if (const auto read = command.readGeneItem(item, list, request); !read) {
            return;
        } else if (key == "P_SIZE" || key == "POP_SIZE") {
            if (!(requestedSize = command.real(item))) return;
            // Zero passes this check; only a negative size is refused.
            if (*requestedSize < 0.0f) return command.refuse("bad value of " + key + ": a size cannot be negative");
        } else if (key == "ALLELE") {
            const auto choice = parseAllele(item.second);
            if (!choice) return command.refuse("bad value of ALLELE: \"" + item.second + "\" names no allele rank");
            allele = *choice;
        }
    }
    // Checked in this order, so only the first missing item is reported.
    if (!acceptorNumber) return command.missing("ACCEPTOR");
    if (!donorNumber) return command.missing("DONOR");
    if (!requestedSize) return command.missing("P_SIZE");
    // Population numbers are checked only after every item has been read.
    const auto acceptorPosition = command.declaredPopulation(*acceptorNumber);
    if (!acceptorPosition) return;
    const auto donorPosition = command.declaredPopulation(*donorNumber);
    if (!donorPosition) return;

    // Inside the active box the cell's populations of the declared codes take
    // part; outside it the declared populations themselves.
    const bool inside = site.insideActiveBox();
    double size = *requestedSize;
    PolymorphPopulation* acceptor = nullptr;
    PolymorphPopulation* donor = nullptr;
    if (inside) {
        acceptor = command.sitePopulation(site, *acceptorPosition);
        if (acceptor == nullptr) return;
        donor = command.sitePopulation(site, *donorPosition);
        if (donor == nullptr) return;
        // E.g. acceptor 500 and P_SIZE 800: 500 is used, and the subtraction below leaves the
        // acceptor at 0.
        if (size > acceptor->size()) {
            std::cerr << "Warning! HGT: new population size is greater than acceptor size! Acceptor size was used\n";
            size = acceptor->size();
        }
    } else {
        // Outside the box the templates themselves act: the size is not clamped and nothing is
        // subtracted from them.
        acceptor = &processor.populationTemplates->at(*acceptorPosition);
        donor = &processor.populationTemplates->at(*donorPosition);
    }

    // A gene the donor does not carry has no value to hand over; a request
    // of several genes keeps the several-genes form when some are dropped.
    const bool severalGenes = requestedGenes(request) > 1;
    const PopulationGenome& donorGenome = donor->genome();
    for (size_t l = 0; l < 3; ++l) {
        auto& numbers = request.numbers[l];
        const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
        // Each dropped gene is reported with its number counted from 1, and the kept numbers keep
        // their order.
        std::erase_if(numbers, [&](uint32_t num) {
            if (donorGenome.findGene(type, num) != nullptr) return false;
            std::cerr << "HORIZONTAL_TRANSFER: donor population " << *donorNumber << " has no gene: type = " << l
                      << ", num = " << num + 1 << " (not transferred)" << std::endl;
            return true;
        });
    }

    PopulationGenome genome = acceptor->genome().dominantGenome();
    // This branch runs only when exactly one gene was both asked for and kept. Asking for two and
    // losing one takes the other branch and uses the dominant allele.
    if (!severalGenes && requestedGenes(request) == 1) {
        for (size_t l = 0; l < 3; ++l) {
            if (request.numbers[l].empty()) continue;
            const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
            const uint32_t num = request.numbers[l].front();
            // The gene exists because missing ones were erased above; the ALLELE choice picks its
            // value.
            const float value = allele.valueOf(*donorGenome.findGene(type, num));
            request.values[l] = {value};
            // The single gene enters with its chosen value and weight 1.0f.
            genome.addGene(type, num, {value}, {1.0f});
        }
    } else {
        for (size_t l = 0; l < 3; ++l) {
            const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
            // Values are rebuilt so that each list stays parallel to its numbers.
            request.values[l].clear();
            for (uint32_t num : request.numbers[l])
                request.values[l].push_back(donorGenome.dominantAlleleValue(type, num));
        }
        genome.addGenes(request);
    }

    // Registration runs inside and outside the box, and only its result decides the logged
    // message.
    const bool added = site.registerGenome(genome, size, *acceptor);
    if (inside) {
        site.addToSite(genome, size, *acceptor);
        GeneticEventSite::subtractSize(*acceptor, size);
    }
    const PopulationRegistry& actedOn = inside ? site.registry() : *processor.populationTemplates;
    // The last entry of the registry acted on is the prototype for seeding; an empty registry
    // seeds nothing.
    if (actedOn.size() > 0) seedEmptyCopies(processor, *coordinates, actedOn.at(actedOn.size() - 1));

    site.logEvent(added
                      ? "HGT: Population with transfered genes " + GeneticEventSite::geneCounts(request) + " was added."
                      : std::string("HGT: Population was not added (appended as a subpopulation)"));
}

void HorizontalTransfer::stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    const GeneticEventSite site(processor, i, j, k);
    PopulationRegistry& registry = site.registry();
    const size_t n = registry.size();
    // An empty site returns before any random draw.
    if (n == 0) return;
    // Both indices are always drawn. When they match, the acceptor moves on; with n 3 and both 2,
    // x becomes 0. With n 1, x and y both stay 0.
    size_t x = static_cast<size_t>(Random::rand()) % n;
    const size_t y = static_cast<size_t>(Random::rand()) % n;
    if (y == x) x = (x + 1) % n;
    PolymorphPopulation& acceptor = registry.at(x);
    const PolymorphPopulation& donor = registry.at(y);
    // This return comes after the two draws, so the random sequence has advanced either way.
    if (acceptor.kind() == 2 || donor.kind() == 2) return;
    // Populations below the minimum size are left alone: every draw is still
    // made, only the effect and its event are skipped.
    const bool leftAlone = GeneticEventSite::belowMinimum(acceptor) || GeneticEventSite::belowMinimum(donor);

    // An acceptor of 5e6 gives 5000; one of 2e9 gives 2e6, capped to 1e6.
    const double size = std::min(STOCHASTIC_SHARE * acceptor.size(), MAX_STOCHASTIC_SIZE);
    // A size too small ends the event before any gene draw. The event is logged only when neither
    // population is below the minimum.
    if (size < PopulationRegistry::MIN_NEW_SIZE) {
        if (!leftAlone) site.logEvent("SHGT: Low size (nothing appended)");
        return;
    }

    const std::array<float, 3> probabilities{processor.horNsProbability, processor.horSsProbability,
                                             processor.horSpProbability};
    const std::array<float, 3> means{Settings::BETA_MEAN_NS, Settings::BETA_MEAN_SS, Settings::BETA_MEAN_SP};
    const std::array<float, 3> dispersions{Settings::BETA_DISP_NS, Settings::BETA_DISP_SS, Settings::BETA_DISP_SP};
    const PopulationGenome& donorGenome = donor.genome();
    GeneRequest request;
    for (size_t l = 0; l < 3; ++l) {
        if (!GeneStretch::takesPart(probabilities[l])) continue;
        const uint32_t type = PopulationGenome::typeOfList(static_cast<int>(l));
        // The N stretch leaves at least one N gene of the donor behind.
        for (uint32_t num : GeneStretch::draw(donorGenome, type, means[l], dispersions[l], l == 0)) {
            // A gene without alleles is skipped before its rank draw.
            const int32_t alleles = donorGenome.getAllelesNumber(type, num);
            if (alleles <= 0) continue;
            // Every allele is equally likely: rank 1 is the greatest, rank
            // `alleles` the smallest.
            const int64_t rank = Random::rand() % alleles + 1;
            // Numbers and values are pushed together, keeping both lists parallel; the allele is
            // read in mode 1 at the drawn rank.
            request.numbers[l].push_back(num);
            request.values[l].push_back(donorGenome.alleleValue(type, num, 1, rank));
        }
    }
    // leftAlone is tested only here, after every draw, so that the sequence matches an event that
    // goes ahead.
    if (requestedGenes(request) == 0 || leftAlone) return;

    // The site is added to and the acceptor reduced without an active-box test; the logged result
    // comes from the templates, not from addToSite.
    PopulationGenome genome = acceptor.genome().dominantGenome();
    genome.addGenes(request);
    const bool added = site.registerGenome(genome, size, acceptor);
    site.addToSite(genome, size, acceptor);
    GeneticEventSite::subtractSize(acceptor, size);
    site.logEvent(added ? "SHGT: Population with transfered genes " + GeneticEventSite::geneCounts(request) +
                              " was added."
                        : std::string("SHGT: Population was not added (appended as a subpopulation)"));
}
