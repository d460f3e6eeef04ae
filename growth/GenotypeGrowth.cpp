#include "growth/GenotypeGrowth.h"

#include <algorithm>
#include <span>
#include <typeinfo>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "growth/StrategyHolder.h"
#include "population/PolymorphPopulation.h"

namespace {
// Store fill shares, one per substrate number; the list also covers every gene
// number beyond the stores (those read 0), so a strategy never reads past it.
void fillShares(std::vector<double>& shares, const std::vector<double>& store, double capacity, const GeneList& genes) {
    size_t length = store.size();
    for (const auto& gene : genes) length = std::max(length, static_cast<size_t>(gene.num()) + 1);
    shares.assign(length, 0.0);
    for (size_t s = 0; s < store.size(); ++s) shares[s] = store[s] / capacity;
}
}  // namespace

void GenotypeGrowth::reseed() {
    int64_t seed = Clock::calendarSeconds();
    if (Settings::lastGrowthRandom != 0) seed += Settings::lastGrowthRandom;
    Random::srand(static_cast<uint32_t>(seed));
    Settings::lastGrowthRandom = Random::rand();
}

void GenotypeGrowth::countReseedsIn(int* counter) { reseedCounter_ = counter; }

void GenotypeGrowth::grow(StrategyHolder& holder, PolymorphPopulation& population) {
    if (population.size() < MIN_SIZE) return;
    if (reseedCounter_ != nullptr)
        ++*reseedCounter_;
    else
        reseed();
    Settings::growthCconsNsp = population.cconsNsp();
    Settings::growthCconsSp = population.cconsSp();
    holder.setGrowing(&population, population.size());
    prepareWorkingLists(holder, population);
    if (Settings::POP_MODEL_TYPE == 2)
        growCombinations(holder, population);
    else
        growGenotypeList(holder, population);
}

void GenotypeGrowth::prepareWorkingLists(StrategyHolder& holder, PolymorphPopulation& population) {
    const PopulationGenome& genome = population.genome();
    const GeneList& nGenes = genome.genes(GENE_N);
    const GeneList& sGenes = genome.genes(GENE_S);
    const size_t geneCount = nGenes.size() + sGenes.size();
    holder.values().assign(geneCount, 0.0f);
    holder.concentrations().assign(geneCount, 0.0f);
    holder.numbers().assign(geneCount, 0);
    auto& sums = holder.alleleSums();
    sums.resize(geneCount);
    size_t g = 0;
    for (const GeneList* genes : {&nGenes, &sGenes}) {
        for (const auto& gene : *genes) {
            holder.numbers()[g] = static_cast<int32_t>(gene.num());
            sums[g].assign(gene.alleleCount(), 0.0);
            ++g;
        }
    }
    fillShares(holder.nsShares(), population.nsStore(), population.cconsNsp(), nGenes);
    fillShares(holder.ssShares(), population.ssStore(), population.cconsSp(), sGenes);
}

void GenotypeGrowth::growGenotypeList(StrategyHolder& holder, PolymorphPopulation& population) {
    const PopulationGenome& genome = population.genome();
    const auto nN = static_cast<int32_t>(genome.genesCount(GENE_N));
    const auto nS = static_cast<int32_t>(genome.genesCount(GENE_S));
    const auto nP = static_cast<int32_t>(genome.genesCount(GENE_P));
    Increaser& increaser = *holder.increaser();
    std::vector<float>& values = holder.values();
    const double startSize = holder.startSize();
    double total = 0.0;
    for (Genotype& genotype : population.genotypes()) {
        // The genotype's N allele values, then its S allele values: where it
        // keeps them, when it holds one per gene (its N and S lists lie one
        // after the other), else copied with the missing ones 0.
        const auto nValues = genotype.values[0];
        const auto sValues = genotype.values[1];
        std::span<const float> used;
        if (nValues.size() == static_cast<size_t>(nN) && sValues.size() == static_cast<size_t>(nS)) {
            used = genotype.values.all().first(static_cast<size_t>(nN + nS));
        } else {
            std::fill(values.begin(), values.end(), 0.0f);
            std::copy_n(nValues.begin(), std::min(nValues.size(), static_cast<size_t>(nN)), values.begin());
            std::copy_n(sValues.begin(), std::min(sValues.size(), static_cast<size_t>(nS)), values.begin() + nN);
            used = values;
        }
        genotype.size = increaser.calculate(genotype.size, nN, nS, nP, used, holder.numbers(), holder.nsShares(),
                                            holder.ssShares(), population.kDeath(), population.kFlow(), startSize);
        total += genotype.size;
    }
    population.setSize(total);
}

void GenotypeGrowth::growCombinations(StrategyHolder& holder, PolymorphPopulation& population) {
    PopulationGenome& genome = population.genome();
    const auto nN = static_cast<int32_t>(genome.genesCount(GENE_N));
    const auto nS = static_cast<int32_t>(genome.genesCount(GENE_S));
    const auto nP = static_cast<int32_t>(genome.genesCount(GENE_P));
    const size_t geneCount = static_cast<size_t>(nN) + static_cast<size_t>(nS);

    // Everything the loop touches is sized here, once per growth.
    std::vector<GeneticSpectrumVector*>& genes = holder.genes();
    genes.clear();
    for (uint32_t type : {GENE_N, GENE_S})
        for (auto& gene : genome.genes(type)) genes.push_back(&gene);
    std::vector<size_t>& counter = holder.counter();
    counter.assign(geneCount, 0);
    std::vector<double>& partial = holder.partialSizes();
    partial.assign(geneCount + 1, 0.0);
    std::vector<float>& values = holder.values();
    std::vector<float>& concentrations = holder.concentrations();
    std::vector<std::vector<double>>& sums = holder.alleleSums();
    for (const auto* gene : genes)
        if (gene->alleleCount() == 0) {
            // A gene without alleles leaves no combination: nothing survives.
            population.setSize(0.0);
            return;
        }

    Increaser& increaser = *holder.increaser();
    const std::span<const float> valueSpan(values);
    const std::span<const int32_t> numberSpan(holder.numbers());
    const std::span<const double> nsShares(holder.nsShares());
    const std::span<const double> ssShares(holder.ssShares());
    const float k = population.kDeath();
    const float kFlow = population.kFlow();
    const double startSize = holder.startSize();

    // The combination's size is the population size times the chosen alleles'
    // concentrations, multiplied gene by gene; partial[g] holds the product up
    // to gene g, so a step of the counter only redoes the genes it changed.
    // The built-in Liebig strategy has its allele-independent terms worked
    // out once per growth (same results); any other goes through calculate.
    LiebigIncreaser::Terms* liebig = nullptr;
    if (typeid(increaser) == typeid(LiebigIncreaser)) {
        liebig = &holder.liebigTerms();
        liebig->start(nN, nS, numberSpan, nsShares, ssShares, startSize);
        for (const auto* gene : genes) liebig->addGene(gene->values());
    }
    const std::span<const size_t> alleles(counter);

    partial[0] = startSize;
    size_t changedFrom = 0;
    double total = 0.0;
    for (;;) {
        for (size_t g = changedFrom; g < geneCount; ++g) {
            const size_t a = counter[g];
            values[g] = genes[g]->values()[a];
            concentrations[g] = genes[g]->concentrations()[a];
            partial[g + 1] = partial[g] * static_cast<double>(concentrations[g]);
        }
        const double grown = liebig != nullptr ? liebig->calculateFrom(changedFrom, partial[geneCount], alleles, k)
                                               : increaser.calculate(partial[geneCount], nN, nS, nP, valueSpan,
                                                                     numberSpan, nsShares, ssShares, k, kFlow,
                                                                     startSize);
        total += grown;
        for (size_t g = 0; g < geneCount; ++g) sums[g][counter[g]] += grown;

        // Next combination, the last gene fastest.
        size_t g = geneCount;
        bool done = true;
        while (g > 0) {
            --g;
            if (++counter[g] < genes[g]->alleleCount()) {
                done = false;
                break;
            }
            counter[g] = 0;
        }
        if (done) break;
        changedFrom = g;
    }

    population.setSize(total);
    if (total < MIN_SIZE) return;
    for (size_t g = 0; g < geneCount; ++g) {
        std::vector<float>& shares = genes[g]->mutableConcentrations();
        for (size_t a = 0; a < shares.size(); ++a) shares[a] = static_cast<float>(sums[g][a] / total);
    }
}
