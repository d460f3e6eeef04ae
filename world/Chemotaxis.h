#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CellBuffer;
class Environment;
class LatticeGenotypes;
class PolymorphPopulation;
struct SiteNeighbourhood;

// The chemotaxis of one population of a site: individuals move towards the
// neighbours that attract them more than their own site does, and pay for
// moving from their energy store (entry 0 of the nonspecific store).
//
// A site's attraction (score) for a population sums the concentrations of the
// population's nonspecific substrates (its N genes) and of its specific ones
// (its S genes); an INHIBITORY strategy subtracts the specific ones, and a
// SEMI_INHIBITORY one adds the activators and subtracts the inhibitors. For sensitivity allele a0 the site itself weighs
// (a0 + 1) * its score, and every neighbour scoring better than that weighs
// its score; individuals move in proportion to the weights. The price of
// moving for the allele pair (a0, a1) is x / (x + 1) with x = a1 to the power
// a0, as a share of the store capacity; a pair whose store filling does not
// exceed it stays. In the genotype-list model every genotype moves on its
// own; in the allele-spectra model, for sensitivity allele a0,
// D = c1(a0) * (sum of c2(y) over the pairs (a0, y) that cannot pay) is
// deducted from the movers.
//
// Arrivals go into the neighbours' buffers, so sites using it must be visited
// one at a time in lattice order. Holds only the values of one pass.
class Chemotaxis {
public:
    // The population model and the lattice's neighbour count for one pass.
    void configure(int32_t model, int32_t neighbourCount);
    // Moves individuals of population `index` (u) of the site whose
    // neighbourhood is `around`; `match` holds u's matching population in
    // every direction (-1 none), `genotypes` the lattice's genotype ids (used
    // in the genotype-list model). Returns the individuals that leave.
    double move(const SiteNeighbourhood& around, const std::array<int32_t, 7>& match,
                const LatticeGenotypes& genotypes, const Environment& site, CellBuffer& buffer, size_t index,
                const PolymorphPopulation& u, double motility) const;

    // Pays a chemotaxis cost from an energy store (entry 0 of a nonspecific
    // store): subtracted when the store covers it, otherwise the store is set
    // to 0 with the message "Somehow chemotaxis penalty for moving cell is
    // greater than its energy budget! The budget is set to zero\n". An empty
    // store is left alone.
    static void payCost(std::vector<double>& nsStore, double cost);

private:
    // How a site's specific substrates enter its score.
    enum class ScoreRule { Add, Subtract, Split };
    static double siteScore(const Environment& site, const PolymorphPopulation& u, ScoreRule rule);
    // Adds u's store share of `moved` individuals to the entries of
    // population q in the neighbour's buffer and pays `cost` there.
    static void carryStores(CellBuffer* target, int32_t q, const PolymorphPopulation& u, double moved, double cost);

    int32_t model_ = 1;
    int32_t neighbourCount_ = 6;
};
