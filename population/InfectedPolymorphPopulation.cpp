/*
 * Models the infected part of a host population together with the virulence genes of the phages it
 * carries. Each step, grow() first grows the population as a plain one. If the infected share is
 * large enough, it then removes that share from the population and registers the released phages
 * with the site's registry. Absorbing more infected individuals merges the genome, the genotype
 * records, the virulence genes and the infection level, weighted by the last-step sizes.
 * lastStepSize_ is the weight for these merges and is refreshed at the end of every grow().
 */
#include "population/InfectedPolymorphPopulation.h"

#include <algorithm>
#include <iostream>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "world/Environment.h"
#include "world/PopulationRegistry.h"

namespace {
// Phages released per infected individual and unit of virulence.
constexpr double BURST_FACTOR = 1000.0;
}  // namespace

// The infection starts active only when some phage amount was given. The host part copies the
// host's genome and values at the new size.
InfectedPolymorphPopulation::InfectedPolymorphPopulation(const PolymorphPopulation& host, double size,
                                                         const GeneList& virulenceGenes, double phageAmount)
    : PolymorphPopulation(host, size),
      virulenceGenes_(virulenceGenes),
      lastStepSize_(size),
      infectionLevel_(phageAmount > 0.0 ? ACTIVE_LEVEL : 0.0f) {}

// Copies the level and virulence genes. The last-step size becomes the new size, so later merges
// weigh this copy by its own size.
InfectedPolymorphPopulation::InfectedPolymorphPopulation(const InfectedPolymorphPopulation& other, double size)
    : PolymorphPopulation(other, size),
      virulenceGenes_(other.virulenceGenes_),
      lastStepSize_(size),
      infectionLevel_(other.infectionLevel_) {}

void InfectedPolymorphPopulation::grow(double siteTotal) {
    // Plain growth runs first, so the infected share below is taken of the grown size.
    PolymorphPopulation::grow(siteTotal);

    // For example, level 0.1 and size 1000 give 100 infected individuals.
    const double infected = static_cast<double>(infectionLevel_) * size();
    // Infected shares and bursts below the minimum population size are not released.
    if (infected >= Settings::minPopulationSize) {
        // Without virulence genes no phages are released, but the infected share still dies below.
        if (!virulenceGenes_.empty()) {
            // The released phages' first gene is weighted by virulence: an
            // allele's share grows with its value.
            const GeneticSpectrumVector& first = virulenceGenes_.front();
            // For example, concentrations {0.5, 0.5} and values {0.2, 0.6} give weighted {0.1,
            // 0.3}, a sum of 0.4. With 100 infected, the burst is 0.4 * 100 * 1000 = 40000 phages.
            std::vector<float> weighted(first.alleleCount());
            float meanVirulence = 0.0f;
            for (size_t a = 0; a < weighted.size(); ++a) {
                weighted[a] = first.concentrations()[a] * first.values()[a];
                meanVirulence += weighted[a];
            }
            const double burst = static_cast<double>(meanVirulence) * infected * BURST_FACTOR;
            // Without a site the phages are lost, but the host still loses its infected share.
            if (burst >= Settings::minPopulationSize && site() != nullptr) {
                GeneList released = virulenceGenes_;
                // The released first gene keeps its number, values and name. Its concentrations
                // become the weighted products, which are not renormalised.
                released.front() = GeneticSpectrumVector(first.num(), first.values(), weighted, GENE_V, first.getName());
                site()->registry().addPhagePopulation(released, burst);
            }
        }
        // The max keeps the size from going negative. After a burst the level drops to 0 until it
        // is reactivated.
        rescale(std::max(0.0, size() - infected));
        infectionLevel_ = 0.0f;
    }

    // The generator is reseeded from the clock on every call. One draw in ten, on average,
    // reactivates the infection whether or not a burst happened.
    Random::srand(static_cast<uint32_t>(Clock::calendarSeconds()));
    if (Random::rand() % 10 == 0) infectionLevel_ = ACTIVE_LEVEL;
    lastStepSize_ = size();
}

void InfectedPolymorphPopulation::appendSubpopulation(const GeneList& /*virulenceGenes*/, double /*addedSize*/) {
    std::cerr << "InfectedPolymorphPopulation::appendSubpopulation (line 119): deprecated method\n";
}

void InfectedPolymorphPopulation::appendSubpopulationWithSpectra(const PopulationGenome& otherGenome,
                                                                 double otherSize, const GeneList& virulenceGenes,
                                                                 double otherLastStepSize,
                                                                 float otherInfectionLevel) {
    // The other genome is merged only when it brings individuals. Genotype records are kept only
    // in population model 1.
    if (otherSize > 0.0) genome().append(otherGenome, otherSize, size());
    if (Settings::POP_MODEL_TYPE == 1)
        for (const Genotype& genotype : buildGenotypes(otherGenome, otherSize)) addGenotype(genotype);
    setSize(size() + otherSize);

    if (otherLastStepSize > 0.0) {
        // The added carriers weigh by their share relative to the carriers they join.
        const auto ratio = static_cast<float>(otherLastStepSize / lastStepSize_);
        // Genes past the shorter list are left untouched.
        const size_t common = std::min(virulenceGenes_.size(), virulenceGenes.size());
        for (size_t g = 0; g < common; ++g) virulenceGenes_[g].merge(virulenceGenes[g], ratio);
    }
    // The level is averaged weighted by last-step sizes. For example, level 0.1 over 200 and level
    // 0 over 600 give (20 + 0) / 800 = 0.025. With both sizes 0 the level is kept.
    const double lastSum = lastStepSize_ + otherLastStepSize;
    if (lastSum > 0.0)
        infectionLevel_ = static_cast<float>((static_cast<double>(infectionLevel_) * lastStepSize_ +
                                              static_cast<double>(otherInfectionLevel) * otherLastStepSize) /
                                             lastSum);
    lastStepSize_ = lastSum;
}

void InfectedPolymorphPopulation::print(std::ostream& out) const {
    out << "Infected:";
    printGenes(out);
}

bool InfectedPolymorphPopulation::susceptibleTo(const GeneList& /*virulenceGenes*/) const { return false; }

int32_t InfectedPolymorphPopulation::kind() const { return 1; }

std::unique_ptr<PolymorphPopulation> InfectedPolymorphPopulation::cloneWithSize(double size) const {
    return std::make_unique<InfectedPolymorphPopulation>(*this, size);
}

// Takes the host genome's code and sets only its V mask, from the carried phages' gene numbers.
GenomeId InfectedPolymorphPopulation::code() const {
    GenomeId id = genome().id();
    id.geneMaskV = geneMask(virulenceGenes_);
    return id;
}
