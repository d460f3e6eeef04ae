/*
 * Runs one generation of a site's dynamics in a fixed order: demand, uptake, synthesis, growth on
 * growth generations, then phage infection. Demand fills the per-population demands and the site
 * totals. Uptake scales the offers by the first nonspecific total and lets each population take
 * from the concentrations as they stood at the stage start. It then removes the summed takes and
 * zeroes the totals. runDeferred skips infection and reports growth in a Deferred value; the
 * scratch lists are members reused on every call.
 */
#include "world/DynamicsStep.h"

#include <algorithm>
#include <cstddef>

#include "base/Settings.h"
#include "growth/GenotypeGrowth.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/PopulationRegistry.h"

// Demands are scaled down once the first nonspecific total reaches volume minus DEMAND_THRESHOLD,
// by a factor of volume / total; for example, a total of 20 in volume 10 gives 0.5 when 20 reaches
// the limit. Below the limit the factor is 1.
float DynamicsStep::demandFactor(float nsDemandTotal0, float volume) {
    const float limit = volume - DEMAND_THRESHOLD;
    return nsDemandTotal0 >= limit ? volume / nsDemandTotal0 : 1.0f;
}

// Growth runs when generation - 1 is a multiple of the period, so antiviscosity 3 gives
// generations 1, 4, 7. Generation 0 gives -1 % 3 = -1 and does not grow, and an antiviscosity of 0
// counts as 1.
bool DynamicsStep::isGrowthGeneration(int32_t generation, uint64_t antiviscosity) {
    const int64_t period = antiviscosity == 0 ? 1 : static_cast<int64_t>(antiviscosity);
    return (static_cast<int64_t>(generation) - 1) % period == 0;
}

// The returned list is the member infected_, which is emptied at the start of the next call, so it
// must be used before running again.
const std::vector<PolymorphPopulation*>& DynamicsStep::run(Environment& site, int32_t generation,
                                                          uint64_t antiviscosity) {
    PopulationRegistry& registry = site.registry();
    infected_.clear();

    // 1. Demand: every population writes its demand and adds it to the site's
    // totals.
    for (size_t p = 0; p < registry.size(); ++p) registry.at(p).demand();

    // 2. Uptake.
    uptake(site);

    // 3. Synthesis: production goes to the site, the strategy sets the next one.
    for (size_t p = 0; p < registry.size(); ++p) registry.at(p).synthesise();

    // 4. Site total of non-phage individuals.
    const double total = registry.totalSize();

    // 5. Growth. The populations present when the stage starts grow; phages
    // released by bursting infected populations wait for the next growth.
    if (isGrowthGeneration(generation, antiviscosity)) {
        const size_t count = registry.size();
        for (size_t p = 0; p < count; ++p) {
            PolymorphPopulation& population = registry.at(p);
            Settings::currentPopulationIndex = population.registryIndex();
            population.grow(total);
        }
        // This counter goes up once per site and growth generation, not once per population.
        ++Settings::growthCounter;
    }

    // 6. Infection by the site's phages.
    if (!registry.phages().empty()) {
        // Null results from infect are dropped.
        for (InfectedPolymorphPopulation* made : registry.infect())
            if (made != nullptr) infected_.push_back(made);
    }
    return infected_;
}

// Instead of writing Settings, this counts the populations grown, keeps the registry index of the
// last one and sets grew; infected_ is left untouched.
DynamicsStep::Deferred DynamicsStep::runDeferred(Environment& site, int32_t generation, uint64_t antiviscosity) {
    PopulationRegistry& registry = site.registry();
    Deferred deferred;
    for (size_t p = 0; p < registry.size(); ++p) registry.at(p).demand();
    uptake(site);
    for (size_t p = 0; p < registry.size(); ++p) registry.at(p).synthesise();
    const double total = registry.totalSize();
    if (isGrowthGeneration(generation, antiviscosity)) {
        const size_t count = registry.size();
        // GenotypeGrowth is pointed at deferred.reseeds only for this loop.
        GenotypeGrowth::countReseedsIn(&deferred.reseeds);
        for (size_t p = 0; p < count; ++p) {
            PolymorphPopulation& population = registry.at(p);
            deferred.lastIndex = population.registryIndex();
            ++deferred.visited;
            population.grow(total);
        }
        // Resetting the pointer keeps any later growth from writing through a pointer to this
        // local object.
        GenotypeGrowth::countReseedsIn(nullptr);
        deferred.grew = true;
    }
    return deferred;
}

void DynamicsStep::uptake(Environment& site) {
    PopulationRegistry& registry = site.registry();
    std::vector<float>& nsDemandTotal = site.nsDemandTotal();
    std::vector<float>& ssDemandTotal = site.ssDemandTotal();
    const std::vector<float>& nsConcentrations = site.nsConcentrations();
    const std::vector<float>& ssConcentrations = site.ssConcentrations();
    const size_t nsCount = nsConcentrations.size();
    const size_t ssCount = ssConcentrations.size();

    // A world without nonspecific substrates has no demand to scale by.
    const float factor = nsDemandTotal.empty() ? 1.0f : demandFactor(nsDemandTotal[0], site.volume());

    // The scratch arrays only grow. Only the first nsCount and ssCount entries are zeroed and
    // used, so a site with fewer substrates reuses the same storage.
    if (consumedNS_.size() < nsCount) consumedNS_.resize(nsCount);
    if (consumedSS_.size() < ssCount) consumedSS_.resize(ssCount);
    std::fill(consumedNS_.begin(), consumedNS_.begin() + static_cast<std::ptrdiff_t>(nsCount), 0.0);
    std::fill(consumedSS_.begin(), consumedSS_.begin() + static_cast<std::ptrdiff_t>(ssCount), 0.0);

    // The list as it stands when the stage starts.
    populations_.clear();
    for (size_t p = 0; p < registry.size(); ++p) populations_.push_back(&registry.at(p));

    // Offered molecules: (factor * 0.001 * demand in single precision)
    // * 6.02e23 * concentration. Concentrations are not lowered between
    // populations: everybody sees the state at the start of the stage.
    const auto offer = [factor](float demand, float concentration) {
        // With factor 1, demand 2 and concentration 0.5, the volume is 0.001 * 2 = 0.002 litres,
        // which times 6.02e23 and 0.5 gives 6.02e20 molecules offered.
        const float volumeLitres = factor * LITRE_FACTOR * demand;
        return static_cast<double>(volumeLitres) * AVOGADRO * static_cast<double>(concentration);
    };
    for (PolymorphPopulation* population : populations_) {
        const std::vector<float>& ssDemand = population->ssDemand();
        for (size_t s = 0; s < ssDemand.size() && s < ssCount; ++s) {
            // The negated test also skips a NaN demand.
            if (!(ssDemand[s] >= DEMAND_THRESHOLD)) continue;
            consumedSS_[s] += population->takeSpecific(static_cast<int32_t>(s), offer(ssDemand[s], ssConcentrations[s]));
        }
        const std::vector<float>& nsDemand = population->nsDemand();
        for (size_t s = 0; s < nsDemand.size() && s < nsCount; ++s) {
            if (!(nsDemand[s] >= DEMAND_THRESHOLD)) continue;
            consumedNS_[s] +=
                population->takeNonspecific(static_cast<int32_t>(s), offer(nsDemand[s], nsConcentrations[s]));
        }
    }

    // Takes are removed only after every population has taken, once per substrate with its sum.
    // The totals are then zeroed because the demand stage adds onto them.
    for (size_t s = 0; s < ssCount; ++s) site.removeSpecificMolecules(static_cast<int32_t>(s), consumedSS_[s]);
    std::fill(ssDemandTotal.begin(), ssDemandTotal.end(), 0.0f);
    for (size_t s = 0; s < nsCount; ++s) site.removeNonspecificMolecules(static_cast<int32_t>(s), consumedNS_[s]);
    std::fill(nsDemandTotal.begin(), nsDemandTotal.end(), 0.0f);
}
