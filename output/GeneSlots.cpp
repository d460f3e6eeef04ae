/*
 * Turns a flat slot number into a gene list position and an index within that list, using per-list
 * value counts taken from a genotype; nameOf then looks that gene up in a genome to give its name.
 */
#include "output/GeneSlots.h"

#include "population/Genotype.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"

GeneSlots::GeneSlots(const Genotype& genotype) {
    for (size_t list = 0; list < counts_.size(); ++list) counts_[list] = static_cast<uint16_t>(genotype.values[list].size());
}

GeneSlots GeneSlots::of(const PolymorphPopulation& population) {
    const std::vector<Genotype>& genotypes = population.genotypes();
    // An empty population gives all-zero counts, so count() is 0 and locate fails for every slot.
    return genotypes.empty() ? GeneSlots() : GeneSlots(genotypes.front());
}

size_t GeneSlots::count() const {
    size_t total = 0;
    for (size_t c : counts_) total += c;
    return total;
}

bool GeneSlots::locate(size_t slot, int& list, size_t& gene) const {
    for (size_t l = 0; l < counts_.size(); ++l) {
        // Slots run through the lists in order: with counts {2,3,0,0,0}, slot 4 is not below 2 and
        // becomes 2, which is below 3, giving list 1, gene 2.
        if (slot < counts_[l]) {
            list = static_cast<int>(l);
            gene = slot;
            return true;
        }
        slot -= counts_[l];
    }
    return false;
}

bool GeneSlots::nameOf(const PopulationGenome& genome, size_t slot, std::string& name) const {
    int list = 0;
    size_t gene = 0;
    if (!locate(slot, list, gene)) return false;
    const GeneList& genes = genome.genes(PopulationGenome::typeOfList(list));
    // The genome may list fewer genes than the genotype holds values; such slots return false and
    // leave name unchanged.
    if (gene >= genes.size()) return false;
    name = genes[gene].getName();
    return true;
}
