#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/LogLines.h"
#include "output/StatisticsSource.h"
#include "run/ScriptPosition.h"

class CheckpointSchedule;
class Lattice3D;
class History3D;
class PopulationRegistry;
class SubstratesSet;
class GenerationDynamics;
class TransportStep;
class VtkSeries;

// A gradient of a substrate or population: its index and the vector (gx, gy, gz).
struct GradientRecord {
    int32_t index = 0;
    double gx = 0.0;
    double gy = 0.0;
    double gz = 0.0;
};

// The single processor that owns a run: the script lines, the declared run
// parameters, the lattice, the history, the population templates and the
// substrate prototype. Reachable from everywhere through instance(); tests
// build a fresh one with resetInstance().
class Processor3D : public StatisticsSource {
public:
    Processor3D();
    ~Processor3D() override;
    Processor3D(const Processor3D&) = delete;
    Processor3D& operator=(const Processor3D&) = delete;

    // What the statistics writers read of this run (the processor of this
    // process is the registered source).
    StatisticsContext statisticsContext() override;
    PopulationRegistry* statisticsTemplates() override;
    const Lattice3D* statisticsLattice() override;

    // The processor of this process, created on first use.
    static Processor3D& instance();
    // Replaces the processor by a fresh one (tests).
    static Processor3D& resetInstance();

    // Reads the script into scriptLines (lines of more than 2 characters)
    // and runs it. False when the script could not be opened.
    bool loadScript(const std::string& path);
    // Reads the script into scriptLines without running it. False when the
    // script could not be opened.
    bool readScript(const std::string& path);
    // The run sequence. False when there is no "declare" line.
    virtual bool run();
    // Continues a run whose state was restored from a checkpoint: the log is
    // appended to, an interrupted iteration command runs its remaining steps,
    // and the command section goes on after `from.line`; then the run ends
    // as usual.
    bool resume(const ScriptPosition& from);
    // Where the command section stands (for checkpoints).
    const ScriptPosition& position() const { return position_; }
    // Builds the world at "end declare".
    virtual void setUp();
    // n deterministic generations.
    virtual void iterate(uint64_t n);
    // n generations with random genetic events.
    virtual void stochasticIterate(uint64_t n);

    // Handles the declaration line at index (may consume a block).
    void parseDeclaration(size_t& index);
    // Executes the command line at index.
    void executeCommand(size_t& index);

    // Position in the site's list of the first population whose GenomeId
    // equals that of template templatePosition; -1 when none or out of range.
    int32_t populationAtSite(uint64_t i, uint64_t j, uint64_t k, int32_t templatePosition) const;
    // The history period of the current lattice: 10000/(nx*ny*nz) in [100, 1000].
    int32_t historyPeriod() const;

    // --- owned world ---
    std::unique_ptr<Lattice3D> lattice;
    std::unique_ptr<History3D> history;
    std::unique_ptr<PopulationRegistry> populationTemplates;
    std::unique_ptr<SubstratesSet> substratesPrototype;
    // ParaView snapshots (--vtk N); null when not asked for.
    std::unique_ptr<VtkSeries> vtkSeries;

    // --- run parameters and declarations ---
    std::array<float, 3> flow{0.0f, 0.0f, 0.0f};
    // First corner (inclusive) x,y,z then last corner (exclusive) x,y,z.
    std::array<uint64_t, 6> activeBox{0, 0, 0, 0, 0, 0};
    int32_t dimension = 3;
    int32_t nx = 1;
    int32_t ny = 1;
    int32_t nz = 1;
    bool substratesBlock = false;
    std::vector<std::string> populationDistributions;
    std::vector<std::string> nsDistributions;
    std::vector<std::string> ssDistributions;
    std::vector<GradientRecord> populationGradients;
    std::vector<GradientRecord> nsGradients;
    std::vector<GradientRecord> ssGradients;
    std::vector<std::string> populationNames;
    bool populationNameGiven = false;
    bool substrateNameGiven = false;
    double diffusionRate = 0.0;
    uint64_t antiviscosity = 1;
    float mutProbability = 0.0f;
    float horProbability = 0.0f;
    float horNsProbability = 0.0f;
    float horSsProbability = 0.0f;
    float horSpProbability = 0.0f;
    float geneLossProbability = 0.0f;
    float geneLossNsProbability = 0.0f;
    float geneLossSsProbability = 0.0f;
    float geneLossSpProbability = 0.0f;
    int32_t generation = 0;
    uint64_t nsCount = 0;
    uint64_t ssCount = 0;
    float volume = 0.0f;
    std::vector<float> nsInflow;
    std::vector<float> nsInitial;
    std::vector<float> ssInitial;
    std::vector<std::string> scriptLines;
    // The file line number (counted from 1, every line counted) of each entry
    // of scriptLines; when it is shorter (lines set directly), line index i
    // is taken to be file line i + 1.
    std::vector<size_t> scriptLineNumbers;
    int32_t declaredMask = 0;
    // The script line (index into scriptLines) that gave each distribution,
    // keyed by its kind ('N', 'S' or 'P') and position, for set-up messages.
    std::map<std::pair<char, size_t>, size_t> distributionLines;
    // The substrate names of a SUBSTRATES block, kept for a VOLUME line that
    // completes the substrate set after the block.
    std::vector<std::string> nsBlockNames;
    std::vector<std::string> ssBlockNames;
    // Check mode (--check): the script is read and the world built, the
    // commands are checked but nothing is simulated, and the messages go to
    // the error stream instead of "log.txt".
    bool checkOnly = false;

    // The file line number of scriptLines[index], as an editor shows it.
    size_t lineNumber(size_t index) const;

    // Periodic checkpoints (--checkpoint-every), offered every history swap
    // of the iteration loops; null when off.
    std::unique_ptr<CheckpointSchedule> checkpoints;

private:
    // Steps first..n-1 of an iteration command; `resumed` skips the history
    // swap of step `first`, which was done before the checkpoint.
    void runSteps(uint64_t n, uint64_t first, bool stochastic, int64_t transferPeriod, bool resumed);
    // The command section from line index on, then the end of the run.
    void runCommands(size_t index);
    void finishRun();
    // One generation over the active box; stochastic adds the random events.
    void step(bool stochastic, int64_t transferPeriod);
    // Swaps the history to disk once more at the end of the run.
    void finishHistory();
    // Redirects std::cerr into "log.txt" for the run (appending to it when
    // a restored run goes on) and back. False (reported) when the log cannot
    // be opened.
    bool openLog(bool append = false);
    void closeLog();

    std::unique_ptr<GenerationDynamics> dynamics_;
    std::unique_ptr<TransportStep> transport_;
    std::ofstream log_;
    // Between the error stream and the log: whole lines from every thread.
    std::unique_ptr<LogLines> logLines_;
    std::streambuf* previousErr_ = nullptr;
    ScriptPosition position_;
};
