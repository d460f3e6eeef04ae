/*
 * Maps a population code to the index of the first template with that code, either through a map
 * built once from the registry or by a linear scan. Both give the same index, or -1 when no
 * template matches.
 */
#include "output/TemplateLookup.h"

#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

TemplateLookup::TemplateLookup(const PopulationRegistry& templates) {
    for (size_t q = 0; q < templates.size(); ++q) {
        // emplace keeps the first entry of a code.
        first_.emplace(templates.at(q).code(), static_cast<int32_t>(q));
    }
}

int32_t TemplateLookup::indexOf(const GenomeId& code) const {
    auto found = first_.find(code);
    return found == first_.end() ? -1 : found->second;
}

int32_t TemplateLookup::indexOf(const PolymorphPopulation& population) const { return indexOf(population.code()); }

int32_t TemplateLookup::scan(const PopulationRegistry& templates, const PolymorphPopulation& population) {
    const GenomeId code = population.code();
    for (size_t q = 0; q < templates.size(); ++q) {
        if (templates.at(q).code() == code) return static_cast<int32_t>(q);
    }
    return -1;
}
