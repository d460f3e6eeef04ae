#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategies/Increaser.h"
#include "strategies/LiebigIncreaser.h"

class GeneticSpectrumVector;
class PolymorphPopulation;

// Holds a population's trophic strategy: its name, the strategy object made
// from the name (owned here; none when the name is unknown) and access to the
// working lists of genotype growth, which are rebuilt at every growth and kept
// once per thread (not per holder). Owned by the population.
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

    // Grows the population genotype by genotype (or allele combination by
    // allele combination) through the strategy; a population without a
    // strategy is not grown.
    void grow(PolymorphPopulation& population);

    // --- working lists of the last growth on the calling thread (one entry per N
    // gene, then per S gene) ---

    // Allele values of the current genotype.
    std::vector<float>& values() { return lists().values; }
    // Concentrations of the chosen alleles of the current combination.
    std::vector<float>& concentrations() { return lists().concentrations; }
    // Substrate numbers of the genes.
    std::vector<int32_t>& numbers() { return lists().numbers; }
    // Per gene, the new size summed over the combinations that carry each allele.
    std::vector<std::vector<double>>& alleleSums() { return lists().alleleSums; }
    const std::vector<std::vector<double>>& alleleSums() const { return lists().alleleSums; }
    // Store fill shares handed to the strategy: nsStore / CCONS_NSP, ssStore / CCONS_SP.
    std::vector<double>& nsShares() { return lists().nsShares; }
    std::vector<double>& ssShares() { return lists().ssShares; }
    // Allele counter of the combination being grown, one position per gene.
    std::vector<size_t>& counter() { return lists().counter; }
    // Running size product of the combination up to each gene (size first).
    std::vector<double>& partialSizes() { return lists().partialSizes; }
    // The genes of the combination, N genes then S genes, of the population
    // being grown (not owned).
    std::vector<GeneticSpectrumVector*>& genes() { return lists().genes; }
    // The Liebig strategy's terms of the current growth (used when the
    // strategy is the built-in Liebig one).
    LiebigIncreaser::Terms& liebigTerms() { return lists().liebigTerms; }

    PolymorphPopulation* population() const { return population_; }
    double startSize() const { return startSize_; }
    void setGrowing(PolymorphPopulation* population, double startSize) {
        population_ = population;
        startSize_ = startSize;
    }

private:
    // The working lists: scratch of one growth at a time, so one set serves
    // every holder grown on the same thread (their room is kept from growth
    // to growth).
    struct WorkingLists {
        std::vector<float> values;
        std::vector<float> concentrations;
        std::vector<int32_t> numbers;
        std::vector<std::vector<double>> alleleSums;
        std::vector<double> nsShares;
        std::vector<double> ssShares;
        std::vector<size_t> counter;
        std::vector<double> partialSizes;
        std::vector<GeneticSpectrumVector*> genes;
        LiebigIncreaser::Terms liebigTerms;
    };
    // The calling thread's working lists.
    static WorkingLists& lists();

    std::string name_;
    std::unique_ptr<Increaser> increaser_;
    PolymorphPopulation* population_ = nullptr;
    double startSize_ = 0.0;
};
