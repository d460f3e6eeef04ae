/*
 * Models a phage population that owns a list of virulence genes and an empty genome whose trophic
 * strategy index matches no strategy. It overrides every uptake, synthesis and demand step with
 * one that does nothing, so phages never change the site's substrates. Its size changes only by
 * absorbing more phages of the same kind, which merges their virulence genes, and by dying out in
 * grow() when it is too small. Its code is the genome's code with the V mask of its gene numbers,
 * and codeOf() builds such a code without an existing population.
 */
#include "population/PhagePolymorphPopulation.h"

#include <algorithm>

#include "base/Settings.h"

namespace {
// Trophic strategy index of phages: the index of a name that is not in the table.
constexpr uint32_t NO_STRATEGY = 0xFFFFFFFFu;

// Only the trophic name and the store counts are set; every other parameter keeps its default. The
// stores keep per-substrate vectors sized like those of other populations.
PopulationParameters phageParameters(uint32_t nsCount, uint32_t ssCount) {
    PopulationParameters parameters;
    parameters.trophicName = PhagePolymorphPopulation::TROPHIC_NAME;
    parameters.nsCount = nsCount;
    parameters.ssCount = ssCount;
    return parameters;
}
}  // namespace

// The genome is empty in all five gene lists, so gene counts are 0 and no substrate entry is used.
PhagePolymorphPopulation::PhagePolymorphPopulation(Environment* site, const GeneList& virulenceGenes, double size,
                                                   uint32_t nsCount, uint32_t ssCount)
    : PolymorphPopulation(site, size, PopulationGenome(NO_STRATEGY, 0, {}, {}, {}, {}, {}),
                          phageParameters(nsCount, ssCount)),
      virulenceGenes_(virulenceGenes) {}

PhagePolymorphPopulation::PhagePolymorphPopulation(const PhagePolymorphPopulation& other, double size)
    : PolymorphPopulation(other, size), virulenceGenes_(other.virulenceGenes_) {}

void PhagePolymorphPopulation::demand() {}

// Returning 0 means nothing is taken out of the site for any substrate.
double PhagePolymorphPopulation::takeSpecific(int32_t /*s*/, double /*offered*/) { return 0.0; }

double PhagePolymorphPopulation::takeNonspecific(int32_t /*s*/, double /*offered*/) { return 0.0; }

void PhagePolymorphPopulation::synthesise() {}

// The check uses <=, so a population of exactly the minimum size also drops to 0.
void PhagePolymorphPopulation::grow(double /*siteTotal*/) {
    // Phages at or below the minimum population size die out.
    if (size() <= Settings::minPopulationSize) rescale(0.0);
}

// The merge happens before the size grows, so the ratio compares the added phages with the phages
// already present. For example, 200 joining 800 gives 0.25.
void PhagePolymorphPopulation::appendSubpopulation(const GeneList& virulenceGenes, double addedSize) {
    if (addedSize > 0.0) {
        // The added phages weigh by their share relative to the phages they join.
        const auto ratio = static_cast<float>(addedSize / size());
        const size_t common = std::min(virulenceGenes_.size(), virulenceGenes.size());
        for (size_t g = 0; g < common; ++g) virulenceGenes_[g].merge(virulenceGenes[g], ratio);
    }
    // rescale also keeps the genotype records in step in population model 1.
    rescale(size() + addedSize);
}

void PhagePolymorphPopulation::print(std::ostream& out) const {
    out << "Phage:";
    // Each virulence gene is printed as its name followed by tab-separated (value, concentration)
    // pairs.
    for (const auto& gene : virulenceGenes_) {
        out << "\t# " << gene.getName();
        for (size_t a = 0; a < gene.alleleCount(); ++a)
            out << "\t(" << gene.values()[a] << ", " << gene.concentrations()[a] << ")";
    }
}

bool PhagePolymorphPopulation::susceptibleTo(const GeneList& /*virulenceGenes*/) const { return false; }

void PhagePolymorphPopulation::synthesis() {}

void PhagePolymorphPopulation::postSynthesisUpdate() {}

// Kind 2 is the value that growIfNotPhage() tests for.
int32_t PhagePolymorphPopulation::kind() const { return 2; }

std::unique_ptr<PolymorphPopulation> PhagePolymorphPopulation::cloneWithSize(double size) const {
    return std::make_unique<PhagePolymorphPopulation>(*this, size);
}

GenomeId PhagePolymorphPopulation::code() const {
    GenomeId id = genome().id();
    id.geneMaskV = geneMask(virulenceGenes_);
    return id;
}

// All other fields keep their defaults; only the strategy index and the V mask are set.
GenomeId PhagePolymorphPopulation::codeOf(const GeneList& virulenceGenes) {
    GenomeId id;
    id.increaserIndex = NO_STRATEGY;
    id.geneMaskV = geneMask(virulenceGenes);
    return id;
}
