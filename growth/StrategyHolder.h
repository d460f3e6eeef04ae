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
// from the name (owned here; none when the name is unknown) and the working
// lists of genotype growth, which are rebuilt at every growth. Owned by the
// population.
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

    // --- working lists of the last growth (one entry per N gene, then per S gene) ---

    // Allele values of the current genotype.
    std::vector<float>& values() { return values_; }
    // Concentrations of the chosen alleles of the current combination.
    std::vector<float>& concentrations() { return concentrations_; }
    // Substrate numbers of the genes.
    std::vector<int32_t>& numbers() { return numbers_; }
    // Per gene, the new size summed over the combinations that carry each allele.
    std::vector<std::vector<double>>& alleleSums() { return alleleSums_; }
    const std::vector<std::vector<double>>& alleleSums() const { return alleleSums_; }
    // Store fill shares handed to the strategy: nsStore / CCONS_NSP, ssStore / CCONS_SP.
    std::vector<double>& nsShares() { return nsShares_; }
    std::vector<double>& ssShares() { return ssShares_; }
    // Allele counter of the combination being grown, one position per gene.
    std::vector<size_t>& counter() { return counter_; }
    // Running size product of the combination up to each gene (size first).
    std::vector<double>& partialSizes() { return partialSizes_; }
    // The genes of the combination, N genes then S genes, of the population
    // being grown (not owned).
    std::vector<GeneticSpectrumVector*>& genes() { return genes_; }
    // The Liebig strategy's terms of the current growth (used when the
    // strategy is the built-in Liebig one).
    LiebigIncreaser::Terms& liebigTerms() { return liebigTerms_; }

    // The population being grown and its size when the growth started.
    PolymorphPopulation* population() const { return population_; }
    double startSize() const { return startSize_; }
    void setGrowing(PolymorphPopulation* population, double startSize) {
        population_ = population;
        startSize_ = startSize;
    }

private:
    std::string name_;
    std::unique_ptr<Increaser> increaser_;
    std::vector<float> values_;
    std::vector<float> concentrations_;
    std::vector<int32_t> numbers_;
    std::vector<std::vector<double>> alleleSums_;
    std::vector<double> nsShares_;
    std::vector<double> ssShares_;
    std::vector<size_t> counter_;
    std::vector<double> partialSizes_;
    std::vector<GeneticSpectrumVector*> genes_;
    LiebigIncreaser::Terms liebigTerms_;
    PolymorphPopulation* population_ = nullptr;
    double startSize_ = 0.0;
};
