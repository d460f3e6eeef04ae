#pragma once
#include <memory>
#include <unordered_map>

#include "run/CheckpointRecords.h"

class Environment;
class GeneticSpectrumVector;
class Lattice3D;
class PolymorphPopulation;
class PopulationGenome;
class PopulationRegistry;
class Processor3D;
class SubstratesSet;
class VtkSeries;

// Turns the live objects of a run into the value records of a checkpoint and
// back. One small pair of functions per kind of object; they read and write
// the objects' fields directly (the classes name this one a friend), so that a
// change of a class's layout touches only its own pair here.
class CheckpointAccess {
public:
    static GeneRecord save(const GeneticSpectrumVector& gene);
    static GeneticSpectrumVector restore(const GeneRecord& record);

    static GenomeRecord save(const PopulationGenome& genome);
    static PopulationGenome restore(const GenomeRecord& record);

    // Flat lattice index of every site, for turning site pointers into numbers.
    using SiteIndex = std::unordered_map<const Environment*, int64_t>;
    static SiteIndex siteIndex(const Lattice3D* lattice);

    // A site not in `sites` (or none) is stored as -1.
    static PopulationRecord save(const PolymorphPopulation& population, const SiteIndex& sites);
    // A population of the record's kind; its site is set by the caller.
    static std::unique_ptr<PolymorphPopulation> restore(const PopulationRecord& record);

    static RegistryRecord save(const PopulationRegistry& registry, const SiteIndex& sites);
    // The populations get their sites from `lattice` (which must hold every
    // site by then; null for none).
    static std::unique_ptr<PopulationRegistry> restore(const RegistryRecord& record, const Lattice3D* lattice);

    static SubstratesRecord save(const SubstratesSet& substrates);
    static SubstratesSet restore(const SubstratesRecord& record);

    // The lattice with every site, its substrates and its populations.
    static LatticeRecord save(const Lattice3D& lattice);
    static std::unique_ptr<Lattice3D> restore(const LatticeRecord& record);

    // The processor's parameters and declarations (not the owned world).
    static ProcessorRecord saveParameters(const Processor3D& processor);
    static void restoreParameters(const ProcessorRecord& record, Processor3D& processor);

    // The ParaView output: its directory, state and listed snapshots (the
    // collection file itself is restored with the other outputs).
    static VtkRecord save(const VtkSeries& series);
    static void restore(const VtkRecord& record, VtkSeries& series);

    // Settings, random generator, clock and run status.
    static SettingsRecord saveSettings();
    static void restoreSettings(const SettingsRecord& record);
    static RunStateRecord saveRunState();
    static void restoreRunState(const RunStateRecord& record);
};
