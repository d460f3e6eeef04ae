#pragma once
#include <cstdint>
#include <map>

#include "population/PopulationGenome.h"

class PolymorphPopulation;
class PopulationRegistry;

// Finds the template index of a population: the position of the first entry
// of the population templates whose population code equals the population's,
// -1 when there is none. Built once per swap for the writers; the recording
// operations use the one-off scan.
class TemplateLookup {
public:
    // A lookup over the current entries of `templates`.
    explicit TemplateLookup(const PopulationRegistry& templates);

    // The template index of a population code, -1 when none.
    int32_t indexOf(const GenomeId& code) const;
    // The template index of a population, -1 when none.
    int32_t indexOf(const PolymorphPopulation& population) const;

    // The same by scanning the templates once (no lookup kept).
    static int32_t scan(const PopulationRegistry& templates, const PolymorphPopulation& population);

private:
    std::map<GenomeId, int32_t> first_;
};
