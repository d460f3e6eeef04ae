#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct Genotype;
class PolymorphPopulation;
class PopulationGenome;

// The gene slots of a genotype-list population: the genes of the five types
// numbered in the order N, S, P, I, CH, each type's genes in list order. The
// number of slots of a type is the number of allele values of that type in
// the population's first genotype.
class GeneSlots {
public:
    // No slots.
    GeneSlots() = default;
    // The slots of a genotype.
    explicit GeneSlots(const Genotype& genotype);
    // The slots of a population, taken from its first genotype (none when it
    // has no genotypes).
    static GeneSlots of(const PolymorphPopulation& population);

    // Number of slots of the type at list position `list` (0 N ... 4 CH).
    size_t countOf(int list) const { return counts_[static_cast<size_t>(list)]; }
    // Total number of slots (G).
    size_t count() const;
    // The list position (0..4) and the gene index within the list of slot s.
    // False for a slot beyond the total.
    bool locate(size_t slot, int& list, size_t& gene) const;
    // The name of the gene of slot s in the genome; false when the genome has
    // no such gene.
    bool nameOf(const PopulationGenome& genome, size_t slot, std::string& name) const;

private:
    // A genotype's lists hold at most 65535 values in all (16-bit ends).
    std::array<uint16_t, 5> counts_{0, 0, 0, 0, 0};
};
