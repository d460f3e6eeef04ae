#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "population/PopulationGenome.h"

class Environment;
class Lattice3D;
class PopulationRegistry;

// The allele lists of the populations of a lattice as they were before the
// apply pass of the allele-spectra model (POP_MODEL_TYPE 2): arrivals name
// their source population, and the apply pass merges the source's spectra as
// they were before the pass, even when the source's own site has merged its
// arrivals already (on this or another thread). A site is copied just before
// the apply pass changes it (begin, then copy), while its lists are at hand,
// or all at once (take); a site that is not copied is unchanged and is read
// where it lives. Only what a merge reads is kept: each population's
// GenomeId and, per gene list (N, S, P, I, CH), its genes' allele values and
// concentrations, in flat lists per site; a population's genes also read as
// one flat list with a tolerance per value, so that an arrival that lines up
// allele by allele with its receiver merges all its genes in one sweep.
// Sites are taken by flat index, populations by registry index. Owned by the
// transport step; the lists are refilled in place every generation, so their
// storage is reused.
class GenomeSnapshot {
private:
    struct PopulationCopy {
        GenomeId id;
        // Genes of list l are the site's genes [firstGene[l], firstGene[l + 1]).
        std::array<uint32_t, 6> firstGene{};
        // The alleles of all its genes, one after the other in list and gene
        // order: the site's values [firstValue, firstValue + valueCount),
        // followed by zeros up to a multiple of `lane`.
        uint32_t firstValue = 0;
        uint32_t valueCount = 0;
        // The number of genes of every list and of alleles of every gene as
        // one number (see layoutKey), or noKey when they do not fit in one.
        uint64_t layout = 0;
        // True when every gene held at least one concentration per value.
        bool complete = true;
    };
    struct GeneCopy {
        uint32_t first = 0;  // position of its first allele in the site's lists
        uint32_t count = 0;  // number of alleles
    };
    struct SiteCopy {
        std::vector<PopulationCopy> populations;
        std::vector<GeneCopy> genes;
        std::vector<float> values;
        std::vector<float> concentrations;
        // Per value, the allele-matching tolerance of its gene.
        std::vector<float> tolerances;
    };

public:
    // A population's flat lists (allValues and the others) start at a
    // multiple of `lane` floats and are followed by zeros (values,
    // concentrations and tolerances) up to the next multiple, so that they
    // can be read `lane` floats at a time.
    static constexpr uint32_t lane = 4;

    // A read-only view of one population's copy; valid until the next take.
    class Genome {
    public:
        const GenomeId& id() const { return population_->id; }
        // Number of genes of list position `list` (0..4: N, S, P, I, CH).
        size_t geneCount(int list) const {
            return population_->firstGene[static_cast<size_t>(list) + 1] -
                   population_->firstGene[static_cast<size_t>(list)];
        }
        // Allele values and concentrations of gene g of list `list` (g < geneCount(list)).
        std::span<const float> values(int list, size_t g) const {
            const GeneCopy& gene = geneOf(list, g);
            return {site_->values.data() + gene.first, gene.count};
        }
        std::span<const float> concentrations(int list, size_t g) const {
            const GeneCopy& gene = geneOf(list, g);
            return {site_->concentrations.data() + gene.first, gene.count};
        }

        // The alleles of all the genes one after the other (list by list, gene
        // by gene), their concentrations (one per value) and, per value, its
        // gene's tolerance. See `lane` for the zeros that follow them.
        std::span<const float> allValues() const {
            return {site_->values.data() + population_->firstValue, population_->valueCount};
        }
        std::span<const float> allConcentrations() const {
            return {site_->concentrations.data() + population_->firstValue, population_->valueCount};
        }
        std::span<const float> allTolerances() const {
            return {site_->tolerances.data() + population_->firstValue, population_->valueCount};
        }
        // True when every gene of the population held at least one
        // concentration per value (none was read as a missing 0).
        bool complete() const { return population_->complete; }
        // True when both populations are of one kind (equal GenomeIds),
        // compared as the ids' bytes.
        bool sameKind(const Genome& other) const {
            static_assert(std::has_unique_object_representations_v<GenomeId>);
            return std::memcmp(&population_->id, &other.population_->id, sizeof(GenomeId)) == 0;
        }
        // True when both hold as many genes in every list and as many alleles
        // in every gene, so that their flat lists line up allele by allele.
        bool sameLayout(const Genome& other) const {
            if (population_->layout != other.population_->layout) return false;
            return population_->layout != noKey || sameGenes(other);
        }

    private:
        friend class GenomeSnapshot;
        Genome(const SiteCopy* site, const PopulationCopy* population) : site_(site), population_(population) {}
        const GeneCopy* genes() const { return site_->genes.data() + population_->firstGene[0]; }
        // sameLayout gene by gene.
        bool sameGenes(const Genome& other) const;
        const GeneCopy& geneOf(int list, size_t g) const {
            return site_->genes[population_->firstGene[static_cast<size_t>(list)] + g];
        }
        const SiteCopy* site_;
        const PopulationCopy* population_;
    };

    // Starts a pass over the lattice: no site is copied yet (the lists of the
    // last pass keep their room).
    void begin(const Lattice3D& lattice);
    // Copies the allele lists of site s (flat index; `site` is that site, null
    // for none) as they are now, unless the pass copied it already. Sites of
    // different threads may be copied at once.
    void copy(size_t s, const Environment* site);
    // True when this pass copied site s.
    bool copied(size_t s) const { return s < stamps_.size() && stamps_[s] == stamp_; }
    // begin, then copies every site (sites in parallel with `threads`).
    void take(const Lattice3D& lattice, int threads);
    // True when population p of site s was copied.
    bool has(size_t s, int32_t p) const {
        return copied(s) && p >= 0 && static_cast<size_t>(p) < sites_[s].populations.size();
    }
    // The copy of population p of site s (has(s, p) must hold).
    Genome at(size_t s, int32_t p) const {
        return Genome(&sites_[s], &sites_[s].populations[static_cast<size_t>(p)]);
    }

    // Asks for what copying the site at place `place` + 1 to `place` + 6 of
    // a list of sites reads (place < end; `siteAt(i)` gives the site at place
    // i), one step of the chain of scattered objects per site, so that each
    // step reads an address the step before brought in: the site and its
    // registry, the list of populations, the populations, their gene
    // objects, the genes' allele lists. Changes nothing.
    template <class SiteAt>
    static void prefetchAhead(size_t place, size_t end, SiteAt&& siteAt) {
        for (size_t step = 0; step < 6; ++step)
            if (place + 6 - step < end) prefetchStep(step, siteAt(place + 6 - step));
    }

    // The layout of a population as one number: from list N to list CH, a
    // 4-bit digit per gene (its allele count + 1, at most 15) and a digit 0
    // after each list but the last. Different layouts give different numbers
    // (each holds exactly four 0 digits); noKey when a count is above 14 or
    // there are more than 12 genes.
    static constexpr uint64_t noKey = ~uint64_t{0};
    static uint64_t layoutKey(const PopulationGenome& genome);

private:
    // Step `step` of prefetchAhead for one site.
    static void prefetchStep(size_t step, const Environment& site);
    static void copySite(const PopulationRegistry& registry, SiteCopy& copy);

    std::vector<SiteCopy> sites_;
    // Per site, the pass that copied it last; the current pass is stamp_.
    std::vector<uint64_t> stamps_;
    uint64_t stamp_ = 0;
};
