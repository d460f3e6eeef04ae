/*
 * Keeps a per-site copy of what an allele merge reads, so the apply pass can read a source
 * population as it was before the pass. Each site's copy is made at most once per pass, and a
 * per-site stamp records the pass that made it. copySite packs every population's allele values,
 * concentrations and per-value tolerances into three flat lists of equal length, padded with zeros
 * to a multiple of lane. It also builds a layout key so that two populations can be compared for
 * shape cheaply. prefetchStep lets a caller walk the chain of objects a copy will read several
 * sites ahead.
 */
#include "world/GenomeSnapshot.h"

#include <algorithm>

#include "base/CacheLines.h"

#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

void GenomeSnapshot::begin(const Lattice3D& lattice) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (sites_.size() != siteCount) sites_.resize(siteCount);
    if (stamps_.size() != siteCount) stamps_.assign(siteCount, 0);
    // Bumping stamp_ marks every site as not yet copied without clearing any copy. Stamps reset to
    // 0 when the site count changes can never match, because stamp_ is at least 1 after this line.
    ++stamp_;
}

void GenomeSnapshot::copy(size_t s, const Environment* site) {
    // A site copied earlier in this pass is not copied again, so its copy keeps the state from
    // before the apply pass changed it. Each call writes only element s of stamps_ and sites_,
    // which is why threads may copy different sites at once.
    if (s >= sites_.size() || stamps_[s] == stamp_) return;
    stamps_[s] = stamp_;
    // A missing site reads as one with no populations, so has() is false for every index of it.
    if (site == nullptr) {
        sites_[s].populations.clear();
        return;
    }
    copySite(site->registry(), sites_[s]);
}

bool GenomeSnapshot::Genome::sameGenes(const Genome& other) const {
    const PopulationCopy& a = *population_;
    const PopulationCopy& b = *other.population_;
    // The total value count and each list's gene count (offsets taken relative to firstGene[0])
    // must match before genes are compared, so the gene loop stays inside both copies.
    if (a.valueCount != b.valueCount) return false;
    for (size_t list = 1; list < a.firstGene.size(); ++list)
        if (a.firstGene[list] - a.firstGene[0] != b.firstGene[list] - b.firstGene[0]) return false;
    const GeneCopy* mine = genes();
    const GeneCopy* theirs = other.genes();
    const uint32_t geneCount = a.firstGene[5] - a.firstGene[0];
    for (uint32_t g = 0; g < geneCount; ++g)
        if (mine[g].count != theirs[g].count) return false;
    return true;
}

uint64_t GenomeSnapshot::layoutKey(const PopulationGenome& genome) {
    uint64_t key = 0;
    size_t genes = 0;
    // Worked example: N genes with 2 and 3 alleles and no other genes give digits 3,4 and then
    // four separator 0 digits, 0x340000. Twelve gene digits plus four separators fill exactly 64
    // bits, and a count of 14 is the largest whose digit (15) fits in 4 bits.
    for (int list = 0; list < 5; ++list) {
        if (list > 0) key <<= 4;
        for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
            if (gene.alleleCount() > 14) return noKey;
            key = key << 4 | (gene.alleleCount() + 1);
            ++genes;
        }
    }
    return genes <= 12 ? key : noKey;
}

void GenomeSnapshot::prefetchStep(size_t step, const Environment& site) {
    const auto& populations = site.registry().populations();
    // Each step touches only objects whose addresses the step before brought in. Step 3 fetches
    // just the leading bytes of each population object, and the default step fetches the allele
    // arrays themselves.
    switch (step) {
        case 0:
            prefetchLines(&site, sizeof(Environment));
            break;
        case 1:
            prefetchLines(&site.registry(), sizeof(PopulationRegistry));
            break;
        case 2:
            prefetchLines(populations.data(), populations.size() * sizeof(populations[0]));
            break;
        case 3:
            for (const auto& population : populations) prefetchLines(population.get(), 192);
            break;
        case 4:
            for (const auto& population : populations) {
                const PopulationGenome& genome = population->genome();
                for (int list = 0; list < 5; ++list) {
                    const GeneList& genes = genome.genes(PopulationGenome::typeOfList(list));
                    prefetchLines(genes.data(), genes.size() * sizeof(GeneticSpectrumVector));
                }
            }
            break;
        default:
            for (const auto& population : populations) {
                const PopulationGenome& genome = population->genome();
                for (int list = 0; list < 5; ++list)
                    for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
                        prefetchLines(gene.values().data(), gene.values().size() * sizeof(float));
                        prefetchLines(gene.concentrations().data(), gene.concentrations().size() * sizeof(float));
                    }
            }
            break;
    }
}

void GenomeSnapshot::take(const Lattice3D& lattice, int threads) {
    begin(lattice);
    const auto count = static_cast<int64_t>(sites_.size());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    // A flat index splits as x = s / (ny*nz), y = s / nz % ny, z = s % nz. With ny = 4 and nz = 5,
    // s = 27 gives site (1, 1, 2).
    for (int64_t s = 0; s < count; ++s) {
        const auto flat = static_cast<uint64_t>(s);
        copy(static_cast<size_t>(s), lattice.site(flat / (ny * nz), flat / nz % ny, flat % nz));
    }
}

void GenomeSnapshot::copySite(const PopulationRegistry& registry, SiteCopy& copy) {
    // One walk over the genes: the lists keep their room from the last copy
    // and grow only when a site holds more than ever before; a few floats
    // per gene are copied without a call each.
    copy.populations.resize(registry.size());
    copy.genes.clear();
    uint32_t at = 0;
    for (size_t p = 0; p < registry.size(); ++p) {
        const PopulationGenome& genome = registry.at(p).genome();
        PopulationCopy& population = copy.populations[p];
        population.id = genome.id();
        population.firstValue = at;
        population.complete = true;
        // The layout key as layoutKey makes it, digit by digit.
        uint64_t layout = 0;
        bool fits = true;
        for (int list = 0; list < 5; ++list) {
            // The list's starting gene offset is stored before its genes are appended, so list l
            // spans [firstGene[l], firstGene[l + 1]).
            population.firstGene[static_cast<size_t>(list)] = static_cast<uint32_t>(copy.genes.size());
            if (list > 0) layout <<= 4;
            for (const GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
                const std::vector<float>& geneValues = gene.values();
                const std::vector<float>& geneShares = gene.concentrations();
                const auto count = static_cast<uint32_t>(geneValues.size());
                fits &= count <= 14;
                layout = layout << 4 | (count + 1);
                // Room for the zeros after the population's last gene as well.
                if (copy.values.size() < static_cast<size_t>(at) + count + lane) {
                    const size_t room =
                        std::max<size_t>(static_cast<size_t>(at) + count + lane, 2 * copy.values.size());
                    copy.values.resize(room);
                    copy.concentrations.resize(room);
                    copy.tolerances.resize(room);
                }
                copy.genes.push_back(GeneCopy{at, count});
                float* values = copy.values.data() + at;
                float* shares = copy.concentrations.data() + at;
                float* tolerances = copy.tolerances.data() + at;
                const float tolerance = gene.getTolerance();
                // One concentration per value, as a merge reads them (0 for any missing).
                if (geneShares.size() < count) population.complete = false;
                for (uint32_t a = 0; a < count; ++a) {
                    values[a] = geneValues[a];
                    shares[a] = a < geneShares.size() ? geneShares[a] : 0.0f;
                    tolerances[a] = tolerance;
                }
                at += count;
            }
        }
        population.firstGene[5] = static_cast<uint32_t>(copy.genes.size());
        population.valueCount = at - population.firstValue;
        // The key is kept only under the same limits layoutKey applies, so keys built here and by
        // layoutKey are compared like for like.
        population.layout = fits && population.firstGene[5] - population.firstGene[0] <= 12 ? layout : noKey;
        if (copy.values.size() < static_cast<size_t>(at) + lane) {
            const size_t room = static_cast<size_t>(at) + lane;
            copy.values.resize(room);
            copy.concentrations.resize(room);
            copy.tolerances.resize(room);
        }
        // Padding with zeros makes the next population start on a multiple of lane. From
        // firstValue 0 with 5 values, positions 5 to 7 are zeroed and the next population starts
        // at 8.
        for (; at % lane != 0; ++at) {
            copy.values[at] = 0.0f;
            copy.concentrations[at] = 0.0f;
            copy.tolerances[at] = 0.0f;
        }
    }
}
