#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "output/VtkCollectionWriter.h"

class StatisticsContext;

// The ParaView output of a run (command-line option --vtk N): every N
// generations (generation 0, the state before the first step, included) one
// snapshot "vtk/lattice_GGGGGG.vti" and the collection "vtk/lattice.pvd". The
// processor owns it and calls record() after set-up and after every
// generation. A file that cannot be written is reported on std::cerr (the
// log) and noted as an output failure of the run; the run goes on.
class VtkSeries {
public:
    // Snapshots every `period` generations (period >= 1) into `directory`.
    explicit VtkSeries(int32_t period, std::string directory = "vtk");

    // The recorded state of generation `generation` (the label the tables
    // give it): written when it is a multiple of the period.
    void record(int32_t generation);
    // The same with an explicit context (tests).
    void record(int32_t generation, const StatisticsContext& context);

    int32_t period() const { return period_; }
    // "lattice_" and the generation with at least six digits, ".vti".
    static std::string snapshotName(int32_t generation);

private:
    friend class CheckpointAccess;
    // Removes the snapshots and collection of an earlier run in the directory.
    bool prepareDirectory();
    void reportFailure(const std::string& path);

    int32_t period_;
    std::string directory_;
    bool prepared_ = false;
    bool usable_ = true;
    VtkCollectionWriter collection_;
};
