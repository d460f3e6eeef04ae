#include "growth/GenotypeGrowth.h"

#include <algorithm>
#include <span>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Settings.h"
#include "growth/StrategyHolder.h"
#include "population/PolymorphPopulation.h"

namespace {
using WorkingLists = StrategyHolder::WorkingLists;

// Store fill shares, one per substrate number; the list also covers every gene
// number beyond the stores (those read 0), so a strategy never reads past it.
void fillShares(std::vector<double>& shares, const std::vector<double>& store, double capacity, const GeneList& genes) {
    size_t length = store.size();
    for (const auto& gene : genes) length = std::max(length, static_cast<size_t>(gene.num()) + 1);
    shares.assign(length, 0.0);
    for (size_t s = 0; s < store.size(); ++s) shares[s] = store[s] / capacity;
}

// The fill level of each gene's store, as fillShares and the strategy's fill
// terms give it: store[num] / capacity / n, 0 / n beyond the store.
void addFills(std::vector<double>& fills, const std::vector<double>& store, double capacity, const GeneList& genes,
              double n) {
    for (const auto& gene : genes) {
        const size_t num = gene.num();
        const double share = num < store.size() ? store[num] / capacity : 0.0;
        fills.push_back(share / n);
    }
}

// Grows every record of the population's genotype list: grown(x, values)
// gives the new size of a record of size x carrying values[g] for gene g
// (its N allele values, then its S allele values).
template <typename Grown>
void growEachGenotype(PolymorphPopulation& population, WorkingLists& lists, size_t nN, size_t nS, Grown grown) {
    std::vector<float>& padded = lists.values;
    double total = 0.0;
    for (Genotype& genotype : population.genotypes()) {
        // The genotype's values where it keeps them, when it holds one per
        // gene (its N and S lists lie one after the other), else copied with
        // the missing ones 0.
        const GenotypeAlleles& alleles = genotype.values;
        const float* values;
        if (alleles.sizeOf(0) == nN && alleles.sizeOf(1) == nS) {
            values = alleles.all().data();
        } else {
            padded.assign(nN + nS, 0.0f);
            const auto nValues = alleles[0];
            const auto sValues = alleles[1];
            std::copy_n(nValues.begin(), std::min(nValues.size(), nN), padded.begin());
            std::copy_n(sValues.begin(), std::min(sValues.size(), nS), padded.begin() + static_cast<std::ptrdiff_t>(nN));
            values = padded.data();
        }
        genotype.size = grown(genotype.size, values);
        total += genotype.size;
    }
    population.setSize(total);
}

// Grows every combination of one allele per N and S gene, the last gene
// fastest, and re-weights the allele concentrations by the result. The
// combination's size is the population size times the chosen alleles'
// concentrations, multiplied gene by gene; partial[g] holds the product up to
// gene g, so a step of the counter only redoes the genes it changed.
// grown(changedFrom, x) gives the new size of the combination of size x whose
// alleles are lists.counter (genes before changedFrom as in the last call).
template <typename Grown>
void growEachCombination(PolymorphPopulation& population, WorkingLists& lists, double startSize, Grown grown) {
    PopulationGenome& genome = population.genome();
    std::vector<GeneticSpectrumVector*>& genes = lists.genes;
    std::vector<size_t>& counts = lists.alleleCounts;
    std::vector<size_t>& first = lists.firstAllele;
    genes.clear();
    counts.clear();
    first.clear();
    first.push_back(0);
    for (uint32_t type : {GENE_N, GENE_S})
        for (auto& gene : genome.genes(type)) {
            genes.push_back(&gene);
            counts.push_back(gene.alleleCount());
            first.push_back(first.back() + gene.alleleCount());
        }
    const size_t geneCount = genes.size();
    std::vector<double>& sums = lists.alleleSums;
    sums.assign(first.back(), 0.0);
    for (size_t count : counts)
        if (count == 0) {
            // A gene without alleles leaves no combination: nothing survives.
            population.setSize(0.0);
            return;
        }
    std::vector<size_t>& counter = lists.counter;
    counter.assign(geneCount, 0);
    std::vector<double>& partial = lists.partialSizes;
    partial.assign(geneCount + 1, 0.0);
    std::vector<float>& concentrations = lists.concentrations;
    concentrations.assign(geneCount, 0.0f);

    partial[0] = startSize;
    size_t changedFrom = 0;
    double total = 0.0;
    for (;;) {
        for (size_t g = changedFrom; g < geneCount; ++g) {
            concentrations[g] = genes[g]->concentrations()[counter[g]];
            partial[g + 1] = partial[g] * static_cast<double>(concentrations[g]);
        }
        const double size = grown(changedFrom, partial[geneCount]);
        total += size;
        for (size_t g = 0; g < geneCount; ++g) sums[first[g] + counter[g]] += size;

        // Next combination, the last gene fastest.
        size_t g = geneCount;
        bool done = true;
        while (g > 0) {
            --g;
            if (++counter[g] < counts[g]) {
                done = false;
                break;
            }
            counter[g] = 0;
        }
        if (done) break;
        changedFrom = g;
    }

    population.setSize(total);
    if (total < GenotypeGrowth::MIN_SIZE) return;
    for (size_t g = 0; g < geneCount; ++g) {
        std::vector<float>& shares = genes[g]->mutableConcentrations();
        for (size_t a = 0; a < shares.size(); ++a) shares[a] = static_cast<float>(sums[first[g] + a] / total);
    }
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
    WorkingLists& lists = StrategyHolder::lists();
    const bool spectra = Settings::POP_MODEL_TYPE == 2;
    if (holder.isLiebig()) {
        if (spectra)
            growCombinationsLiebig(holder, population, lists);
        else
            growGenotypeListLiebig(holder, population, lists);
        return;
    }
    prepareWorkingLists(population, lists);
    if (spectra)
        growCombinations(holder, population, lists);
    else
        growGenotypeList(holder, population, lists);
}

void GenotypeGrowth::prepareWorkingLists(PolymorphPopulation& population, WorkingLists& lists) {
    const PopulationGenome& genome = population.genome();
    const GeneList& nGenes = genome.genes(GENE_N);
    const GeneList& sGenes = genome.genes(GENE_S);
    lists.values.assign(nGenes.size() + sGenes.size(), 0.0f);
    lists.numbers.clear();
    for (const GeneList* genes : {&nGenes, &sGenes})
        for (const auto& gene : *genes) lists.numbers.push_back(static_cast<int32_t>(gene.num()));
    fillShares(lists.nsShares, population.nsStore(), population.cconsNsp(), nGenes);
    fillShares(lists.ssShares, population.ssStore(), population.cconsSp(), sGenes);
}

void GenotypeGrowth::startLiebig(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists) {
    const PopulationGenome& genome = population.genome();
    const GeneList& nGenes = genome.genes(GENE_N);
    const GeneList& sGenes = genome.genes(GENE_S);
    const double n = holder.startSize();
    lists.fills.clear();
    addFills(lists.fills, population.nsStore(), population.cconsNsp(), nGenes, n);
    addFills(lists.fills, population.ssStore(), population.cconsSp(), sGenes, n);
    lists.liebigTerms.startWithFills(static_cast<int32_t>(nGenes.size()), static_cast<int32_t>(sGenes.size()),
                                     lists.fills, n);
}

void GenotypeGrowth::growGenotypeList(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists) {
    const PopulationGenome& genome = population.genome();
    const auto nN = static_cast<int32_t>(genome.genesCount(GENE_N));
    const auto nS = static_cast<int32_t>(genome.genesCount(GENE_S));
    const auto nP = static_cast<int32_t>(genome.genesCount(GENE_P));
    Increaser& increaser = *holder.increaser();
    const size_t geneCount = static_cast<size_t>(nN) + static_cast<size_t>(nS);
    const std::span<const int32_t> numbers(lists.numbers);
    const std::span<const double> nsShares(lists.nsShares);
    const std::span<const double> ssShares(lists.ssShares);
    const float k = population.kDeath();
    const float kFlow = population.kFlow();
    const double startSize = holder.startSize();
    growEachGenotype(population, lists, static_cast<size_t>(nN), static_cast<size_t>(nS),
                     [&](double x, const float* values) {
                         return increaser.calculate(x, nN, nS, nP, std::span<const float>(values, geneCount), numbers,
                                                    nsShares, ssShares, k, kFlow, startSize);
                     });
}

void GenotypeGrowth::growGenotypeListLiebig(StrategyHolder& holder, PolymorphPopulation& population,
                                            WorkingLists& lists) {
    startLiebig(holder, population, lists);
    const LiebigIncreaser::Terms& terms = lists.liebigTerms;
    const PopulationGenome& genome = population.genome();
    const float k = population.kDeath();
    growEachGenotype(population, lists, genome.genesCount(GENE_N), genome.genesCount(GENE_S),
                     [&terms, k](double x, const float* values) { return terms.calculateValues(x, values, k); });
}

void GenotypeGrowth::growCombinations(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists) {
    const PopulationGenome& genome = population.genome();
    const auto nN = static_cast<int32_t>(genome.genesCount(GENE_N));
    const auto nS = static_cast<int32_t>(genome.genesCount(GENE_S));
    const auto nP = static_cast<int32_t>(genome.genesCount(GENE_P));
    Increaser& increaser = *holder.increaser();
    std::vector<float>& values = lists.values;
    const std::span<const float> valueSpan(values);
    const std::span<const int32_t> numbers(lists.numbers);
    const std::span<const double> nsShares(lists.nsShares);
    const std::span<const double> ssShares(lists.ssShares);
    const float k = population.kDeath();
    const float kFlow = population.kFlow();
    const double startSize = holder.startSize();
    growEachCombination(population, lists, startSize, [&](size_t changedFrom, double x) {
        for (size_t g = changedFrom; g < lists.genes.size(); ++g) values[g] = lists.genes[g]->values()[lists.counter[g]];
        return increaser.calculate(x, nN, nS, nP, valueSpan, numbers, nsShares, ssShares, k, kFlow, startSize);
    });
}

void GenotypeGrowth::growCombinationsLiebig(StrategyHolder& holder, PolymorphPopulation& population,
                                            WorkingLists& lists) {
    startLiebig(holder, population, lists);
    LiebigIncreaser::Terms& terms = lists.liebigTerms;
    PopulationGenome& genome = population.genome();
    for (uint32_t type : {GENE_N, GENE_S})
        for (const auto& gene : genome.genes(type)) terms.addGene(gene.values());
    const float k = population.kDeath();
    const std::vector<size_t>& alleles = lists.counter;
    growEachCombination(population, lists, holder.startSize(), [&](size_t changedFrom, double x) {
        return terms.calculateFrom(changedFrom, x, alleles, k);
    });
}
