/*
 * Implements a population of one trophic type in one site: its size, genome, per-substrate stores,
 * demands and production, and the strategies that drive its growth and synthesis. One generation
 * runs demand(), then the takeSpecific/takeNonspecific uptakes, then synthesise() and grow(), then
 * postSynthesisUpdate(). postSynthesisUpdate() shrinks the stores and clears the
 * grown_/storesReleased_ flags, and synthesise() calls it itself when grow() has already run. In
 * population model 1 the population also keeps genotype records, one per allele combination, whose
 * sizes rescale() keeps summing to the population size. Copies share the site but get fresh zeroed
 * stores and their own strategy objects.
 */
#include "population/PolymorphPopulation.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "base/Settings.h"
#include "growth/StrategyHolder.h"
#include "strategies/SynthesisStrategies.h"
#include "strategies/SynthesisStrategy.h"
#include "world/Environment.h"

namespace {
// Volume of medium one individual processes per generation.
constexpr float DEMAND_PER_INDIVIDUAL = 5.4e-12f;
// Share of the stores kept by the post-synthesis update.
constexpr double STORE_KEPT = 0.001;

// Name of the synthesis strategy at a table position ("SIMPLE" when none).
std::string synthesisNameAt(int32_t index) {
    // Returns "SIMPLE" for a negative or too large index, so a genome without a valid synthesis
    // index still gets a name.
    const auto names = SynthesisStrategies::instance().names();
    if (index >= 0 && static_cast<size_t>(index) < names.size()) return names[static_cast<size_t>(index)];
    return "SIMPLE";
}

// Gene numbers of one gene list that fall inside [0, count).
std::vector<int32_t> numbersBelow(const GeneList& genes, uint32_t count) {
    // Genes numbered at or beyond the store size are dropped. demand() uses these numbers as
    // indexes into the demand vectors, so they must stay in range.
    std::vector<int32_t> numbers;
    for (const auto& gene : genes)
        if (gene.num() < count) numbers.push_back(static_cast<int32_t>(gene.num()));
    return numbers;
}

// Free capacity of a store entry: capacity * size - stored. It is negative
// when a population has shrunk below what its store holds.
double freeCapacity(double capacity, double size, double stored) { return capacity * size - stored; }

// Takes up to `offered` molecules of substrate s into a store, capped by the
// free capacity of a population of `size` individuals; returns what it took.
// A store above its capacity gives the excess back (a negative amount), so
// the molecules stay balanced between the population and the site.
double takeInto(std::vector<double>& store, int32_t s, double capacity, double size, double offered) {
    // A substrate index outside the store takes nothing.
    if (s < 0 || static_cast<size_t>(s) >= store.size()) return 0.0;
    double& stored = store[static_cast<size_t>(s)];
    // For example, with capacity 2, size 10 and 15 stored, the free capacity is 5, so an offer of
    // 8 takes 5. With 25 stored, the free capacity is -5, and taking -5 brings the store back to
    // 20.
    const double taken = std::min(offered, freeCapacity(capacity, size, stored));
    stored += taken;
    return taken;
}
}  // namespace

// Stores, production and demands start at zero, sized by the parameters' substrate counts. The
// synthesis strategy comes from the synthesis index in the genome's code.
PolymorphPopulation::PolymorphPopulation(Environment* site, double size, const PopulationGenome& genome,
                                         const PopulationParameters& parameters)
    : size_(size),
      genome_(genome),
      kDeath_(parameters.kDeath),
      kFlow_(parameters.kFlow),
      motility_(parameters.motility),
      cprod_(parameters.cprod),
      cconsNsp_(parameters.cconsNsp),
      cconsSp_(parameters.cconsSp),
      nsStore_(parameters.nsCount, 0.0),
      ssStore_(parameters.ssCount, 0.0),
      production_(parameters.ssCount, 0.0),
      nsDemand_(parameters.nsCount, 0.0f),
      ssDemand_(parameters.ssCount, 0.0f),
      site_(site),
      holder_(std::make_unique<StrategyHolder>(parameters.trophicName)),
      synthesisStrategy_(SynthesisStrategies::createByIndex(static_cast<int32_t>(genome.id().synthesisIndex))),
      trophicName_(parameters.trophicName),
      synthesisName_(synthesisNameAt(static_cast<int32_t>(genome.id().synthesisIndex))) {
    // countGenes() runs in the body because it needs the sized stores to bound the used substrate
    // numbers.
    countGenes();
    if (Settings::POP_MODEL_TYPE == 1) genotypes_ = buildGenotypes(genome_, size_);
}

// The copy keeps the genome, coefficients, names and genotype records. It gets zeroed stores and
// demands and new holder and strategy objects, so it starts without the other's stored molecules.
PolymorphPopulation::PolymorphPopulation(const PolymorphPopulation& other, double size)
    : _PolymorphPopulation(other),
      size_(size),
      genome_(other.genome_),
      kDeath_(other.kDeath_),
      kFlow_(other.kFlow_),
      motility_(other.motility_),
      cprod_(other.cprod_),
      cconsNsp_(other.cconsNsp_),
      cconsSp_(other.cconsSp_),
      nsStore_(other.nsStore_.size(), 0.0),
      ssStore_(other.ssStore_.size(), 0.0),
      production_(other.production_.size(), 0.0),
      nsDemand_(other.nsDemand_.size(), 0.0f),
      ssDemand_(other.ssDemand_.size(), 0.0f),
      site_(other.site_),
      holder_(std::make_unique<StrategyHolder>(other.trophicName_)),
      synthesisStrategy_(SynthesisStrategies::createByIndex(static_cast<int32_t>(other.genome_.id().synthesisIndex))),
      trophicName_(other.trophicName_),
      synthesisName_(other.synthesisName_),
      genotypes_(other.genotypes_) {
    countGenes();
    // Rescales the copied records to the new size. For example, records of 30 and 70 copied at
    // size 50 become 15 and 35.
    if (Settings::POP_MODEL_TYPE == 1) rescale(size);
}

PolymorphPopulation::~PolymorphPopulation() = default;

void PolymorphPopulation::countGenes() {
    nN_ = static_cast<int32_t>(genome_.genesCount(GENE_N));
    nS_ = static_cast<int32_t>(genome_.genesCount(GENE_S));
    nP_ = static_cast<int32_t>(genome_.genesCount(GENE_P));
    usedNs_ = numbersBelow(genome_.genes(GENE_N), static_cast<uint32_t>(nsStore_.size()));
    usedSs_ = numbersBelow(genome_.genes(GENE_S), static_cast<uint32_t>(ssStore_.size()));
}

// Rebuilds parameters from the live values. The production and consumption coefficients are
// narrowed to float.
PopulationParameters PolymorphPopulation::parameters() const {
    PopulationParameters parameters;
    parameters.trophicName = trophicName_;
    parameters.motility = motility_;
    parameters.kDeath = kDeath_;
    parameters.kFlow = kFlow_;
    parameters.cprod = static_cast<float>(cprod_);
    parameters.cconsNsp = static_cast<float>(cconsNsp_);
    parameters.cconsSp = static_cast<float>(cconsSp_);
    parameters.nsCount = static_cast<uint32_t>(nsStore_.size());
    parameters.ssCount = static_cast<uint32_t>(ssStore_.size());
    return parameters;
}

const GeneList& PolymorphPopulation::productionGenes() const { return genome_.productionGenes(); }

std::vector<double>& PolymorphPopulation::ssStore() { return ssStore_; }

std::vector<double>& PolymorphPopulation::nsStore() { return nsStore_; }

double PolymorphPopulation::productionCoefficient() const { return cprod_; }

double PolymorphPopulation::size() const { return size_; }

// Writes outside the production vector are ignored.
void PolymorphPopulation::setProduction(int32_t s, double value) {
    if (s >= 0 && static_cast<size_t>(s) < production_.size()) production_[static_cast<size_t>(s)] = value;
}

void PolymorphPopulation::demand() {
    // Each used substrate demands the same volume. For example, 1e9 individuals demand 5.4e-3.
    // Unused entries keep their earlier values, which start at 0.
    const float demandValue = static_cast<float>(size_ * static_cast<double>(DEMAND_PER_INDIVIDUAL));
    for (int32_t s : usedNs_) nsDemand_[static_cast<size_t>(s)] = demandValue;
    for (int32_t s : usedSs_) ssDemand_[static_cast<size_t>(s)] = demandValue;
    if (site_ != nullptr) site_->addToDemandTotals(nsDemand_, ssDemand_);
}

double PolymorphPopulation::takeSpecific(int32_t s, double offered) {
    return takeInto(ssStore_, s, cconsSp_, size_, offered);
}

double PolymorphPopulation::takeNonspecific(int32_t s, double offered) {
    return takeInto(nsStore_, s, cconsNsp_, size_, offered);
}

// Production left from the previous synthesis is released to the site before the strategy runs
// again.
void PolymorphPopulation::synthesise() {
    if (site_ != nullptr)
        for (size_t s = 0; s < production_.size(); ++s)
            site_->addSpecificMolecules(static_cast<int32_t>(s), production_[s]);
    synthesis();
    storesReleased_ = true;
    // A population that has grown and not yet had its stores shrunk (the
    // update after transport did not reach it) has them shrunk here.
    if (grown_) postSynthesisUpdate();
}

// For example, growing from 100 to 120 gives a relative growth of 0.2. A zero starting size gives
// 0, so there is no division by zero.
void PolymorphPopulation::grow(double /*siteTotal*/) {
    const double before = size_;
    holder_->grow(*this);
    grown_ = true;
    // grown_ tells the next synthesise() to shrink the stores.
    relativeGrowth_ = before != 0.0 ? static_cast<float>((size_ - before) / before) : 0.0f;
}

void PolymorphPopulation::growIfNotPhage(double /*siteTotal*/) {
    // Unlike grow(), this sets neither grown_ nor relativeGrowth_.
    if (kind() != 2) holder_->grow(*this);
}

void PolymorphPopulation::appendSubpopulation(const GeneList& /*virulenceGenes*/, double /*addedSize*/) {
    // Only the infected and phage subclasses absorb subpopulations; here the call just reports the
    // misuse.
    std::cerr << "Wrong append subpopulation, use inherited classes: Infected or Phage\n";
}

void PolymorphPopulation::appendSubpopulationWithSpectra(const PopulationGenome& /*otherGenome*/,
                                                         double /*otherSize*/, const GeneList& /*virulenceGenes*/,
                                                         double /*otherLastStepSize*/,
                                                         float /*otherInfectionLevel*/) {
    std::cerr << "Wrong append subpopulation, use inherited classes: Infected or Phage\n";
}

void PolymorphPopulation::print(std::ostream& out) const {
    out << "Polymorph:";
    printGenes(out);
}

void PolymorphPopulation::printGenes(std::ostream& out) const {
    // Genes are printed in type order, each as its name and tab-separated (value, concentration)
    // pairs.
    for (uint32_t type : {GENE_N, GENE_S, GENE_P, GENE_I, GENE_CH}) {
        for (const auto& gene : genome_.genes(type)) {
            out << "\t# " << gene.getName();
            for (size_t a = 0; a < gene.alleleCount(); ++a)
                out << "\t(" << gene.values()[a] << ", " << gene.concentrations()[a] << ")";
        }
    }
}

PopulationGenome& PolymorphPopulation::genome() { return genome_; }

const PopulationGenome& PolymorphPopulation::genome() const { return genome_; }

PopulationGenome PolymorphPopulation::genomeCopy() const { return genome_; }

bool PolymorphPopulation::susceptibleTo(const GeneList& virulenceGenes) const {
    // An empty list counts as susceptible. Otherwise an immunity gene numbered like the first
    // virulence gene makes the population immune.
    if (virulenceGenes.empty()) return true;
    const uint32_t phageNumber = virulenceGenes.front().num();
    for (const auto& gene : genome_.genes(GENE_I))
        if (gene.num() == phageNumber) return false;
    return true;
}

void PolymorphPopulation::synthesis() { synthesisStrategy_->synthesise(*this); }

void PolymorphPopulation::postSynthesisUpdate() {
    // Only a thousandth of each store is kept for the next generation.
    for (double& stored : nsStore_) stored *= STORE_KEPT;
    for (double& stored : ssStore_) stored *= STORE_KEPT;
    const uint32_t maskS = genome_.id().geneMaskS;
    // Only substrates whose bit is set in the S mask are refilled, and at most 32 because the mask
    // has 32 bits. For example, with capacity 2, size 10, 5 stored and production 30, 15 moves,
    // leaving 15 produced and 20 stored.
    for (size_t s = 0; s < ssStore_.size() && s < 32; ++s) {
        if (((maskS >> s) & 1u) == 0) continue;
        // A store above its capacity hands the excess back to the production.
        const double moved = std::min(production_[s], freeCapacity(cconsSp_, size_, ssStore_[s]));
        production_[s] -= moved;
        ssStore_[s] += moved;
    }
    // The generation's bookkeeping ends here: the next generation takes up,
    // synthesises and grows on its whole stores, as the first one does.
    storesReleased_ = false;
    grown_ = false;
}

int32_t PolymorphPopulation::kind() const { return 0; }

std::unique_ptr<PolymorphPopulation> PolymorphPopulation::cloneWithSize(double size) const {
    return std::make_unique<PolymorphPopulation>(*this, size);
}

GenomeId PolymorphPopulation::code() const { return genome_.id(); }

void PolymorphPopulation::rescale(double size) {
    size_ = size;
    // Outside model 1 only the size changes.
    if (Settings::POP_MODEL_TYPE != 1) return;
    double total = 0.0;
    for (const auto& genotype : genotypes_) total += genotype.size;
    // Records are scaled so they sum to the new size. When the records sum to zero, they are
    // rebuilt from the genome if the size is positive or there are none; otherwise they are kept.
    if (total > 0.0) {
        const double factor = size / total;
        for (auto& genotype : genotypes_) genotype.size *= factor;
    } else if (size > 0.0 || genotypes_.empty()) {
        genotypes_ = buildGenotypes(genome_, size);
    }
}

void PolymorphPopulation::setSynthesisStrategyByName(const std::string& name) {
    // The genome's synthesis index is updated too, because copies recreate their strategy from
    // that index.
    const std::string chosen = name.empty() ? "SIMPLE" : name;
    synthesisStrategy_ = SynthesisStrategies::createByName(chosen);
    synthesisName_ = chosen;
    genome_.setSynthesisIndex(static_cast<uint32_t>(SynthesisStrategies::indexByName(chosen)));
}

void PolymorphPopulation::addGenotype(const Genotype& genotype) {
    // A record with the same alleles takes the added size; otherwise a new record is appended.
    for (auto& record : genotypes_) {
        if (record.sameAlleles(genotype)) {
            record.size += genotype.size;
            return;
        }
    }
    genotypes_.push_back(genotype);
}

void PolymorphPopulation::mutateGenotypes(uint32_t type, uint32_t num, float to, float share) {
    // Does nothing outside model 1, without records, or for a share that is not positive (NaN
    // included).
    if (Settings::POP_MODEL_TYPE != 1 || genotypes_.empty() || !(share > 0.0f)) return;
    const uint32_t types[5] = {GENE_N, GENE_S, GENE_P, GENE_I, GENE_CH};
    size_t list = 5;
    for (size_t l = 0; l < 5; ++l)
        if (types[l] == type) list = l;
    if (list == 5) return;
    const GeneList& genes = genome_.genes(type);
    size_t position = genes.size();
    for (size_t g = 0; g < genes.size(); ++g)
        if (genes[g].num() == num) position = g;
    if (position == genes.size()) return;
    const GeneticSpectrumVector& gene = genes[position];
    const float tolerance = gene.getTolerance();
    // The allele the mutants carry: the gene's value that `to` joined.
    float value = to;
    for (size_t a = 0; a < gene.alleleCount(); ++a)
        if (std::fabs(gene.values()[a] - to) <= tolerance) {
            value = gene.values()[a];
            break;
        }
    const auto carries = [&](const Genotype& record) {
        return position < record.values[list].size() && std::fabs(record.values[list][position] - value) <= tolerance;
    };
    // The share is a ratio of mutants to non-mutants. For example, share 0.25 moves 0.2 of each
    // record, 20 of a record of size 100.
    const double moved = static_cast<double>(share) / (1.0 + static_cast<double>(share));
    // Only the records present at the start are mutated, so records appended below are not mutated
    // again.
    const size_t count = genotypes_.size();
    for (size_t r = 0; r < count; ++r) {
        if (position >= genotypes_[r].values[list].size() || carries(genotypes_[r])) continue;
        const double amount = genotypes_[r].size * moved;
        if (!(amount > 0.0)) continue;
        Genotype mutant = genotypes_[r];
        mutant.values[list][position] = value;
        mutant.size = amount;
        genotypes_[r].size -= amount;
        // Records that carry the value never move themselves, so the sizes
        // read above are the ones before the mutation.
        bool joined = false;
        // The probe sets the exact value so a carrier within tolerance but not exactly equal still
        // matches the mutant.
        for (Genotype& record : genotypes_) {
            if (!carries(record)) continue;
            Genotype probe = record;
            probe.values[list][position] = value;
            if (!probe.sameAlleles(mutant)) continue;
            record.size += amount;
            joined = true;
            break;
        }
        if (!joined) genotypes_.push_back(std::move(mutant));
    }
}

// Builds one record per allele combination, with size = size times the product of the chosen
// concentrations. For example, genes with concentrations {0.5, 0.5} and {0.2, 0.8} at size 100
// give 10, 40, 10, 40. With no genes there is a single record of the whole size.
std::vector<Genotype> PolymorphPopulation::buildGenotypes(const PopulationGenome& genome, double size) {
    // Genes in the order N, S, P, I, CH with the list each belongs to.
    std::vector<const GeneticSpectrumVector*> genes;
    std::vector<int> listOfGene;
    const uint32_t types[5] = {GENE_N, GENE_S, GENE_P, GENE_I, GENE_CH};
    for (int list = 0; list < 5; ++list) {
        for (const auto& gene : genome.genes(types[list])) {
            genes.push_back(&gene);
            listOfGene.push_back(list);
        }
    }
    std::vector<Genotype> records;
    // A gene without alleles admits no combination at all.
    for (const auto* gene : genes)
        if (gene->alleleCount() == 0) return records;

    std::vector<size_t> chosen(genes.size(), 0);
    for (;;) {
        Genotype record;
        record.size = size;
        for (size_t g = 0; g < genes.size(); ++g) {
            record.size *= static_cast<double>(genes[g]->concentrations()[chosen[g]]);
            record.values[static_cast<size_t>(listOfGene[g])].push_back(genes[g]->values()[chosen[g]]);
        }
        records.push_back(std::move(record));
        // Advance the counter, the last gene fastest.
        size_t g = genes.size();
        // Works like an odometer: when the first gene wraps around, every combination has been
        // produced.
        while (g > 0) {
            --g;
            if (++chosen[g] < genes[g]->alleleCount()) break;
            chosen[g] = 0;
            if (g == 0) return records;
        }
        if (genes.empty()) return records;
    }
}

// For example, gene numbers 0 and 3 give mask 9. Numbers of 32 and above add no bit.
uint32_t PolymorphPopulation::geneMask(const GeneList& genes) {
    uint32_t mask = 0;
    for (const auto& gene : genes)
        if (gene.num() < 32) mask += uint32_t{1} << gene.num();
    return mask;
}

void PolymorphPopulation::writeCode(std::ostream& out) const {
    const GenomeId id = code();
    auto bits = [&out](uint32_t mask, size_t count) {
        // One digit is written per store entry, low bit first. Entries from 32 on are written as
        // 0. For example, mask 5 over 4 entries writes "1 0 1 0 ".
        for (size_t b = 0; b < count; ++b) out << (b < 32 ? (mask >> b) % 2 : 0u) << " ";
    };
    out << "| ";
    bits(id.geneMaskN, nsStore_.size());
    out << "| ";
    bits(id.geneMaskS, ssStore_.size());
    out << "| ";
    bits(id.geneMaskP, ssStore_.size());
    // The immunity, phage and chemotaxis masks are written as decimal numbers, not bit lists.
    out << "| immune: " << id.geneMaskI << " " << "| phages: " << id.geneMaskV << " " << "| chemotaxis: "
        << id.geneMaskCH << " |";
}
