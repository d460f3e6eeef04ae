/*
 * Keeps the populations of one site in an owning list, where each population's position is its
 * registry index. Alongside it are a code-to-index map and side lists of the infected (kind 1) and
 * phage (kind 2) populations, which point into the main list. Every insertion goes through append,
 * which sets the index and site and updates the map and side lists. Most add methods merge an
 * amount into a registered population of the same code instead of adding one, and several refuse
 * new populations below MIN_NEW_SIZE. infect pairs every phage with every susceptible population,
 * caps the encounters, moves the infected share into infected populations and shrinks both sides.
 */
#include "world/PopulationRegistry.h"

#include <algorithm>
#include <iostream>

#include "base/Settings.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "world/Environment.h"

namespace {
// Phage-population encounters per generation and unit of size product and volume.
constexpr double ENCOUNTER_RATE = 2e-16;
}  // namespace

PopulationRegistry::PopulationRegistry() = default;

PopulationRegistry::~PopulationRegistry() {
    // The side lists only point into the main list: drop them first, then
    // free every population once.
    infected_.clear();
    phages_.clear();
    populations_.clear();
}

// Passes the site to every population. When the site is not null, the store counts are taken from
// its substrates; with null, the counts set before are kept.
void PopulationRegistry::setSite(Environment* site) {
    site_ = site;
    for (auto& population : populations_) population->setSite(site);
    if (site != nullptr) {
        nsCount_ = site->substrates().nsCount();
        ssCount_ = site->substrates().ssCount();
    }
}

void PopulationRegistry::setSubstrateCounts(uint32_t nsCount, uint32_t ssCount) {
    nsCount_ = nsCount;
    ssCount_ = ssCount;
}

// Non-owning pointers in registry order, valid only while the registry holds those populations.
std::vector<PolymorphPopulation*> PopulationRegistry::populationList() const {
    std::vector<PolymorphPopulation*> list;
    list.reserve(populations_.size());
    for (const auto& population : populations_) list.push_back(population.get());
    return list;
}

// The map holds, for each code, the index of the last population appended with it. firstIndexOf
// scans for the first one in registry order instead, so the two differ when a code was appended
// twice.
int32_t PopulationRegistry::indexOf(const GenomeId& code) const {
    auto it = codeIndex_.find(code);
    return it == codeIndex_.end() ? -1 : it->second;
}

int32_t PopulationRegistry::firstIndexOf(const GenomeId& code) const {
    for (size_t p = 0; p < populations_.size(); ++p)
        if (populations_[p]->code() == code) return static_cast<int32_t>(p);
    return -1;
}

std::vector<double> PopulationRegistry::sizes() const {
    std::vector<double> result;
    result.reserve(populations_.size());
    for (const auto& population : populations_) result.push_back(population->size());
    return result;
}

// Phages are also in the main list, so their sizes are subtracted from the sum. For example, sizes
// 10 and 5 plus a phage of 3 give 18 - 3 = 15.
double PopulationRegistry::totalSize() const {
    double total = 0.0;
    for (const auto& population : populations_) total += population->size();
    double phageTotal = 0.0;
    for (const auto* phage : phages_) phageTotal += phage->size();
    return total - phageTotal;
}

// The index is read before the push, so the first population gets 0. The map entry is overwritten
// when the code is already there, so it always names the newest population with that code.
PolymorphPopulation* PopulationRegistry::append(std::unique_ptr<PolymorphPopulation> population) {
    const auto index = static_cast<int32_t>(populations_.size());
    population->setRegistryIndex(index);
    population->setSite(site_);
    PolymorphPopulation* entered = population.get();
    populations_.push_back(std::move(population));
    codeIndex_[entered->code()] = index;
    // Kinds 1 and 2 join a side list only when the dynamic type matches; the side index maps
    // record each one's place in its list.
    if (entered->kind() == 1) {
        if (auto* infected = dynamic_cast<InfectedPolymorphPopulation*>(entered)) {
            infectedIndex_[index] = infected_.size();
            infected_.push_back(infected);
        }
    } else if (entered->kind() == 2) {
        if (auto* phage = dynamic_cast<PhagePolymorphPopulation*>(entered)) {
            phageIndex_[index] = phages_.size();
            phages_.push_back(phage);
        }
    }
    return entered;
}

// Clones every population with the size at its index, or 0 where sizes is shorter. For example,
// three populations and sizes {4, 2} give 4, 2 and 0.
std::unique_ptr<PopulationRegistry> PopulationRegistry::copyWithSizes(const std::vector<double>& sizes) const {
    auto copy = std::make_unique<PopulationRegistry>();
    copy->nsCount_ = nsCount_;
    copy->ssCount_ = ssCount_;
    for (size_t i = 0; i < populations_.size(); ++i) {
        const double size = i < sizes.size() ? sizes[i] : 0.0;
        copy->append(populations_[i]->cloneWithSize(size));
    }
    // Every code points, as here, to the last population entered with it.
    return copy;
}

PolymorphPopulation* PopulationRegistry::addNewPopulation(const std::string& increaserName, uint32_t nsCount,
                                                          uint32_t ssCount, const PopulationGenome& genome,
                                                          double size, double motility, float kDeath, float kFlow,
                                                          float cprod, float cconsNsp, float cconsSp,
                                                          const std::string& name) {
    // A genome whose code is already registered is refused and reported on stderr; this overload
    // never merges.
    auto it = codeIndex_.find(genome.id());
    if (it != codeIndex_.end()) {
        std::cerr << "Can't add a population, use another addNewPopulation method" << std::endl;
        std::cerr << "it->first = " << it->first << "\tit->second = " << it->second << std::endl;
        std::cerr << genome.id() << " == " << it->first << " ? " << (genome.id() == it->first) << std::endl;
        return nullptr;
    }
    // Without a site, the caller's store counts become the registry's, so later phage populations
    // and prototype-based additions use the same counts.
    if (site_ == nullptr) setSubstrateCounts(nsCount, ssCount);
    PopulationParameters parameters;
    parameters.trophicName = increaserName;
    parameters.motility = motility;
    parameters.kDeath = kDeath;
    parameters.kFlow = kFlow;
    parameters.cprod = cprod;
    parameters.cconsNsp = cconsNsp;
    parameters.cconsSp = cconsSp;
    parameters.nsCount = nsCount;
    parameters.ssCount = ssCount;
    // The name is set on a copy, leaving the caller's genome unchanged.
    PopulationGenome named = genome;
    named.setName(name);
    return append(std::make_unique<PolymorphPopulation>(site_, size, named, parameters));
}

// The genome is given the size from before the merge, which is why setSize comes last.
void PopulationRegistry::absorb(PolymorphPopulation& existing, const PopulationGenome& genome, double size) {
    existing.genome().append(genome, size, existing.size());
    // The genotype list follows the size, so that the next growth keeps the
    // absorbed individuals.
    if (Settings::POP_MODEL_TYPE == 1)
        for (const Genotype& genotype : PolymorphPopulation::buildGenotypes(genome, size))
            existing.addGenotype(genotype);
    existing.setSize(existing.size() + size);
}

bool PopulationRegistry::addOrMerge(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype,
                                    uint32_t nsCount, uint32_t ssCount) {
    // Amounts below MIN_NEW_SIZE are dropped even when the code is registered. A merge returns
    // false, like a drop, so true means only that a population was appended.
    if (size < MIN_NEW_SIZE) return false;
    const int32_t index = indexOf(genome.id());
    if (index >= 0) {
        absorb(*populations_[static_cast<size_t>(index)], genome, size);
        return false;
    }
    // The new population copies the prototype's parameters but takes the given store counts.
    PopulationParameters parameters = prototype.parameters();
    parameters.nsCount = nsCount;
    parameters.ssCount = ssCount;
    append(std::make_unique<PolymorphPopulation>(site_, size, genome, parameters));
    return true;
}

bool PopulationRegistry::addNewPopulation(const PopulationGenome& genome, double size,
                                          const PolymorphPopulation& prototype) {
    // Without a site of its own the registry sizes the stores as the prototype's.
    const bool known = site_ != nullptr || nsCount_ + ssCount_ > 0;
    // Counts are known from the site or from setSubstrateCounts. Without a site and with both
    // counts zero, the prototype's store lengths are used.
    const uint32_t ns = known ? nsCount_ : static_cast<uint32_t>(prototype.nsStore().size());
    const uint32_t ss = known ? ssCount_ : static_cast<uint32_t>(prototype.ssStore().size());
    return addOrMerge(genome, size, prototype, ns, ss);
}

bool PopulationRegistry::addNewPopulation(const PopulationGenome& genome, double size,
                                          const PolymorphPopulation& prototype, uint32_t nsCount, uint32_t ssCount) {
    return addOrMerge(genome, size, prototype, nsCount, ssCount);
}

// Clones the prototype for kinds 0 to 2 only, with no merge by code and no minimum size; a code
// already registered then maps to the clone.
PolymorphPopulation* PopulationRegistry::addNewPopulation(const PolymorphPopulation& prototype, double size) {
    switch (prototype.kind()) {
        case 0:
        case 1:
        case 2:
            return append(prototype.cloneWithSize(size));
        default:
            std::cerr << "Bad type ID! Population was not added\n";
            return nullptr;
    }
}

InfectedPolymorphPopulation* PopulationRegistry::addInfectedPopulation(PolymorphPopulation& host,
                                                                       double infectedSize,
                                                                       const PhagePolymorphPopulation& phage,
                                                                       double phageAmount) {
    // The infected code is the host's code with the phage's gene mask as geneMaskV. One infected
    // population therefore collects every host of that code hit by phages with the same mask.
    GenomeId code = host.code();
    code.geneMaskV = PolymorphPopulation::geneMask(phage.virulenceGenes());
    const int32_t index = indexOf(code);
    if (index >= 0) {
        // If the population under that code is not an infected one, a new infected population is
        // made, and append then points the code at it.
        if (auto* existing = dynamic_cast<InfectedPolymorphPopulation*>(populations_[static_cast<size_t>(index)].get())) {
            // A merge takes the amount even below MIN_NEW_SIZE. The level is ACTIVE_LEVEL when
            // phageAmount is positive, else 0.
            const float level = phageAmount > 0.0 ? InfectedPolymorphPopulation::ACTIVE_LEVEL : 0.0f;
            existing->appendSubpopulationWithSpectra(host.genome(), infectedSize, phage.virulenceGenes(),
                                                     infectedSize, level);
            return existing;
        }
    }
    if (infectedSize < MIN_NEW_SIZE) return nullptr;
    auto infected = std::make_unique<InfectedPolymorphPopulation>(host, infectedSize, phage.virulenceGenes(),
                                                                  phageAmount);
    return static_cast<InfectedPolymorphPopulation*>(append(std::move(infected)));
}

PhagePolymorphPopulation* PopulationRegistry::addPhagePopulation(const GeneList& virulenceGenes, double size) {
    // As with infected populations, a registered phage of this code absorbs the amount at any
    // size; only a new phage population needs MIN_NEW_SIZE.
    const int32_t index = indexOf(PhagePolymorphPopulation::codeOf(virulenceGenes));
    if (index >= 0) {
        if (auto* existing = dynamic_cast<PhagePolymorphPopulation*>(populations_[static_cast<size_t>(index)].get())) {
            existing->appendSubpopulation(virulenceGenes, size);
            return existing;
        }
    }
    if (size < MIN_NEW_SIZE) return nullptr;
    auto phage = std::make_unique<PhagePolymorphPopulation>(site_, virulenceGenes, size, nsCount_, ssCount_);
    return static_cast<PhagePolymorphPopulation*>(append(std::move(phage)));
}

// Returns the infected population of each pair that produced or grew one, so the same population
// can appear more than once.
std::vector<InfectedPolymorphPopulation*> PopulationRegistry::infect() {
    std::vector<InfectedPolymorphPopulation*> result;
    if (site_ == nullptr || phages_.empty()) return result;
    const auto volume = static_cast<double>(site_->volume());
    // A volume that is zero, negative or NaN leaves nothing to divide by, so no infection happens.
    if (!(volume > 0.0)) return result;

    // The populations and phages present when the stage starts; infected
    // populations made here are appended behind them and take no part.
    const size_t populationCount = populations_.size();
    // The phages are copied at the start; only the first populationCount entries of the main list
    // take part.
    const std::vector<PhagePolymorphPopulation*> phages = phages_;
    // For example, sizes 1e8 and 1e9 in volume 1 give 1e17 / 1 * 2e-16 = 20 encounters.
    auto encounters = [volume](double a, double b) { return a * b / volume * ENCOUNTER_RATE; };

    // First pass: the encounters each population and each phage would have.
    std::vector<double> encP(populationCount, 0.0);
    std::vector<double> encQ(phages.size(), 0.0);
    for (size_t q = 0; q < phages.size(); ++q) {
        const GeneList& genes = phages[q]->virulenceGenes();
        for (size_t p = 0; p < populationCount; ++p) {
            const PolymorphPopulation& population = *populations_[p];
            if (!population.susceptibleTo(genes)) continue;
            const double e = encounters(population.size(), phages[q]->size());
            encP[p] += e;
            encQ[q] += e;
        }
    }

    // Second pass: nobody meets more partners than it has individuals; the
    // sizes are the current ones, lowered by the phages met before.
    for (size_t q = 0; q < phages.size(); ++q) {
        PhagePolymorphPopulation& phage = *phages[q];
        const GeneList& genes = phage.virulenceGenes();
        for (size_t p = 0; p < populationCount; ++p) {
            PolymorphPopulation& population = *populations_[p];
            if (!population.susceptibleTo(genes)) continue;
            const double e = encounters(population.size(), phage.size());
            double eP = e;
            // When a population's total encounters exceed its size, each pair's share is divided
            // by that ratio. For example, size 10 with encP 40 turns e = 8 into 2. eQ is capped
            // the same way for the phage.
            if (population.size() > 0.0 && encP[p] / population.size() > 1.0) eP = e / (encP[p] / population.size());
            double eQ = e;
            if (phage.size() > 0.0 && encQ[q] / phage.size() > 1.0) eQ = e / (encQ[q] / phage.size());
            // Infected shares below the minimum population size make no
            // infected population; populations left at or below it die out.
            if (eP >= Settings::minPopulationSize)
                if (auto* infected = addInfectedPopulation(population, eP, phage, eQ)) result.push_back(infected);
            // The host loses eP and the phage eQ, never going below 0. A host left at or below
            // minPopulationSize is set to 0.
            double left = population.size() - eP;
            if (left <= Settings::minPopulationSize) left = 0.0;
            population.rescale(left);
            phage.rescale(std::max(0.0, phage.size() - eQ));
        }
    }
    return result;
}

// Numbers the populations from P1, in registry order.
void PopulationRegistry::writeCodes(std::ostream& out) const {
    out << "Polymorph populations codes\n";
    for (size_t i = 0; i < populations_.size(); ++i) {
        out << "P" << i + 1 << ":\t";
        populations_[i]->writeCode(out);
        out << "\n";
    }
}
