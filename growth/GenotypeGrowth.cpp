#include "growth/GenotypeGrowth.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

// The share of a gene's store as fillShares gives it: store[num] / capacity,
// 0 beyond the store.
double shareOf(const std::vector<double>& store, uint32_t num, double capacity) {
    return num < store.size() ? store[num] / capacity : 0.0;
}

// The values of a genotype whose lists do not hold one value per N and S
// gene, copied into `padded` with the missing ones 0 (the extra ones left out).
[[gnu::noinline]] const float* paddedValues(const GenotypeAlleles& alleles, size_t nN, size_t nS, std::vector<float>& padded) {
    padded.assign(nN + nS, 0.0f);
    const auto nValues = alleles[0];
    const auto sValues = alleles[1];
    std::copy_n(nValues.begin(), std::min(nValues.size(), nN), padded.begin());
    std::copy_n(sValues.begin(), std::min(sValues.size(), nS), padded.begin() + static_cast<std::ptrdiff_t>(nN));
    return padded.data();
}

// Grows every record of the population's genotype list: grown(x, values)
// gives the new size of a record of size x carrying values[g] for gene g
// (its N allele values, then its S allele values).
template <typename Grown>
void growEachGenotype(PolymorphPopulation& population, WorkingLists& lists, size_t nN, size_t nS, Grown grown) {
    double total = 0.0;
    for (Genotype& genotype : population.genotypes()) {
        // The genotype's values where it keeps them, when it holds one per
        // gene (its N and S lists lie one after the other).
        const GenotypeAlleles& alleles = genotype.values;
        const float* values = alleles.sizeOf(0) == nN && alleles.sizeOf(1) == nS
                                  ? alleles.all().data()
                                  : paddedValues(alleles, nN, nS, lists.values);
        genotype.size = grown(genotype.size, values);
        total += genotype.size;
    }
    population.setSize(total);
}

// The same as bit patterns: values with equal bits give equal products.
bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Grows every record of the genotype list with the Liebig terms, as
// calculateValues does record by record. The factor product runs over the
// genes in order, and a list built the last gene fastest gives consecutive
// records the same values of their first genes: those genes' products are
// taken from the last record grown (the same operations on the same
// operands, so the same bits) and only the genes from the first different
// value on are worked out.
void growEachGenotypeLiebig(PolymorphPopulation& population, WorkingLists& lists, size_t nN, size_t nS,
                            const LiebigIncreaser::Terms::View& terms, float k) {
    const size_t genes = terms.genes();
    if (lists.products.size() < genes + 1) lists.products.resize(genes + 1);
    double* products = lists.products.data();
    products[0] = 1.0;
    const double smallest = trophic::kMinSize;
    const double death = k;
    // The values of the last record grown (null: none yet, or padded ones
    // that the next record's padding overwrites).
    const float* previous = nullptr;
    double total = 0.0;
    Genotype* record = population.genotypes().data();
    Genotype* const end = record + population.genotypes().size();
    for (; record != end; ++record) {
        const double x = record->size;
        double grown = 0.0;
        if (!(x < smallest)) {
            const GenotypeAlleles& alleles = record->values;
            const bool whole = alleles.ends()[0] == nN && alleles.ends()[1] == nN + nS;
            const float* values = whole ? alleles.all().data() : paddedValues(alleles, nN, nS, lists.values);
            size_t from = 0;
            if (previous != nullptr)
                while (from < genes && sameBits(values[from], previous[from])) ++from;
            if (from < genes) terms.productsFrom(from, values, products);
            previous = whole ? values : nullptr;
            grown = terms.grownSize(x, products[genes], death, smallest);
        }
        record->size = grown;
        total += grown;
    }
    population.setSize(total);
}

// The walk over the population's allele combinations: one entry per N gene,
// then per S gene, every counter at allele 0 and every allele sum 0. False
// (and no walk) when a gene has no alleles: then no combination exists.
bool startWalk(PolymorphPopulation& population, WorkingLists& lists) {
    using GeneWalk = WorkingLists::GeneWalk;
    PopulationGenome& genome = population.genome();
    GeneList* const geneLists[] = {&genome.genes(GENE_N), &genome.genes(GENE_S)};
    const size_t genes = geneLists[0]->size() + geneLists[1]->size();
    std::vector<GeneWalk>& walk = lists.walk;
    walk.resize(genes);
    size_t alleles = 0;
    bool complete = true;
    GeneWalk* step = walk.data();
    for (GeneList* list : geneLists)
        for (auto& gene : *list) {
            const size_t count = gene.alleleCount();
            *step++ = GeneWalk{&gene, gene.concentrations().data(), count, alleles, 0, nullptr, nullptr, 0.0};
            alleles += count;
            complete = complete && count > 0;
        }
    lists.alleleSums.assign(alleles, 0.0);
    for (GeneWalk& gene : walk) gene.sumAt = lists.alleleSums.data() + gene.first;
    if (lists.partialSizes.size() < genes + 1) lists.partialSizes.resize(genes + 1);
    if (lists.products.size() < genes + 1) lists.products.resize(genes + 1);
    if (!complete) walk.clear();
    return complete;
}

// Steps the walk's counters to the next combination of genes [0, end), the
// last of them fastest; returns the first gene whose allele changed, or end
// when the counters went round (every combination has been grown).
size_t nextCombination(WorkingLists& lists, size_t end) {
    auto* walk = lists.walk.data();
    size_t g = end;
    while (g > 0) {
        --g;
        ++walk[g].sumAt;
        if (++walk[g].counter < walk[g].count) return g;
        walk[g].counter = 0;
        walk[g].sumAt = lists.alleleSums.data() + walk[g].first;
    }
    return end;
}

// The population's size after a walk, and the allele concentrations
// re-weighted by the sizes their combinations grew to (kept when the
// population is below the minimum size).
void finishWalk(PolymorphPopulation& population, WorkingLists& lists, double total) {
    population.setSize(total);
    if (total < GenotypeGrowth::MIN_SIZE) return;
    for (const auto& step : lists.walk) {
        std::vector<float>& shares = step.gene->mutableConcentrations();
        const double* sums = lists.alleleSums.data() + step.first;
        for (size_t a = 0; a < shares.size(); ++a) shares[a] = static_cast<float>(sums[a] / total);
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
    const double n = holder.startSize();
    LiebigIncreaser::Terms& terms = lists.liebigTerms;
    terms.begin(n);
    const std::vector<double>& nsStore = population.nsStore();
    const double cconsNsp = population.cconsNsp();
    for (const auto& gene : genome.genes(GENE_N)) terms.addNGene(shareOf(nsStore, gene.num(), cconsNsp) / n);
    const std::vector<double>& ssStore = population.ssStore();
    const double cconsSp = population.cconsSp();
    for (const auto& gene : genome.genes(GENE_S)) terms.addSGene(shareOf(ssStore, gene.num(), cconsSp) / n);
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
    const LiebigIncreaser::Terms::View terms = lists.liebigTerms.view();
    const PopulationGenome& genome = population.genome();
    const float k = population.kDeath();
    growEachGenotypeLiebig(population, lists, genome.genes(GENE_N).size(), genome.genes(GENE_S).size(), terms, k);
}

// Every combination of one allele per N and S gene is grown, the last gene
// fastest. The combination's size is the population size times the chosen
// alleles' concentrations, multiplied gene by gene; partial[g] holds the
// product up to gene g, so a step of the counters only redoes the genes it
// changed.
void GenotypeGrowth::growCombinations(StrategyHolder& holder, PolymorphPopulation& population, WorkingLists& lists) {
    const PopulationGenome& genome = population.genome();
    const auto nN = static_cast<int32_t>(genome.genesCount(GENE_N));
    const auto nS = static_cast<int32_t>(genome.genesCount(GENE_S));
    const auto nP = static_cast<int32_t>(genome.genesCount(GENE_P));
    if (!startWalk(population, lists)) {
        population.setSize(0.0);
        return;
    }
    Increaser& increaser = *holder.increaser();
    std::vector<float>& values = lists.values;
    const std::span<const float> valueSpan(values);
    const std::span<const int32_t> numbers(lists.numbers);
    const std::span<const double> nsShares(lists.nsShares);
    const std::span<const double> ssShares(lists.ssShares);
    const float k = population.kDeath();
    const float kFlow = population.kFlow();
    const double startSize = holder.startSize();
    auto& walk = lists.walk;
    const size_t genes = walk.size();
    std::vector<double>& partial = lists.partialSizes;
    partial[0] = startSize;
    size_t changedFrom = 0;
    double total = 0.0;
    for (;;) {
        for (size_t g = changedFrom; g < genes; ++g) {
            const size_t a = walk[g].counter;
            values[g] = walk[g].gene->values()[a];
            partial[g + 1] = partial[g] * static_cast<double>(walk[g].concentrations[a]);
        }
        const double grown = increaser.calculate(partial[genes], nN, nS, nP, valueSpan, numbers, nsShares, ssShares,
                                                 k, kFlow, startSize);
        total += grown;
        for (size_t g = 0; g < genes; ++g) *walk[g].sumAt += grown;
        changedFrom = nextCombination(lists, genes);
        if (changedFrom == genes) break;
    }
    finishWalk(population, lists, total);
}

// The same walk with the Liebig terms: the factor product over the genes
// before the last is kept with the size product, and the last gene's alleles
// are grown in an inner loop (the same operations in the same order as
// calculate for every combination).
void GenotypeGrowth::growCombinationsLiebig(StrategyHolder& holder, PolymorphPopulation& population,
                                            WorkingLists& lists) {
    startLiebig(holder, population, lists);
    if (!startWalk(population, lists)) {
        population.setSize(0.0);
        return;
    }
    LiebigIncreaser::Terms& terms = lists.liebigTerms;
    auto* walk = lists.walk.data();
    const size_t genes = lists.walk.size();
    for (size_t g = 0; g < genes; ++g) terms.addGene(walk[g].gene->values());
    // The divisors' places once every gene's are in.
    for (size_t g = 0; g < genes; ++g) {
        walk[g].divisors = terms.divisors(g);
        walk[g].factor = terms.factor(g);
    }
    const float k = population.kDeath();
    const double startSize = holder.startSize();
    if (genes == 0) {
        // One combination without genes: the factor product is 1.
        finishWalk(population, lists, startSize < trophic::kMinSize ? 0.0 : terms.grownSize(startSize, 1.0, k));
        return;
    }
    double* partial = lists.partialSizes.data();
    double* products = lists.products.data();
    partial[0] = startSize;
    products[0] = 1.0;
    const size_t last = genes - 1;
    const float* lastConcentrations = walk[last].concentrations;
    const double* lastDivisors = walk[last].divisors;
    const double lastFactor = walk[last].factor;
    const size_t lastCount = walk[last].count;
    double* lastSums = lists.alleleSums.data() + walk[last].first;
    const double smallest = trophic::kMinSize;
    const double death = k;
    size_t changedFrom = 0;
    double total = 0.0;
    for (;;) {
        for (size_t g = changedFrom; g < last; ++g) {
            const size_t a = walk[g].counter;
            partial[g + 1] = partial[g] * static_cast<double>(walk[g].concentrations[a]);
            products[g + 1] = products[g] * walk[g].factor / walk[g].divisors[a];
        }
        const double size = partial[last];
        const double product = products[last];
        for (size_t a = 0; a < lastCount; ++a) {
            const double x = size * static_cast<double>(lastConcentrations[a]);
            double grown = 0.0;
            if (!(x < smallest)) grown = terms.grownSize(x, product * lastFactor / lastDivisors[a], death, smallest);
            total += grown;
            for (size_t g = 0; g < last; ++g) *walk[g].sumAt += grown;
            lastSums[a] += grown;
        }
        changedFrom = nextCombination(lists, last);
        if (changedFrom == last) break;
    }
    finishWalk(population, lists, total);
}
