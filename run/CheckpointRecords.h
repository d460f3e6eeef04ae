#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <cereal/types/array.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/vector.hpp>

// The logical state of a run as plain value lists, the form in which a
// checkpoint stores it. Every record is independent of the classes' internal
// layouts: CheckpointAccess fills them from the live objects and rebuilds the
// objects from them. Each record lists its fields once, in its serialize().

// One gene: number, type, name, limits, allele values and concentrations.
struct GeneRecord {
    uint32_t num = 0;
    uint32_t type = 0;
    std::string name;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float tolerance = 0.0f;
    std::vector<float> values;
    std::vector<float> concentrations;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(num, type, name, minValue, maxValue, tolerance, values, concentrations);
    }
};

// The eight fields of a population code.
using CodeRecord = std::array<uint32_t, 8>;

// A genome: the five gene lists (N, S, P, I, CH), its code and its name.
struct GenomeRecord {
    std::array<std::vector<GeneRecord>, 5> lists;
    CodeRecord id{};
    std::string name;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(lists, id, name);
    }
};

// One genotype of the genotype-list model.
struct GenotypeRecord {
    double size = 0.0;
    std::array<std::vector<float>, 5> values;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(size, values);
    }
};

// One population of any kind (0 plain, 1 infected, 2 phage) with every value
// that changes during a run. The site is a flat lattice index, -1 for none.
struct PopulationRecord {
    int32_t kind = 0;
    double size = 0.0;
    GenomeRecord genome;
    int32_t registryIndex = -1;
    float relativeGrowth = 0.0f;
    int32_t nN = 0;
    int32_t nS = 0;
    int32_t nP = 0;
    float kDeath = 0.0f;
    float kFlow = 0.0f;
    double motility = 0.0;
    double cprod = 0.0;
    double cconsNsp = 0.0;
    double cconsSp = 0.0;
    std::vector<int32_t> usedNs;
    std::vector<int32_t> usedSs;
    std::vector<double> nsStore;
    std::vector<double> ssStore;
    std::vector<double> production;
    std::vector<float> nsDemand;
    std::vector<float> ssDemand;
    int64_t site = -1;
    std::string trophicName;
    std::string synthesisName;
    bool storesReleased = false;
    bool grown = false;
    std::vector<GenotypeRecord> genotypes;
    // Infected and phage populations: the virulence genes.
    std::vector<GeneRecord> virulenceGenes;
    // Infected populations: size at the end of the last step and infection level.
    double lastStepSize = 0.0;
    float infectionLevel = 0.0f;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(kind, size, genome, registryIndex, relativeGrowth, nN, nS, nP, kDeath, kFlow, motility, cprod, cconsNsp,
           cconsSp, usedNs, usedSs, nsStore, ssStore, production, nsDemand, ssDemand, site, trophicName,
           synthesisName, storesReleased, grown, genotypes, virulenceGenes, lastStepSize, infectionLevel);
    }
};

// A population registry: its populations in registry order, its code look-up
// and its side lists (as registry indices).
struct RegistryRecord {
    std::vector<PopulationRecord> populations;
    std::vector<std::pair<CodeRecord, int32_t>> codeIndex;
    std::vector<int32_t> infected;
    std::vector<std::pair<int32_t, uint64_t>> infectedIndex;
    std::vector<int32_t> phages;
    std::vector<std::pair<int32_t, uint64_t>> phageIndex;
    int64_t site = -1;
    uint32_t nsCount = 0;
    uint32_t ssCount = 0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(populations, codeIndex, infected, infectedIndex, phages, phageIndex, site, nsCount, ssCount);
    }
};

// A substrate set: counts, names, name tables, concentrations and volume.
struct SubstratesRecord {
    uint32_t nsCount = 0;
    uint32_t ssCount = 0;
    std::map<std::string, float> nsNameTable;
    std::map<std::string, float> ssNameTable;
    std::vector<std::string> nsNames;
    std::vector<std::string> ssNames;
    std::vector<float> nsConcentrations;
    std::vector<float> ssConcentrations;
    float volume = 0.0f;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(nsCount, ssCount, nsNameTable, ssNameTable, nsNames, ssNames, nsConcentrations, ssConcentrations, volume);
    }
};

// One lattice site.
struct SiteStateRecord {
    SubstratesRecord substrates;
    std::vector<float> ssDemandTotal;
    std::vector<float> nsDemandTotal;
    std::map<int32_t, float> ssHeld;
    std::map<int32_t, float> nsHeld;
    std::array<float, 3> siteFlow{};
    std::vector<float> siteInflow;
    float volume = 0.0f;
    RegistryRecord registry;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(substrates, ssDemandTotal, nsDemandTotal, ssHeld, nsHeld, siteFlow, siteInflow, volume, registry);
    }
};

// A periodic substrate pattern.
struct PatternRecord {
    uint64_t i = 0, j = 0, k = 0;
    int32_t start = 0, substrate = 0;
    float amount = 0.0f;
    int32_t duration = 0, period = 0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(i, j, k, start, substrate, amount, duration, period);
    }
};

// A substrate wave.
struct WaveRecord {
    uint64_t i = 0, j = 0, k = 0, i0 = 0, j0 = 0, k0 = 0;
    int32_t substrate = 0;
    float amount = 0.0f;
    int32_t duration = 0, counter = 0, direction = 0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(i, j, k, i0, j0, k0, substrate, amount, duration, counter, direction);
    }
};

// The lattice: shape, patterns, waves, current position and every site
// (flat index order).
struct LatticeRecord {
    uint64_t nx = 0, ny = 0, nz = 0;
    int32_t dimension = 3;
    std::vector<PatternRecord> nsPatterns, ssPatterns;
    std::vector<WaveRecord> nsWaves, ssWaves;
    uint64_t ci = 0, cj = 0, ck = 0;
    std::vector<SiteStateRecord> sites;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(nx, ny, nz, dimension, nsPatterns, ssPatterns, nsWaves, ssWaves, ci, cj, ck, sites);
    }
};

// A gradient record of the declarations.
struct GradientStateRecord {
    int32_t index = 0;
    double gx = 0.0, gy = 0.0, gz = 0.0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(index, gx, gy, gz);
    }
};

// The processor's run parameters and declarations.
struct ProcessorRecord {
    std::array<float, 3> flow{};
    std::array<uint64_t, 6> activeBox{};
    int32_t dimension = 3, nx = 1, ny = 1, nz = 1;
    bool substratesBlock = false;
    std::vector<std::string> populationDistributions, nsDistributions, ssDistributions;
    std::vector<GradientStateRecord> populationGradients, nsGradients, ssGradients;
    std::vector<std::string> populationNames;
    bool populationNameGiven = false, substrateNameGiven = false;
    double diffusionRate = 0.0;
    uint64_t antiviscosity = 1;
    std::array<float, 9> probabilities{};
    int32_t generation = 0;
    uint64_t nsCount = 0, ssCount = 0;
    float volume = 0.0f;
    std::vector<float> nsInflow, nsInitial, ssInitial;
    int32_t declaredMask = 0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(flow, activeBox, dimension, nx, ny, nz, substratesBlock, populationDistributions, nsDistributions,
           ssDistributions, populationGradients, nsGradients, ssGradients, populationNames, populationNameGiven,
           substrateNameGiven, diffusionRate, antiviscosity, probabilities, generation, nsCount, ssCount, volume,
           nsInflow, nsInitial, ssInitial, declaredMask);
    }
};

// The process-wide settings (every field of Settings).
struct SettingsRecord {
    int32_t popModelType = 1;
    double mutDensity = 0.0, minPopulationSize = 0.0;
    float liebigK = 0.0f, liebigC = 0.0f;
    int32_t semiActivators = 0, semiInhibitors = 0;
    float penaltyK = 0.0f, penaltyN = 0.0f, penaltyMaxLevel = 0.0f;
    int32_t penaltyMaxGenes = 0;
    std::array<float, 6> beta{};
    std::array<double, 7> kolchShindyal{};
    int32_t lastGrowthRandom = 0;
    int64_t growthCounter = 0;
    int32_t currentPopulationIndex = 0;
    double growthCconsNsp = 0.0, growthCconsSp = 0.0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(popModelType, mutDensity, minPopulationSize, liebigK, liebigC, semiActivators, semiInhibitors, penaltyK,
           penaltyN, penaltyMaxLevel, penaltyMaxGenes, beta, kolchShindyal, lastGrowthRandom, growthCounter,
           currentPopulationIndex, growthCconsNsp, growthCconsSp);
    }
};

// Process-wide run state besides the settings: the random generator, the
// seeded clock and the problems noted so far.
struct RunStateRecord {
    uint32_t randomState = 0;
    bool seeded = false;
    int64_t seed = 0;
    int64_t clockReads = 0;
    uint64_t scriptProblems = 0;
    bool outputFailed = false;
    std::string firstOutputFailure;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(randomState, seeded, seed, clockReads, scriptProblems, outputFailed, firstOutputFailure);
    }
};

// Where the script stands: the command line in progress and, inside an
// iteration command, the next step (whose history swap is already done).
struct PositionRecord {
    uint64_t line = 0;
    bool insideIteration = false;
    uint64_t step = 0;
    uint64_t steps = 0;
    bool stochastic = false;
    int64_t transferPeriod = -1;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(line, insideIteration, step, steps, stochastic, transferPeriod);
    }
};

// An allele concentration file when the checkpoint was taken: its header
// line (without the line end) and its number of data lines. A later swap
// may widen the header and pad every former data line with "\t0" per added
// value, so the file is rebuilt from these rather than cut to its length.
struct AlleleFileRecord {
    std::string path;
    std::string header;
    uint64_t dataLines = 0;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(path, header, dataLines);
    }
};

// The output files of the run and their lengths when the checkpoint was
// taken, the allele concentration files among them, the bytes of the small
// files that are rewritten whole (the ParaView collection), and the header
// values the history keeps for the allele concentration files.
struct OutputLedgerRecord {
    std::vector<std::pair<std::string, uint64_t>> files;
    std::vector<AlleleFileRecord> alleleFiles;
    std::vector<std::pair<std::string, std::string>> wholeFiles;
    std::map<std::string, std::vector<float>> alleleHeaders;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(files, alleleFiles, wholeFiles, alleleHeaders);
    }
};

// The ParaView output of a run (--vtk N): whether the run had it, its
// directory, whether that was prepared (and still usable), and the snapshots
// its collection lists, by generation.
struct VtkRecord {
    bool present = false;
    std::string directory;
    bool prepared = false;
    bool usable = true;
    std::vector<std::pair<int32_t, std::string>> entries;

    template <class Archive>
    void serialize(Archive& ar) {
        ar(present, directory, prepared, usable, entries);
    }
};
