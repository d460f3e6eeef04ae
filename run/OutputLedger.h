#pragma once
#include <map>
#include <string>
#include <vector>

#include "run/CheckpointRecords.h"

class History3D;

// The output files of a run as a checkpoint records them, and their return to
// that state on a restart. Most files only grow by appended lines and are cut
// back to their recorded length; an allele concentration file may also have
// its header widened later (every former data line padded with "\t0" per
// added value), so it is rebuilt from its recorded header line and number of
// data lines, without the padding added since. A small file rewritten whole
// (the ParaView collection "vtk/lattice.pvd") is kept by its bytes. Files
// made after the checkpoint are removed.
class OutputLedger {
public:
    // The output files of a run in the working directory (the log, the event
    // history, the whole-lattice tables, everything under "statistics/" and
    // the ParaView files under "vtk/"), sorted by path.
    static std::vector<std::string> outputFiles();

    // The ledger of the outputs as they stand, with the header values
    // `history` keeps (none without a history).
    static OutputLedgerRecord take(History3D* history);

    // Checks the working directory against `record` and works out the
    // rebuilt allele files; changes nothing on disk. Throws CheckpointError
    // when a file is missing, shorter than recorded or no longer holds the
    // recorded lines.
    explicit OutputLedger(const OutputLedgerRecord& record);

    // Brings the files back to the recorded state: cut back, rebuilt, later
    // files removed (except `keep`, the checkpoint itself). Throws
    // CheckpointError when a file cannot be changed.
    void restore(const std::string& keep) const;

private:
    const OutputLedgerRecord& record_;
    // The bytes of every allele concentration file and file kept whole, by path.
    std::map<std::string, std::string> rebuilt_;
};
