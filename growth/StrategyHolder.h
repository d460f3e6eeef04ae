#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "strategies/Increaser.h"
#include "strategies/LiebigIncreaser.h"

class GeneticSpectrumVector;
class PolymorphPopulation;

// Holds a population's trophic strategy: its name, the strategy object made
// from the name (owned here; none when the name is unknown) and access to the
// working lists of genotype growth, which are refilled at every growth and
// kept once per thread (not per holder). Owned by the population.
class StrategyHolder {
public:
    // Makes the strategy by name; an unknown name prints "No such increaser: ",
    // the name and "\tno Processor has been created\n" and leaves no strategy.
    explicit StrategyHolder(std::string name);
    ~StrategyHolder();
    StrategyHolder(const StrategyHolder&) = delete;
    StrategyHolder& operator=(const StrategyHolder&) = delete;

    // The trophic strategy name.
    const std::string& name() const { return name_; }
    // The strategy object, null when the name was unknown.
    Increaser* increaser() const { return increaser_.get(); }
    // True when the strategy is the built-in Liebig one (growth then works
    // out its terms once per growth instead of calling calculate).
    bool isLiebig() const { return liebig_; }
    // True when the strategy computes from its arguments alone (a built-in
    // one other than the fitness landscape, or none at all), so that
    // populations may grow with it on any thread.
    bool readsOnlyItsArguments() const { return selfContained_; }

    // Grows the population genotype by genotype (or allele combination by
    // allele combination) through the strategy; a population without a
    // strategy is not grown.
    void grow(PolymorphPopulation& population);

    // The working lists of growth: scratch of one growth at a time, so one
    // set serves every holder grown on the same thread (their room is kept
    // from growth to growth). Gene lists hold one entry per N gene, then one
    // per S gene.
    struct WorkingLists {
        // Allele values of the current genotype or combination.
        std::vector<float> values;
        // Substrate numbers of the genes.
        std::vector<int32_t> numbers;
        // Store fill shares handed to the strategy: nsStore / CCONS_NSP,
        // ssStore / CCONS_SP, by substrate number.
        std::vector<double> nsShares;
        std::vector<double> ssShares;
        // One allele-combination walk over the N genes, then the S genes, of
        // the population being grown: per gene its allele counter and where
        // the new sizes of its alleles are summed (in alleleSums).
        struct GeneWalk {
            GeneticSpectrumVector* gene;   // not owned
            const float* concentrations;   // the gene's allele concentrations
            size_t count;                  // its number of alleles
            size_t first;                  // its first allele's place in alleleSums
            size_t counter;                // the allele of the current combination
            double* sumAt;                 // the current allele's sum
            const double* divisors;        // Liebig: the alleles' divisors
            double factor;                 // Liebig: the gene's factor
        };
        std::vector<GeneWalk> walk;
        // Per gene and allele (gene g's alleles from walk[g].first on), the
        // new size summed over the combinations that carry the allele.
        std::vector<double> alleleSums;
        // Running size product of the combination up to each gene (size
        // first) and, with Liebig, the factor product (1 first).
        std::vector<double> partialSizes;
        std::vector<double> products;
        // The Liebig strategy's terms of the current growth.
        LiebigIncreaser::Terms liebigTerms;
    };
    // The calling thread's working lists.
    static WorkingLists& lists();

    // Per allele of gene g (N genes, then S genes), the new size summed over
    // the combinations that carry it, as the last allele-combination growth
    // on the calling thread left it.
    std::span<const double> alleleSums(size_t g) const;

    PolymorphPopulation* population() const { return population_; }
    double startSize() const { return startSize_; }
    void setGrowing(PolymorphPopulation* population, double startSize) {
        population_ = population;
        startSize_ = startSize;
    }

private:
    std::string name_;
    std::unique_ptr<Increaser> increaser_;
    bool liebig_ = false;
    bool selfContained_ = true;
    PolymorphPopulation* population_ = nullptr;
    double startSize_ = 0.0;
};
