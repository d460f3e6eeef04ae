#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "population/PopulationGenome.h"

class Environment;
class GenotypeSnapshots;
class Lattice3D;
class PopulationRegistry;
class TemplateLookup;

// What the statistics writers read besides the history's buffers: the live
// lattice (for the site volume at (0, 0, 0) and the sites' current
// registries), the population templates, the substrate and population names,
// the generation counter and the declared volume. A context is made from the
// processor for one swap or one set-up call; it owns nothing of the
// processor's. For writing while the run goes on, a context captures what the
// writers need of the sites' registries and works on its own copy of the
// templates (see capture).
class StatisticsContext {
public:
    // Named gene slots of a population: slot number and gene name.
    using SlotNames = std::vector<std::pair<size_t, std::string>>;
    // One population of a site as the writers see it at a swap: its
    // template, its code and its named gene slots. Populations with the same
    // slot names share one list (a capture keeps one per distinct list).
    struct SitePopulation {
        int32_t templateIndex = -1;
        GenomeId code;
        std::shared_ptr<const SlotNames> slotNames;
        const SlotNames& slots() const;
    };

    // The processor's current state.
    static StatisticsContext fromProcessor();

    // Captures the populations of every site of an nx * ny * nz lattice (see
    // populationsAt) and the volume of the site at (0, 0, 0), copies the
    // templates (the context owns the copy and `templates` points to it) and
    // forgets the lattice: the writers can then run beside the simulation.
    // With `withGenotypes`, the genotype lists of every population are
    // captured too (see genotypes).
    void capture(uint64_t nx, uint64_t ny, uint64_t nz, bool withGenotypes = false);
    // The captured populations of the site at flat index `site`, in registry
    // order; empty when the site was not captured.
    std::span<const SitePopulation> populationsAt(size_t site) const;
    // The genotype lists captured with the sites (null when they were not).
    const GenotypeSnapshots* genotypes() const { return genotypes_.get(); }
    // The volume of the site at (0, 0, 0): the live site's, or the captured
    // one; 0 when there is none.
    float firstSiteVolume() const;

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

    // The populations of one registry as a capture takes them (template
    // indices looked up in `lookup`, none when it is null).
    static std::vector<SitePopulation> sitePopulations(const PopulationRegistry& registry,
                                                       const TemplateLookup* lookup);

private:
    // The distinct slot-name lists of a capture, by population code.
    using SlotNameTable = std::map<GenomeId, std::vector<std::shared_ptr<const SlotNames>>>;
    // Appends the populations of a registry to `out`; with a table, equal
    // slot-name lists share the table's copy.
    static void appendSitePopulations(const PopulationRegistry& registry, const TemplateLookup* lookup,
                                      SlotNameTable* names, std::vector<SitePopulation>& out);

    // The captured populations of every site, site after site (flat index
    // order), and the end of each site's populations there.
    std::vector<SitePopulation> populations_;
    std::vector<uint32_t> siteEnds_;
    float firstSiteVolume_ = 0.0f;
    bool volumeCaptured_ = false;
    // The templates' copy of a captured context (shared by its copies).
    std::shared_ptr<PopulationRegistry> ownedTemplates_;
    std::shared_ptr<GenotypeSnapshots> genotypes_;
};
