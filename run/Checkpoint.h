#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Processor3D;
struct ScriptPosition;

// A refused checkpoint file or restart; the message says what and why.
class CheckpointError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checkpoints of a run and the exact restart from one.
//
// A checkpoint is taken right after a history swap, so that the history holds
// nothing but "where it stands": the file keeps the logical state of the run
// (settings, random generator and clock, run status, the processor's
// parameters, substrate prototype, population templates, the lattice with
// every site and population, the script position, the ParaView snapshots
// listed so far) and the ledger of the output files at that moment (see
// OutputLedger). A restart brings the output files back to that state,
// restores the run and goes on, so that it writes the same bytes as a run
// that was never interrupted.
// The file is a cereal portable binary archive that starts with a magic text,
// the format version and a checksum of the script.
class Checkpoint {
public:
    // Version of the file layout; files of another version are refused.
    static constexpr uint32_t FORMAT_VERSION = 2;
    // The text every checkpoint file begins with.
    static constexpr const char* MAGIC = "microcosm checkpoint";

    // Writes the checkpoint of the processor's run at `position` to `path`
    // (through a temporary file renamed into place). The log gets the line
    // "Checkpoint at generation G: path" first; a file that cannot be written
    // is reported in the log and noted as an output failure. Returns success.
    static bool write(Processor3D& processor, const std::string& path, const ScriptPosition& position);
    // The CHECKPOINT command of the script line at the processor's position:
    // swaps the history to disk, then writes.
    static void command(Processor3D& processor, const std::string& path);

    // Restores the run saved in `path` into the (fresh) processor for the
    // script at `scriptPath`, prepares the output files and continues the
    // run to its end. `model` and `seed` are the command-line values, if
    // given; they must match the checkpoint's. The working directory is
    // claimed (its lock file, see RunDirectory) before the outputs are
    // touched and held to the end of the run. Throws CheckpointError before
    // anything is changed on disk when the file, the script or the outputs
    // do not match or another run holds the directory; and when the run
    // cannot be continued (its log cannot be written).
    static void restart(Processor3D& processor, const std::string& path, const std::string& scriptPath,
                        std::optional<int> model, std::optional<int64_t> seed);

    // FNV-1a (64 bits) of the kept script lines, each followed by "\n".
    static uint64_t scriptChecksum(const std::vector<std::string>& lines);
};

// Periodic checkpoints (--checkpoint-every N FILE): at the first history swap
// once N generations have passed since the last checkpoint (or since the
// start), the checkpoint is written to FILE, replacing the previous one.
// Owned by the processor.
class CheckpointSchedule {
public:
    CheckpointSchedule(uint64_t every, std::string path) : every_(every), path_(std::move(path)) {}
    // Called by the iteration loops right after every history swap.
    void afterSwap(Processor3D& processor);
    // The generation of the last checkpoint (a restored run starts from its own).
    void setLastGeneration(int64_t generation) { last_ = generation; }
    uint64_t every() const { return every_; }
    const std::string& path() const { return path_; }

private:
    uint64_t every_;
    std::string path_;
    int64_t last_ = 1;
};
