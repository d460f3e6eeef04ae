/*
 * Converts the run's live objects to the plain records a checkpoint stores and rebuilds them from
 * those records, reading and writing private fields directly as a friend of the classes involved.
 * Pointers to sites are saved as flat indices into the lattice's site list (siteIndex,
 * siteIndexOf) and turned back into pointers with siteAt, so a lattice must exist before any
 * registry that refers to it is restored. Populations are rebuilt through their constructors and
 * then have every saved field overwritten, so values the constructors derive are replaced by the
 * saved ones. Global state in Settings, Random, Clock and RunStatus is copied to and from records
 * field by field, each save and its restore using the same array positions.
 */
#include "run/CheckpointAccess.h"

#include "base/Clock.h"
#include "base/Random.h"
#include "base/RunStatus.h"
#include "base/Settings.h"
#include "output/VtkSeries.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "run/Processor3D.h"
#include "strategies/SynthesisStrategies.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {

// Fields go in GenomeId's declared order at positions 0 to 7; idOf reads back the same positions,
// so the two must change together.
CodeRecord codeOf(const GenomeId& id) {
    return {id.increaserIndex, id.synthesisIndex, id.geneMaskN, id.geneMaskS,
            id.geneMaskP,      id.geneMaskI,      id.geneMaskV, id.geneMaskCH};
}

GenomeId idOf(const CodeRecord& code) {
    GenomeId id;
    id.increaserIndex = code[0];
    id.synthesisIndex = code[1];
    id.geneMaskN = code[2];
    id.geneMaskS = code[3];
    id.geneMaskP = code[4];
    id.geneMaskI = code[5];
    id.geneMaskV = code[6];
    id.geneMaskCH = code[7];
    return id;
}

// Gives -1 when the pointer is not in the index, which covers a null pointer, since siteIndex
// leaves out empty slots, and any site that belongs to no lattice saved here.
int64_t siteIndexOf(const Environment* site, const CheckpointAccess::SiteIndex& sites) {
    auto found = sites.find(site);
    return found == sites.end() ? -1 : found->second;
}

// Decodes a flat index i-major and k-minor, flat = (i*ny + j)*nz + k. E.g. ny 3 and nz 4 give a
// plane of 12, and flat 17 gives i = 1, j = 5/4 = 1, k = 17%4 = 1. A negative index, a missing
// lattice, an empty plane or an index at or past nx*plane gives null.
Environment* siteAt(int64_t index, const Lattice3D* lattice) {
    if (index < 0 || !lattice) return nullptr;
    const auto flat = static_cast<uint64_t>(index);
    const uint64_t plane = lattice->ny() * lattice->nz();
    if (plane == 0 || flat >= lattice->nx() * plane) return nullptr;
    return lattice->site(flat / plane, (flat % plane) / lattice->nz(), flat % lattice->nz());
}

// Keeps the list order, which gene positions (geneAt, merging by position in append) depend on.
std::vector<GeneRecord> saveGenes(const GeneList& genes) {
    std::vector<GeneRecord> records;
    records.reserve(genes.size());
    for (const GeneticSpectrumVector& gene : genes) records.push_back(CheckpointAccess::save(gene));
    return records;
}

GeneList restoreGenes(const std::vector<GeneRecord>& records) {
    GeneList genes;
    genes.reserve(records.size());
    for (const GeneRecord& record : records) genes.push_back(CheckpointAccess::restore(record));
    return genes;
}

PatternRecord savePattern(const SubstratePattern& p) {
    return {p.i, p.j, p.k, p.start, p.substrate, p.amount, p.duration, p.period};
}

SubstratePattern restorePattern(const PatternRecord& r) {
    SubstratePattern p;
    p.i = r.i;
    p.j = r.j;
    p.k = r.k;
    p.start = r.start;
    p.substrate = r.substrate;
    p.amount = r.amount;
    p.duration = r.duration;
    p.period = r.period;
    return p;
}

WaveRecord saveWave(const SubstrateWave& w) {
    return {w.i, w.j, w.k, w.i0, w.j0, w.k0, w.substrate, w.amount, w.duration, w.counter, w.direction};
}

SubstrateWave restoreWave(const WaveRecord& r) {
    SubstrateWave w;
    w.i = r.i;
    w.j = r.j;
    w.k = r.k;
    w.i0 = r.i0;
    w.j0 = r.j0;
    w.k0 = r.k0;
    w.substrate = r.substrate;
    w.amount = r.amount;
    w.duration = r.duration;
    w.counter = r.counter;
    w.direction = r.direction;
    return w;
}

GradientStateRecord saveGradient(const GradientRecord& g) { return {g.index, g.gx, g.gy, g.gz}; }

GradientRecord restoreGradient(const GradientStateRecord& r) { return {r.index, r.gx, r.gy, r.gz}; }

// To cannot be deduced from the arguments, so callers name both element types.
template <class From, class To, class Convert>
std::vector<To> convertAll(const std::vector<From>& from, Convert convert) {
    std::vector<To> to;
    to.reserve(from.size());
    for (const From& item : from) to.push_back(convert(item));
    return to;
}

}  // namespace

// Maps each non-null site to its position in sites_; one index serves every registry and
// population saved with it, and a null lattice gives an empty index.
CheckpointAccess::SiteIndex CheckpointAccess::siteIndex(const Lattice3D* lattice) {
    SiteIndex sites;
    if (!lattice) return sites;
    for (size_t s = 0; s < lattice->sites_.size(); ++s)
        if (lattice->sites_[s]) sites[lattice->sites_[s].get()] = static_cast<int64_t>(s);
    return sites;
}

// Takes all eight members as they are, including the allele values and their concentrations in
// stored order.
GeneRecord CheckpointAccess::save(const GeneticSpectrumVector& gene) {
    return {gene.num_,        gene.type_,      gene.name_,   gene.minValue_,
            gene.maxValue_,   gene.tolerance_, gene.values_, gene.concentrations_};
}

// Sets the members directly on a default gene, so the restored gene holds exactly the saved
// values.
GeneticSpectrumVector CheckpointAccess::restore(const GeneRecord& record) {
    GeneticSpectrumVector gene;
    gene.num_ = record.num;
    gene.type_ = record.type;
    gene.name_ = record.name;
    gene.minValue_ = record.minValue;
    gene.maxValue_ = record.maxValue;
    gene.tolerance_ = record.tolerance;
    gene.values_ = record.values;
    gene.concentrations_ = record.concentrations;
    return gene;
}

GenomeRecord CheckpointAccess::save(const PopulationGenome& genome) {
    GenomeRecord record;
    // All five lists are saved by position: N, S, P, I, CH.
    for (size_t list = 0; list < genome.lists_.size(); ++list) record.lists[list] = saveGenes(genome.lists_[list]);
    record.id = codeOf(genome.id_);
    record.name = genome.name_;
    return record;
}

PopulationGenome CheckpointAccess::restore(const GenomeRecord& record) {
    PopulationGenome genome;
    for (size_t list = 0; list < genome.lists_.size(); ++list) genome.lists_[list] = restoreGenes(record.lists[list]);
    // The id is taken as saved, not recomputed from the restored genes, so sameKind and the
    // registry's code index see the same id as before the checkpoint.
    genome.id_ = idOf(record.id);
    genome.name_ = record.name;
    return genome;
}

PopulationRecord CheckpointAccess::save(const PolymorphPopulation& p, const SiteIndex& sites) {
    PopulationRecord r;
    // The kind selects the subclass on restore: 1 an infected population, 2 a phage, any other
    // value a plain population.
    r.kind = p.kind();
    r.size = p.size_;
    r.genome = save(p.genome_);
    r.registryIndex = p.registryIndex_;
    r.relativeGrowth = p.relativeGrowth_;
    r.nN = p.nN_;
    r.nS = p.nS_;
    r.nP = p.nP_;
    r.kDeath = p.kDeath_;
    r.kFlow = p.kFlow_;
    r.motility = p.motility_;
    r.cprod = p.cprod_;
    r.cconsNsp = p.cconsNsp_;
    r.cconsSp = p.cconsSp_;
    r.usedNs = p.usedNs_;
    r.usedSs = p.usedSs_;
    r.nsStore = p.nsStore_;
    r.ssStore = p.ssStore_;
    r.production = p.production_;
    r.nsDemand = p.nsDemand_;
    r.ssDemand = p.ssDemand_;
    // The site is saved as a flat index, -1 when the population's site is not in the index.
    r.site = siteIndexOf(p.site_, sites);
    r.trophicName = p.trophicName_;
    r.synthesisName = p.synthesisName_;
    r.storesReleased = p.storesReleased_;
    r.grown = p.grown_;
    r.genotypes.reserve(p.genotypes_.size());
    // Each genotype is saved as its size and its alleles converted to lists.
    for (const Genotype& genotype : p.genotypes_) r.genotypes.push_back({genotype.size, genotype.values.toLists()});
    // Only fields beyond PolymorphPopulation are added here: infected populations save virulence
    // genes, last step size and infection level, phages only their virulence genes; plain
    // populations leave these record fields default.
    if (const auto* infected = dynamic_cast<const InfectedPolymorphPopulation*>(&p)) {
        r.virulenceGenes = saveGenes(infected->virulenceGenes_);
        r.lastStepSize = infected->lastStepSize_;
        r.infectionLevel = infected->infectionLevel_;
    } else if (const auto* phage = dynamic_cast<const PhagePolymorphPopulation*>(&p)) {
        r.virulenceGenes = saveGenes(phage->virulenceGenes_);
    }
    return r;
}

// Builds the population of the record's kind with a null site, then overwrites every shared field
// with its saved value. The site pointer is set later by the registry restore, which has the
// lattice.
std::unique_ptr<PolymorphPopulation> CheckpointAccess::restore(const PopulationRecord& r) {
    const PopulationGenome genome = restore(r.genome);
    PopulationParameters parameters;
    parameters.trophicName = r.trophicName;
    parameters.motility = r.motility;
    parameters.kDeath = r.kDeath;
    parameters.kFlow = r.kFlow;
    parameters.cprod = static_cast<float>(r.cprod);
    parameters.cconsNsp = static_cast<float>(r.cconsNsp);
    parameters.cconsSp = static_cast<float>(r.cconsSp);
    // The substrate counts come from the sizes of the saved stores.
    parameters.nsCount = static_cast<uint32_t>(r.nsStore.size());
    parameters.ssCount = static_cast<uint32_t>(r.ssStore.size());

    std::unique_ptr<PolymorphPopulation> population;
    if (r.kind == 1) {
        // An infected population is built from a temporary host made from the saved genome and
        // parameters; its last step size and infection level then take their saved values.
        const PolymorphPopulation host(nullptr, r.size, genome, parameters);
        auto infected = std::make_unique<InfectedPolymorphPopulation>(host, r.size, restoreGenes(r.virulenceGenes), 0.0);
        infected->lastStepSize_ = r.lastStepSize;
        infected->infectionLevel_ = r.infectionLevel;
        population = std::move(infected);
    } else if (r.kind == 2) {
        // The phage constructor takes no genome; the genome is assigned below along with the other
        // shared fields.
        population = std::make_unique<PhagePolymorphPopulation>(nullptr, restoreGenes(r.virulenceGenes), r.size,
                                                                 parameters.nsCount, parameters.ssCount);
    } else {
        population = std::make_unique<PolymorphPopulation>(nullptr, r.size, genome, parameters);
    }

    PolymorphPopulation& p = *population;
    p.size_ = r.size;
    // Overwriting every field, the genome included, also replaces whatever the constructors
    // derived from the genome and parameters, so the result matches the saved object field by
    // field.
    p.genome_ = genome;
    p.registryIndex_ = r.registryIndex;
    p.relativeGrowth_ = r.relativeGrowth;
    p.nN_ = r.nN;
    p.nS_ = r.nS;
    p.nP_ = r.nP;
    p.kDeath_ = r.kDeath;
    p.kFlow_ = r.kFlow;
    p.motility_ = r.motility;
    p.cprod_ = r.cprod;
    p.cconsNsp_ = r.cconsNsp;
    p.cconsSp_ = r.cconsSp;
    p.usedNs_ = r.usedNs;
    p.usedSs_ = r.usedSs;
    p.nsStore_ = r.nsStore;
    p.ssStore_ = r.ssStore;
    p.production_ = r.production;
    p.nsDemand_ = r.nsDemand;
    p.ssDemand_ = r.ssDemand;
    p.trophicName_ = r.trophicName;
    // A strategy chosen by name may lie outside the table's indices.
    if (p.synthesisName_ != r.synthesisName) {
        p.synthesisStrategy_ = SynthesisStrategies::createByName(r.synthesisName);
        p.synthesisName_ = r.synthesisName;
    }
    p.storesReleased_ = r.storesReleased;
    p.grown_ = r.grown;
    // Genotypes are replaced rather than appended, so any the constructor created are dropped.
    p.genotypes_.clear();
    p.genotypes_.reserve(r.genotypes.size());
    for (const GenotypeRecord& genotype : r.genotypes) p.genotypes_.push_back({genotype.size, GenotypeAlleles(genotype.values)});
    return population;
}

RegistryRecord CheckpointAccess::save(const PopulationRegistry& registry, const SiteIndex& sites) {
    RegistryRecord r;
    r.populations.reserve(registry.populations_.size());
    // Populations are saved in registry order, so a population's position in the record equals its
    // position in populations_.
    for (const auto& population : registry.populations_) r.populations.push_back(save(*population, sites));
    for (const auto& [code, index] : registry.codeIndex_) r.codeIndex.emplace_back(codeOf(code), index);
    // Infected and phage lists hold pointers, saved as each population's registry index.
    for (const InfectedPolymorphPopulation* infected : registry.infected_) r.infected.push_back(infected->registryIndex());
    for (const auto& [index, position] : registry.infectedIndex_) r.infectedIndex.emplace_back(index, position);
    for (const PhagePolymorphPopulation* phage : registry.phages_) r.phages.push_back(phage->registryIndex());
    for (const auto& [index, position] : registry.phageIndex_) r.phageIndex.emplace_back(index, position);
    r.site = siteIndexOf(registry.site_, sites);
    r.nsCount = registry.nsCount_;
    r.ssCount = registry.ssCount_;
    return r;
}

std::unique_ptr<PopulationRegistry> CheckpointAccess::restore(const RegistryRecord& r, const Lattice3D* lattice) {
    auto registry = std::make_unique<PopulationRegistry>();
    // Populations are restored first and in saved order, so the infected and phage entries below
    // can be resolved into populations_.
    for (const PopulationRecord& record : r.populations) {
        std::unique_ptr<PolymorphPopulation> population = restore(record);
        population->site_ = siteAt(record.site, lattice);
        registry->populations_.push_back(std::move(population));
    }
    for (const auto& [code, index] : r.codeIndex) registry->codeIndex_[idOf(code)] = index;
    // Looks an index up as a position in populations_; a negative or too large index gives null.
    auto populationAt = [&](int32_t index) -> PolymorphPopulation* {
        if (index < 0 || static_cast<size_t>(index) >= registry->populations_.size()) return nullptr;
        return registry->populations_[static_cast<size_t>(index)].get();
    };
    // dynamic_cast of null, or of a population of another class, gives null, so such entries are
    // dropped rather than restored.
    for (int32_t index : r.infected)
        if (auto* infected = dynamic_cast<InfectedPolymorphPopulation*>(populationAt(index)))
            registry->infected_.push_back(infected);
    for (const auto& [index, position] : r.infectedIndex) registry->infectedIndex_[index] = position;
    for (int32_t index : r.phages)
        if (auto* phage = dynamic_cast<PhagePolymorphPopulation*>(populationAt(index))) registry->phages_.push_back(phage);
    for (const auto& [index, position] : r.phageIndex) registry->phageIndex_[index] = position;
    // Null when there is no lattice or the saved index was -1.
    registry->site_ = siteAt(r.site, lattice);
    registry->nsCount_ = r.nsCount;
    registry->ssCount_ = r.ssCount;
    return registry;
}

// Brace initialization fills SubstratesRecord in member order, so this list must follow the
// record's declared order.
SubstratesRecord CheckpointAccess::save(const SubstratesSet& s) {
    return {s.nsCount_, s.ssCount_, s.nsNameTable_, s.ssNameTable_, s.nsNames_, s.ssNames_,
            s.nsConcentrations_, s.ssConcentrations_, s.volume_};
}

SubstratesSet CheckpointAccess::restore(const SubstratesRecord& r) {
    SubstratesSet s;
    s.nsCount_ = r.nsCount;
    s.ssCount_ = r.ssCount;
    s.nsNameTable_ = r.nsNameTable;
    s.ssNameTable_ = r.ssNameTable;
    s.nsNames_ = r.nsNames;
    s.ssNames_ = r.ssNames;
    s.nsConcentrations_ = r.nsConcentrations;
    s.ssConcentrations_ = r.ssConcentrations;
    s.volume_ = r.volume;
    return s;
}

// Saves the dimensions, the substrate patterns and waves, ci, cj and ck, then one record per slot
// of sites_, in order.
LatticeRecord CheckpointAccess::save(const Lattice3D& lattice) {
    LatticeRecord r;
    r.nx = lattice.nx_;
    r.ny = lattice.ny_;
    r.nz = lattice.nz_;
    r.dimension = lattice.dimension_;
    r.nsPatterns = convertAll<SubstratePattern, PatternRecord>(lattice.nsPatterns_, savePattern);
    r.ssPatterns = convertAll<SubstratePattern, PatternRecord>(lattice.ssPatterns_, savePattern);
    r.nsWaves = convertAll<SubstrateWave, WaveRecord>(lattice.nsWaves_, saveWave);
    r.ssWaves = convertAll<SubstrateWave, WaveRecord>(lattice.ssWaves_, saveWave);
    r.ci = lattice.ci_;
    r.cj = lattice.cj_;
    r.ck = lattice.ck_;
    // Built from this lattice, so each registry and population is saved with its site's index in
    // this lattice.
    const SiteIndex sites = siteIndex(&lattice);
    r.sites.reserve(lattice.sites_.size());
    for (const auto& site : lattice.sites_) {
        SiteStateRecord s;
        // An empty slot still adds a default record, so positions in r.sites stay equal to
        // positions in sites_.
        if (site) {
            s.substrates = save(site->substrates_);
            s.ssDemandTotal = site->ssDemandTotal_;
            s.nsDemandTotal = site->nsDemandTotal_;
            s.ssHeld = site->ssHeld_;
            s.nsHeld = site->nsHeld_;
            s.siteFlow = site->siteFlow_;
            s.siteInflow = site->siteInflow_;
            s.volume = site->volume_;
            s.registry = save(*site->registry_, sites);
        }
        r.sites.push_back(std::move(s));
    }
    return r;
}

std::unique_ptr<Lattice3D> CheckpointAccess::restore(const LatticeRecord& r) {
    // Built with the saved dimensions; its patterns, waves and sites are then replaced.
    auto lattice = std::make_unique<Lattice3D>(r.nx, r.ny, r.nz, r.dimension);
    lattice->nsPatterns_ = convertAll<PatternRecord, SubstratePattern>(r.nsPatterns, restorePattern);
    lattice->ssPatterns_ = convertAll<PatternRecord, SubstratePattern>(r.ssPatterns, restorePattern);
    lattice->nsWaves_ = convertAll<WaveRecord, SubstrateWave>(r.nsWaves, restoreWave);
    lattice->ssWaves_ = convertAll<WaveRecord, SubstrateWave>(r.ssWaves, restoreWave);
    lattice->ci_ = r.ci;
    lattice->cj_ = r.cj;
    lattice->ck_ = r.ck;
    // Only as many sites as both the record and the new lattice hold are restored; any further
    // slots keep what the constructor made.
    const size_t count = std::min(r.sites.size(), lattice->sites_.size());
    // First every site with an empty registry, so that populations can point
    // to any site; then the registries.
    for (size_t s = 0; s < count; ++s) {
        const SiteStateRecord& record = r.sites[s];
        // Flow, inflow and volume go through the constructor; substrates and the demand and held
        // values are set from the record after it.
        auto site = std::make_unique<Environment>(std::make_unique<PopulationRegistry>(), SubstratesSet(),
                                                  record.siteFlow, record.siteInflow, record.volume);
        site->substrates_ = restore(record.substrates);
        site->ssDemandTotal_ = record.ssDemandTotal;
        site->nsDemandTotal_ = record.nsDemandTotal;
        site->ssHeld_ = record.ssHeld;
        site->nsHeld_ = record.nsHeld;
        lattice->sites_[s] = std::move(site);
    }
    for (size_t s = 0; s < count; ++s)
        lattice->sites_[s]->registry_ = restore(r.sites[s].registry, lattice.get());
    return lattice;
}

// Copies the processor's parameters and generation; the lattice, templates and history are saved
// separately by their own calls.
ProcessorRecord CheckpointAccess::saveParameters(const Processor3D& p) {
    ProcessorRecord r;
    r.flow = p.flow;
    r.activeBox = p.activeBox;
    r.dimension = p.dimension;
    r.nx = p.nx;
    r.ny = p.ny;
    r.nz = p.nz;
    r.substratesBlock = p.substratesBlock;
    r.populationDistributions = p.populationDistributions;
    r.nsDistributions = p.nsDistributions;
    r.ssDistributions = p.ssDistributions;
    r.populationGradients = convertAll<GradientRecord, GradientStateRecord>(p.populationGradients, saveGradient);
    r.nsGradients = convertAll<GradientRecord, GradientStateRecord>(p.nsGradients, saveGradient);
    r.ssGradients = convertAll<GradientRecord, GradientStateRecord>(p.ssGradients, saveGradient);
    r.populationNames = p.populationNames;
    r.populationNameGiven = p.populationNameGiven;
    r.substrateNameGiven = p.substrateNameGiven;
    r.diffusionRate = p.diffusionRate;
    r.antiviscosity = p.antiviscosity;
    // Nine probabilities in a fixed order: mutation, the four horizontal transfer ones, then the
    // four gene loss ones; restoreParameters reads positions 0 to 8 the same way.
    r.probabilities = {p.mutProbability,         p.horProbability,         p.horNsProbability,
                       p.horSsProbability,       p.horSpProbability,       p.geneLossProbability,
                       p.geneLossNsProbability,  p.geneLossSsProbability,  p.geneLossSpProbability};
    r.generation = p.generation;
    r.nsCount = p.nsCount;
    r.ssCount = p.ssCount;
    r.volume = p.volume;
    r.nsInflow = p.nsInflow;
    r.nsInitial = p.nsInitial;
    r.ssInitial = p.ssInitial;
    r.declaredMask = p.declaredMask;
    return r;
}

// Copies every saved field back into an existing processor; the lattice, templates and history are
// left to the rest of the restart.
void CheckpointAccess::restoreParameters(const ProcessorRecord& r, Processor3D& p) {
    p.flow = r.flow;
    p.activeBox = r.activeBox;
    p.dimension = r.dimension;
    p.nx = r.nx;
    p.ny = r.ny;
    p.nz = r.nz;
    p.substratesBlock = r.substratesBlock;
    p.populationDistributions = r.populationDistributions;
    p.nsDistributions = r.nsDistributions;
    p.ssDistributions = r.ssDistributions;
    p.populationGradients = convertAll<GradientStateRecord, GradientRecord>(r.populationGradients, restoreGradient);
    p.nsGradients = convertAll<GradientStateRecord, GradientRecord>(r.nsGradients, restoreGradient);
    p.ssGradients = convertAll<GradientStateRecord, GradientRecord>(r.ssGradients, restoreGradient);
    p.populationNames = r.populationNames;
    p.populationNameGiven = r.populationNameGiven;
    p.substrateNameGiven = r.substrateNameGiven;
    p.diffusionRate = r.diffusionRate;
    p.antiviscosity = r.antiviscosity;
    p.mutProbability = r.probabilities[0];
    p.horProbability = r.probabilities[1];
    p.horNsProbability = r.probabilities[2];
    p.horSsProbability = r.probabilities[3];
    p.horSpProbability = r.probabilities[4];
    p.geneLossProbability = r.probabilities[5];
    p.geneLossNsProbability = r.probabilities[6];
    p.geneLossSsProbability = r.probabilities[7];
    p.geneLossSpProbability = r.probabilities[8];
    p.generation = r.generation;
    p.nsCount = r.nsCount;
    p.ssCount = r.ssCount;
    p.volume = r.volume;
    p.nsInflow = r.nsInflow;
    p.nsInitial = r.nsInitial;
    p.ssInitial = r.ssInitial;
    p.declaredMask = r.declaredMask;
}

// Covers the model constants and the growth fields from lastGrowthRandom to growthCconsSp; beta
// and kolchShindyal are arrays whose positions restoreSettings reads back in the same order.
SettingsRecord CheckpointAccess::saveSettings() {
    SettingsRecord r;
    r.popModelType = Settings::POP_MODEL_TYPE;
    r.mutDensity = Settings::MUT_DENSITY;
    r.minPopulationSize = Settings::minPopulationSize;
    r.liebigK = Settings::LIEBIG_K;
    r.liebigC = Settings::LIEBIG_C;
    r.semiActivators = Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM;
    r.semiInhibitors = Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM;
    r.penaltyK = Settings::PENALTY_K;
    r.penaltyN = Settings::PENALTY_N;
    r.penaltyMaxLevel = Settings::PENALTY_MAX_LEVEL;
    r.penaltyMaxGenes = Settings::PENALTY_MAX_GENES;
    // Positions 0 to 5: NS mean and dispersion, then SS, then SP.
    r.beta = {Settings::BETA_MEAN_NS, Settings::BETA_DISP_NS, Settings::BETA_MEAN_SS,
              Settings::BETA_DISP_SS, Settings::BETA_MEAN_SP, Settings::BETA_DISP_SP};
    r.kolchShindyal = {Settings::KOLCH_SHINDYAL_C1, Settings::KOLCH_SHINDYAL_C2, Settings::KOLCH_SHINDYAL_C3,
                       Settings::KOLCH_SHINDYAL_C4, Settings::KOLCH_SHINDYAL_C5, Settings::KOLCH_SHINDYAL_X0,
                       Settings::KOLCH_SHINDYAL_SIGMA_X};
    r.lastGrowthRandom = Settings::lastGrowthRandom;
    r.growthCounter = Settings::growthCounter;
    r.currentPopulationIndex = Settings::currentPopulationIndex;
    r.growthCconsNsp = Settings::growthCconsNsp;
    r.growthCconsSp = Settings::growthCconsSp;
    return r;
}

void CheckpointAccess::restoreSettings(const SettingsRecord& r) {
    Settings::POP_MODEL_TYPE = r.popModelType;
    Settings::MUT_DENSITY = r.mutDensity;
    Settings::minPopulationSize = r.minPopulationSize;
    Settings::LIEBIG_K = r.liebigK;
    Settings::LIEBIG_C = r.liebigC;
    Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM = r.semiActivators;
    Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM = r.semiInhibitors;
    Settings::PENALTY_K = r.penaltyK;
    Settings::PENALTY_N = r.penaltyN;
    Settings::PENALTY_MAX_LEVEL = r.penaltyMaxLevel;
    Settings::PENALTY_MAX_GENES = r.penaltyMaxGenes;
    Settings::BETA_MEAN_NS = r.beta[0];
    Settings::BETA_DISP_NS = r.beta[1];
    Settings::BETA_MEAN_SS = r.beta[2];
    Settings::BETA_DISP_SS = r.beta[3];
    Settings::BETA_MEAN_SP = r.beta[4];
    Settings::BETA_DISP_SP = r.beta[5];
    Settings::KOLCH_SHINDYAL_C1 = r.kolchShindyal[0];
    Settings::KOLCH_SHINDYAL_C2 = r.kolchShindyal[1];
    Settings::KOLCH_SHINDYAL_C3 = r.kolchShindyal[2];
    Settings::KOLCH_SHINDYAL_C4 = r.kolchShindyal[3];
    Settings::KOLCH_SHINDYAL_C5 = r.kolchShindyal[4];
    Settings::KOLCH_SHINDYAL_X0 = r.kolchShindyal[5];
    Settings::KOLCH_SHINDYAL_SIGMA_X = r.kolchShindyal[6];
    Settings::lastGrowthRandom = r.lastGrowthRandom;
    Settings::growthCounter = r.growthCounter;
    Settings::currentPopulationIndex = r.currentPopulationIndex;
    Settings::growthCconsNsp = r.growthCconsNsp;
    Settings::growthCconsSp = r.growthCconsSp;
}

RunStateRecord CheckpointAccess::saveRunState() {
    RunStateRecord r;
    r.randomState = Random::state_;
    // The seed is saved as a flag and a value; an unseeded run stores 0, which the flag tells
    // apart from a real seed of 0.
    r.seeded = Clock::seed_.has_value();
    r.seed = Clock::seed_.value_or(0);
    r.clockReads = Clock::reads_;
    r.scriptProblems = RunStatus::scriptProblems();
    r.outputFailed = RunStatus::outputFailed();
    r.firstOutputFailure = RunStatus::firstOutputFailure();
    return r;
}

void CheckpointAccess::restoreRunState(const RunStateRecord& r) {
    // Random generator state and clock reads replace the current ones outright.
    Random::state_ = r.randomState;
    if (r.seeded)
        Clock::seed_ = r.seed;
    else
        Clock::seed_.reset();
    Clock::reads_ = r.clockReads;
    // RunStatus can only be added to: noteScriptProblem is called until the count reaches the
    // saved one, e.g. 1 now and 3 saved gives two calls; a count already higher is left as it is.
    for (uint64_t n = RunStatus::scriptProblems(); n < r.scriptProblems; ++n) RunStatus::noteScriptProblem();
    // The saved failure is noted only when none has been noted in this run yet, so a failure noted
    // earlier keeps its message.
    if (r.outputFailed && !RunStatus::outputFailed()) RunStatus::noteOutputFailure(r.firstOutputFailure);
}

VtkRecord CheckpointAccess::save(const VtkSeries& series) {
    VtkRecord r;
    // Marks a record taken from an existing series; restart restores only records with this set.
    r.present = true;
    r.directory = series.directory_;
    r.prepared = series.prepared_;
    r.usable = series.usable_;
    r.entries = series.collection_.entries_;
    return r;
}

// The series keeps its own directory; only its prepared and usable flags and its list of entries
// come from the record.
void CheckpointAccess::restore(const VtkRecord& r, VtkSeries& series) {
    series.prepared_ = r.prepared;
    series.usable_ = r.usable;
    series.collection_.entries_ = r.entries;
}
