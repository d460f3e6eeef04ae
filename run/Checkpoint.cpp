/*
 * Writes and reads checkpoint files and drives the exact restart of a run. Writing gathers every
 * part of the run into one CheckpointContent through CheckpointAccess and OutputLedger, serializes
 * it with a cereal portable binary archive, puts the magic line, version, payload length and
 * FNV-1a checksum in front, and renames a temporary file into place. Restarting reads and checks
 * that file, checks the script, model, seed and script line against it, claims the run directory,
 * rebuilds the processor's state with error output silenced, brings the output files back to the
 * saved ledger and resumes the script. CheckpointSchedule calls write after history swaps once
 * enough generations have passed.
 */
#include "run/Checkpoint.h"

#include <cereal/archives/portable_binary.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "base/RunStatus.h"
#include "output/History3D.h"
#include "output/VtkSeries.h"
#include "run/CheckpointAccess.h"
#include "run/OutputLedger.h"
#include "run/Processor3D.h"
#include "run/RunDirectory.h"
#include "run/ScriptPosition.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace fs = std::filesystem;

namespace {

// Everything a checkpoint holds after its header.
struct CheckpointContent {
    // Hash of the script lines the run used; restart refuses a script whose lines hash to another
    // value.
    uint64_t scriptChecksum = 0;
    PositionRecord position;
    RunStateRecord run;
    SettingsRecord settings;
    ProcessorRecord processor;
    // The prototype record is archived even when this is false, as a default record; restart
    // ignores it then. hasLattice works the same way for lattice.
    bool hasPrototype = false;
    SubstratesRecord prototype;
    RegistryRecord templates;
    bool hasLattice = false;
    LatticeRecord lattice;
    OutputLedgerRecord outputs;
    VtkRecord vtk;

    template <class Archive>
    void serialize(Archive& ar) {
        // The order of this call is the payload layout, and reading uses the same order, so
        // adding, removing or moving a field changes what files of the current FORMAT_VERSION
        // contain.
        ar(scriptChecksum, position, run, settings, processor, hasPrototype, prototype, templates, hasLattice, lattice,
           outputs, vtk);
    }
};

// The file header: the magic line, then the format version, the payload
// length and the payload's FNV-1a checksum, each 8 bytes little-endian
// (the version 4).
constexpr size_t magicLength = 21;  // "microcosm checkpoint\n"

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime,
// wrapping modulo 2^64. The default start is the FNV offset basis; passing an earlier result as
// hash continues one digest over more bytes.
uint64_t fnv1a(const char* data, size_t size, uint64_t hash = 14695981039346656037ull) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Appends the low `bytes` bytes of value, least significant first; e.g. value 2 with 4 bytes
// appends 02 00 00 00.
void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>((value >> (8 * b)) & 0xffu));
}

// Inverse of putLittleEndian. It does no bounds check: the caller must make sure at + bytes lies
// within the string, as readContent does with a size check before each read.
uint64_t getLittleEndian(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int b = 0; b < bytes; ++b) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + b])) << (8 * b);
    return value;
}

PositionRecord toRecord(const ScriptPosition& p) {
    return {p.line, p.insideIteration, p.step, p.steps, p.stochastic, p.transferPeriod};
}

ScriptPosition fromRecord(const PositionRecord& r) {
    ScriptPosition p;
    p.line = static_cast<size_t>(r.line);
    p.insideIteration = r.insideIteration;
    p.step = r.step;
    p.steps = r.steps;
    p.stochastic = r.stochastic;
    p.transferPeriod = r.transferPeriod;
    return p;
}

// Reads the whole checkpoint file and checks its header and payload.
CheckpointContent readContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CheckpointError("cannot read the checkpoint \"" + path + "\": " + std::strerror(errno));
    // The whole file is held in memory; the checksum is computed over the payload bytes exactly as
    // read.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string magic = std::string(Checkpoint::MAGIC) + "\n";
    // The magic test comes first, so a file that is not a checkpoint at all gets this message
    // rather than a version or damage message.
    if (bytes.size() < magicLength || bytes.compare(0, magicLength, magic) != 0)
        throw CheckpointError("\"" + path + "\" is not a microcosm checkpoint");
    // 21 magic bytes, 4 version bytes, 8 length bytes and 8 checksum bytes: 41 bytes in all, with
    // the payload starting right after them.
    const size_t header = magicLength + 4 + 8 + 8;
    if (bytes.size() < magicLength + 4)
        throw CheckpointError("the checkpoint \"" + path + "\" is damaged: it ends inside its header");
    // The version is read as soon as its 4 bytes exist, before the length and checksum, so a file
    // of another version needs only its first 25 bytes to be named as such.
    const auto version = static_cast<uint32_t>(getLittleEndian(bytes, magicLength, 4));
    if (version != Checkpoint::FORMAT_VERSION)
        throw CheckpointError("the checkpoint \"" + path + "\" has format version " + std::to_string(version) +
                              "; this program reads version " + std::to_string(Checkpoint::FORMAT_VERSION) + " only");
    if (bytes.size() < header)
        throw CheckpointError("the checkpoint \"" + path + "\" is damaged: it ends inside its header");
    const uint64_t length = getLittleEndian(bytes, magicLength + 4, 8);
    const uint64_t checksum = getLittleEndian(bytes, magicLength + 12, 8);
    // The payload must be exactly `length` bytes, so a truncated and an extended file both fail,
    // and its FNV-1a must equal the stored checksum.
    if (bytes.size() - header != length || fnv1a(bytes.data() + header, bytes.size() - header) != checksum)
        throw CheckpointError("the checkpoint \"" + path +
                              "\" is damaged: its contents do not match their length and checksum");
    CheckpointContent content;
    // Any error cereal raises while reading the records, such as a payload that ends before the
    // last record, becomes a CheckpointError naming the file.
    try {
        std::istringstream payload(bytes.substr(header));
        cereal::PortableBinaryInputArchive archive(payload);
        archive(content);
    } catch (const std::exception& error) {
        throw CheckpointError("the checkpoint \"" + path + "\" cannot be read: " + error.what());
    }
    return content;
}

// Silences std::cerr while it lives (the restored objects' constructors
// would repeat messages that the log already holds).
class QuietErrors {
public:
    // Swaps std::cerr's buffer for the sink and keeps the old one; the destructor puts it back,
    // also when a restore step throws.
    QuietErrors() : previous_(std::cerr.rdbuf(&sink_)) {}
    ~QuietErrors() { std::cerr.rdbuf(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    struct NullBuffer : std::streambuf {
        // Returning c rather than EOF reports success, so std::cerr never enters a failed state
        // while silenced and keeps printing once the old buffer is back.
        int overflow(int c) override { return c == EOF ? 0 : c; }
    } sink_;
    std::streambuf* previous_;
};

}  // namespace

// Starts from the offset basis (fnv1a of no bytes) and chains over each line and a "\n" after it,
// so the result is the FNV-1a of the lines joined with a newline after each; e.g. {"a", "b"}
// hashes as "a\nb\n".
uint64_t Checkpoint::scriptChecksum(const std::vector<std::string>& lines) {
    uint64_t hash = fnv1a(nullptr, 0);
    for (const std::string& line : lines) {
        hash = fnv1a(line.data(), line.size(), hash);
        hash = fnv1a("\n", 1, hash);
    }
    return hash;
}

bool Checkpoint::write(Processor3D& processor, const std::string& path, const ScriptPosition& position) {
    std::cerr << "Checkpoint at generation " << processor.generation << ": " << path << std::endl;

    CheckpointContent content;
    content.scriptChecksum = scriptChecksum(processor.scriptLines);
    content.position = toRecord(position);
    content.run = CheckpointAccess::saveRunState();
    content.settings = CheckpointAccess::saveSettings();
    content.processor = CheckpointAccess::saveParameters(processor);
    content.hasPrototype = processor.substratesPrototype != nullptr;
    if (content.hasPrototype) content.prototype = CheckpointAccess::save(*processor.substratesPrototype);
    // Site pointers of the templates' registry and populations are saved as indices into the
    // lattice's site list; without a lattice the index is empty and each such pointer is saved as
    // -1.
    const CheckpointAccess::SiteIndex sites = CheckpointAccess::siteIndex(processor.lattice.get());
    content.templates = CheckpointAccess::save(*processor.populationTemplates, sites);
    content.hasLattice = processor.lattice != nullptr;
    if (content.hasLattice) content.lattice = CheckpointAccess::save(*processor.lattice);
    content.outputs = OutputLedger::take(processor.history.get());
    // With no ParaView series the vtk record stays default; restart restores only a record marked
    // present.
    if (processor.vtkSeries) content.vtk = CheckpointAccess::save(*processor.vtkSeries);

    std::ostringstream payload;
    {
        cereal::PortableBinaryOutputArchive archive(payload);
        archive(content);
    }
    // The length and checksum cover the serialized payload alone, not the header.
    const std::string body = payload.str();
    std::string bytes = std::string(MAGIC) + "\n";
    putLittleEndian(bytes, FORMAT_VERSION, 4);
    putLittleEndian(bytes, body.size(), 8);
    putLittleEndian(bytes, fnv1a(body.data(), body.size()), 8);
    bytes += body;

    // Writing to path + ".tmp" and renaming it over path means an existing checkpoint at path is
    // replaced only by a completely written file.
    const std::string temporary = path + ".tmp";
    std::string failure;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The errno text of a failed open is kept first; a failed write alone shows in the stream
        // state after close.
        if (!out) failure = std::strerror(errno);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (failure.empty() && !out) failure = "the file could not be written completely";
    }
    if (failure.empty()) {
        std::error_code error;
        fs::rename(temporary, path, error);
        if (error) failure = error.message();
    }
    // On any failure the temporary file is removed, the problem is logged and noted as an output
    // failure, and false is returned.
    if (!failure.empty()) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        std::cerr << "Checkpoint \"" << path << "\" could not be written: " << failure << std::endl;
        RunStatus::noteOutputFailure("checkpoint " + path);
        return false;
    }
    return true;
}

void Checkpoint::command(Processor3D& processor, const std::string& path) {
    // The swap comes before the state is taken, so the history holds nothing but where it stands.
    if (processor.history) processor.history->swapToDisk();
    ScriptPosition position = processor.position();
    position.insideIteration = false;
    write(processor, path, position);
}

void Checkpoint::restart(Processor3D& processor, const std::string& path, const std::string& scriptPath,
                         std::optional<int> model, std::optional<int64_t> seed) {
    // The file is read and fully checked before the script is read, so a damaged or foreign file
    // is refused first.
    const CheckpointContent content = readContent(path);
    if (!processor.readScript(scriptPath))
        throw CheckpointError("cannot read the script \"" + scriptPath + "\"");
    // The checks run in this order: script contents, population model, seed, script line. Each
    // throws before the directory is claimed or any output is touched.
    if (scriptChecksum(processor.scriptLines) != content.scriptChecksum)
        throw CheckpointError("the checkpoint \"" + path + "\" was taken with another script than \"" + scriptPath +
                              "\" (or the script has changed since); restart with the script of the run");
    if (model && *model != content.settings.popModelType)
        throw CheckpointError("the checkpoint \"" + path + "\" was taken with population model " +
                              std::to_string(content.settings.popModelType) + ", not " + std::to_string(*model));
    // A seed given on the command line must equal the seed of a seeded checkpoint; without one,
    // seeded and unseeded checkpoints are both accepted. E.g. a checkpoint taken without --seed
    // and a restart with --seed 7 is refused.
    if (seed && (!content.run.seeded || *seed != content.run.seed))
        throw CheckpointError("the checkpoint \"" + path + "\" was taken " +
                              (content.run.seeded ? "with --seed " + std::to_string(content.run.seed)
                                                  : std::string("without --seed")) +
                              ", not with --seed " + std::to_string(*seed));
    // The saved line is counted from 0; the message shows it counted from 1.
    if (content.position.line >= processor.scriptLines.size())
        throw CheckpointError("the checkpoint \"" + path + "\" names script line " +
                              std::to_string(content.position.line + 1) + ", beyond the end of the script");
    // The directory is claimed before anything in it is looked at or
    // changed, so that a run still going on there keeps its files.
    RunDirectory directory;
    std::string refusal;
    if (!directory.claim(refusal)) throw CheckpointError(refusal);
    const OutputLedger outputs(content.outputs);

    // The state.
    {
        // Settings and parameters come first, then the prototype and lattice, then the templates,
        // whose populations' site indices are resolved against the lattice just restored.
        QuietErrors quiet;
        CheckpointAccess::restoreSettings(content.settings);
        CheckpointAccess::restoreParameters(content.processor, processor);
        // The processor's current prototype and lattice are dropped first, so a checkpoint without
        // them leaves the processor without them.
        processor.substratesPrototype.reset();
        if (content.hasPrototype)
            processor.substratesPrototype = std::make_unique<SubstratesSet>(CheckpointAccess::restore(content.prototype));
        processor.lattice.reset();
        if (content.hasLattice) processor.lattice = CheckpointAccess::restore(content.lattice);
        processor.populationTemplates = CheckpointAccess::restore(content.templates, processor.lattice.get());
        // A new history sized like the lattice takes the allele headers saved in the ledger; with
        // no lattice no history is made.
        if (processor.lattice) {
            processor.history = std::make_unique<History3D>(processor.lattice->nx(), processor.lattice->ny(),
                                                            processor.lattice->nz());
            processor.history->alleleHeaders() = content.outputs.alleleHeaders;
        }
        // Run state comes last: the random generator state and clock reads are set to the saved
        // values after every object above has been built.
        CheckpointAccess::restoreRunState(content.run);
    }

    // The outputs as they were at the checkpoint: later lines cut off,
    // widened allele headers narrowed again, later files removed. A run
    // restarted with --vtk goes on with the snapshots listed so far.
    outputs.restore(path);
    // The ParaView listing is restored only when the checkpoint had a series and this run has one.
    if (content.vtk.present && processor.vtkSeries) CheckpointAccess::restore(content.vtk, *processor.vtkSeries);

    // Periodic checkpoints count from the restored generation instead of the schedule's default
    // start.
    if (processor.checkpoints) processor.checkpoints->setLastGeneration(processor.generation);
    // resume continues the script from the saved position; a false return becomes a
    // CheckpointError.
    if (!processor.resume(fromRecord(content.position)))
        throw CheckpointError("the run is not continued (see the message above)");
}

void CheckpointSchedule::afterSwap(Processor3D& processor) {
    // An interval of 0 turns periodic checkpoints off.
    if (every_ == 0) return;
    // E.g. every 100 with last_ at its start value 1: swaps up to generation 100 are skipped, and
    // the first swap at generation 101 or later writes and moves last_ to that generation.
    if (processor.generation - last_ < static_cast<int64_t>(every_)) return;
    last_ = processor.generation;
    Checkpoint::write(processor, path_, processor.position());
}
