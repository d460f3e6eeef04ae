#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Environment;
class Lattice3D;
class PopulationRegistry;

// What the statistics writers read besides the history's buffers: the live
// lattice (for the site volume at (0, 0, 0) and the sites' current
// registries), the population templates, the substrate and population names,
// the generation counter and the declared volume. Nothing is owned; a context
// is made from the processor for one swap or one set-up call.
class StatisticsContext {
public:
    // The processor's current state.
    static StatisticsContext fromProcessor();

    // The site at (x, y, z), null when there is no lattice or no such site.
    const Environment* siteAt(uint64_t x, uint64_t y, uint64_t z) const;
    // The current registry of the site at (x, y, z), null when there is no site.
    const PopulationRegistry* registryAt(uint64_t x, uint64_t y, uint64_t z) const;
    // Number of population templates (T).
    size_t templateCount() const;

    // The lattice (not owned; may be null).
    const Lattice3D* lattice = nullptr;
    // The population templates (not owned; may be null). The whole-lattice
    // spectra mark the genes of these templates.
    PopulationRegistry* templates = nullptr;
    // Names declared with POP_NAME, in order.
    std::vector<std::string> populationNames;
    // Substrate names, in number order.
    std::vector<std::string> nsNames;
    std::vector<std::string> ssNames;
    // The processor's generation counter.
    int32_t generation = 0;
    // The declared volume of the whole lattice (VOLUME).
    float volume = 0.0f;
};
