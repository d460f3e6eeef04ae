#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "population/PolymorphPopulation.h"

class Environment;
class InfectedPolymorphPopulation;
class PhagePolymorphPopulation;

// The per-site population registry: the populations of one site (or the
// processor's population templates). It owns every population, numbers them
// densely in the order they arrive (a population's registry index is its
// position and never changes; nothing is ever removed), keeps one look-up
// entry per population code (the last population entered with that code), and
// keeps the infected and phage populations, which also live in the main list,
// in two side lists of non-owning pointers.
class PopulationRegistry {
public:
    // New populations below this size are not made by the merging forms:
    // the run's minimum population size (MIN_POP_SIZE, 10 by default).
    static inline const double& MIN_NEW_SIZE = Settings::minPopulationSize;

    PopulationRegistry();
    ~PopulationRegistry();
    PopulationRegistry(const PopulationRegistry&) = delete;
    PopulationRegistry& operator=(const PopulationRegistry&) = delete;

    // Makes `site` the site this registry belongs to (not owned; null for the
    // template registry), hands it on to every population, and takes the
    // substrate counts for new populations from it.
    void setSite(Environment* site);
    // The site this registry belongs to, or null.
    Environment* site() const { return site_; }
    // Substrate counts used for new populations when the registry has no
    // site (the form-1 additions set them as well).
    void setSubstrateCounts(uint32_t nsCount, uint32_t ssCount);
    uint32_t nsCount() const { return nsCount_; }
    uint32_t ssCount() const { return ssCount_; }

    // Number of populations (phages and infected ones included).
    size_t size() const { return populations_.size(); }
    // Population by registry index (must be below size()).
    PolymorphPopulation& at(size_t index) { return *populations_.at(index); }
    const PolymorphPopulation& at(size_t index) const { return *populations_.at(index); }
    // The owned populations in index order.
    const std::vector<std::unique_ptr<PolymorphPopulation>>& populations() const { return populations_; }
    // A copy of the population list (non-owning pointers, index order).
    std::vector<PolymorphPopulation*> populationList() const;
    // Index of the population that carries a code, -1 when absent.
    int32_t indexOf(const GenomeId& code) const;
    // Index of the first population in list order that carries a code, -1
    // when absent (a site may hold later copies of a code).
    int32_t firstIndexOf(const GenomeId& code) const;
    // The infected populations, in order of creation (owned by the main list).
    const std::vector<InfectedPolymorphPopulation*>& infected() const { return infected_; }
    // The phage populations, in order of creation (owned by the main list).
    const std::vector<PhagePolymorphPopulation*>& phages() const { return phages_; }
    // Sizes of all populations in index order.
    std::vector<double> sizes() const;
    // Sum of all sizes minus the sum of the phage sizes.
    double totalSize() const;

    // A site's registry made from this (template) registry: one copy of every
    // population with the size given for it by position (0 when the list is
    // short); infected and phage copies are the same objects in the main list
    // and in their side lists. The copy has no site yet.
    std::unique_ptr<PopulationRegistry> copyWithSizes(const std::vector<double>& sizes) const;

    // Form 1 (declarations): a new population from its parameters; its genome
    // gets `name`. A code that is already present is refused with the
    // "Can't add a population, use another addNewPopulation method" lines and
    // nothing is added. Returns the new population or null.
    PolymorphPopulation* addNewPopulation(const std::string& increaserName, uint32_t nsCount, uint32_t ssCount,
                                          const PopulationGenome& genome, double size, double motility, float kDeath,
                                          float kFlow, float cprod, float cconsNsp, float cconsSp,
                                          const std::string& name);
    // Form 2 (gene transfer and loss in a site): a new code makes a population
    // with the prototype's values, the genome and the size in this site and
    // answers true; a present code absorbs the genome and the size (a
    // subpopulation) and answers false. Sizes below MIN_NEW_SIZE change
    // nothing (false).
    bool addNewPopulation(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype);
    // Form 3 (registering a new genome with the templates): as form 2, with
    // the substrate counts for a new population given explicitly.
    bool addNewPopulation(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype,
                          uint32_t nsCount, uint32_t ssCount);
    // Form 4 (transport, template registration): always appends a copy of the
    // prototype (same class, kind 0, 1 or 2) with the size; the code look-up
    // then points to it. Another kind writes "Bad type ID! Population was not
    // added\n" and returns null. The new population lives in this registry's
    // site (callers may set another with setSite on the result).
    PolymorphPopulation* addNewPopulation(const PolymorphPopulation& prototype, double size);

    // Enters `infectedSize` individuals of `host` infected by `phage` (which
    // delivered `phageAmount` particles): a new infected code makes an
    // infected population, a present one absorbs them. Returns that infected
    // population (null when a new one would be below MIN_NEW_SIZE).
    InfectedPolymorphPopulation* addInfectedPopulation(PolymorphPopulation& host, double infectedSize,
                                                       const PhagePolymorphPopulation& phage, double phageAmount);
    // A new phage code makes a phage population ("Virus increaser"); a present
    // one absorbs the genes and the size. Returns that phage population (null
    // when a new one would be below MIN_NEW_SIZE).
    PhagePolymorphPopulation* addPhagePopulation(const GeneList& virulenceGenes, double size);

    // The infection stage of the site's dynamics: phages meet the susceptible
    // populations (encounters 2e-16 * size(p) * size(q) / V per pair, capped by
    // each side's size), infected shares of at least 10 individuals become
    // infected populations, and both sides lose what met (a population left
    // with 10 or fewer individuals is set to 0). Returns, in encounter order,
    // the infected population of every pair that made one (new or absorbing);
    // callers register codes that their templates do not know yet.
    std::vector<InfectedPolymorphPopulation*> infect();

    // Writes the "popCodes.txt" content: the line "Polymorph populations codes"
    // and one line "P<index+1>:\t<code>" per population.
    void writeCodes(std::ostream& out) const;

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    // Takes a population over: gives it the next index and this site, enters
    // its code and, by kind, puts it into a side list.
    PolymorphPopulation* append(std::unique_ptr<PolymorphPopulation> population);
    // Merges a genome and its individuals into an existing population.
    static void absorb(PolymorphPopulation& existing, const PopulationGenome& genome, double size);
    bool addOrMerge(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype,
                    uint32_t nsCount, uint32_t ssCount);

    std::vector<std::unique_ptr<PolymorphPopulation>> populations_;
    std::map<GenomeId, int32_t> codeIndex_;
    std::vector<InfectedPolymorphPopulation*> infected_;
    std::map<int32_t, size_t> infectedIndex_;
    std::vector<PhagePolymorphPopulation*> phages_;
    std::map<int32_t, size_t> phageIndex_;
    Environment* site_ = nullptr;
    uint32_t nsCount_ = 0;
    uint32_t ssCount_ = 0;
};
