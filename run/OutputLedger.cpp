/*
 * Output files of a run are recorded at a checkpoint and put back on restart. take lists the files
 * with outputFiles and notes each size, keeping the bytes of the ParaView collection and, for
 * allele concentration files, the header line and count of data lines. The constructor checks the
 * directory against a record and rebuilds allele files in memory without touching disk; restore
 * then writes those, truncates every other recorded file and deletes output files the record does
 * not list. The ledger holds a reference to the record, so the record must outlive it.
 */
#include "run/OutputLedger.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "output/History3D.h"
#include "output/OutputFiles.h"
#include "output/StatisticsPaths.h"
#include "run/Checkpoint.h"

namespace fs = std::filesystem;

namespace {

// take keeps a line record only for files whose first line starts with this token; others in those
// directories are kept by size alone.
const std::string headerToken = "Al.values:";

// True only for a file inside one of the two concentration directories: the path must go on with
// '/' after the directory name, so a sibling whose name merely begins with it does not count.
bool isAlleleFile(const std::string& path) {
    for (const std::string directory :
         {StatisticsPaths::concentrationDirectory, StatisticsPaths::globalConcentrationDirectory})
        if (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
            path[directory.size()] == '/')
            return true;
    return false;
}

bool isCollection(const fs::path& path) { return path.filename() == "lattice.pvd"; }

// Only the collection and files named lattice_*.vti count as VTK output; other files in vtk/ are
// neither recorded nor removed.
bool isVtkFile(const fs::path& path) {
    const std::string name = path.filename().string();
    return isCollection(path) || (name.rfind("lattice_", 0) == 0 && path.extension() == ".vti");
}

// ok is false when the file cannot be opened or the read fails badly; the bytes are then empty or
// partial and must not be used.
std::string readAll(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = in.is_open();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = ok && !in.bad();
    return bytes;
}

// The lines of `bytes`, each without its "\n" (a last line without one too).
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final "\n" adds no empty line and an empty string gives none, so lines.size() - 1 counts
    // the data lines below the header; an empty line in the middle is kept.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

CheckpointError notTheRecordedFile(const std::string& path) {
    return CheckpointError("the output file \"" + path +
                           "\" no longer holds the lines it had when the checkpoint was taken; restart in the "
                           "working directory of the interrupted run");
}

// The file at `path` as it was when `record` was taken: the recorded header
// line and the first data lines without the "\t0" padding of the values
// added to the header since.
std::string rebuildAlleleFile(const AlleleFileRecord& record, uint64_t size) {
    bool ok = false;
    const std::vector<std::string> lines = splitLines(readAll(record.path, ok));
    // lines.empty() is tested first, so lines.size() - 1 cannot wrap round.
    if (!ok || lines.empty() || lines.size() - 1 < record.dataLines) throw notTheRecordedFile(record.path);
    const std::string& header = lines.front();
    // The header only grows at its end, by "\t" and a value per allele.
    if (header.compare(0, record.header.size(), record.header) != 0 ||
        (header.size() > record.header.size() && header[record.header.size()] != '\t'))
        throw notTheRecordedFile(record.path);
    // Each added value brought one tab: a recorded header "Al.values:\t1\t2" now read as
    // "Al.values:\t1\t2\t3\t4" gives added = 2, so every recorded data line must end with
    // "\t0\t0", which is cut off.
    const auto added = static_cast<size_t>(
        std::count(header.begin() + static_cast<std::ptrdiff_t>(record.header.size()), header.end(), '\t'));
    std::string bytes = record.header + "\n";
    for (size_t l = 1; l <= record.dataLines; ++l) {
        const std::string& line = lines[l];
        const size_t padding = 2 * added;
        if (line.size() < padding) throw notTheRecordedFile(record.path);
        for (size_t a = 0; a < added; ++a)
            if (line.compare(line.size() - padding + 2 * a, 2, "\t0") != 0) throw notTheRecordedFile(record.path);
        bytes.append(line, 0, line.size() - padding);
        bytes += '\n';
    }
    // The rebuilt bytes must match the recorded size exactly, which catches a data line changed
    // anywhere before its padding.
    if (bytes.size() != size) throw notTheRecordedFile(record.path);
    return bytes;
}

}  // namespace

std::vector<std::string> OutputLedger::outputFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const char* name : {"log.txt", StatisticsPaths::events, StatisticsPaths::populationSizes,
                             StatisticsPaths::substrateTotals})
        if (fs::is_regular_file(name, error)) files.emplace_back(name);
    if (fs::is_directory("statistics", error)) {
        for (fs::recursive_directory_iterator it("statistics", error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error)) files.push_back(it->path().generic_string());
    }
    error.clear();
    if (fs::is_directory("vtk", error)) {
        for (fs::directory_iterator it("vtk", error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error) && isVtkFile(it->path())) files.push_back(it->path().generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

OutputLedgerRecord OutputLedger::take(History3D* history) {
    // The sizes are those of complete files: the period being written first.
    if (history) history->finishWriting();
    OutputLedgerRecord record;
    for (const std::string& file : outputFiles()) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        // A file whose size cannot be read is left out of the record, and restore would then
        // remove it.
        if (error) continue;
        record.files.emplace_back(file, static_cast<uint64_t>(size));
        bool ok = false;
        // The collection is rewritten whole, so its bytes are kept instead of a length, and it is
        // never treated as an allele file.
        if (isCollection(file)) {
            std::string bytes = readAll(file, ok);
            if (ok) record.wholeFiles.emplace_back(file, std::move(bytes));
            continue;
        }
        // Empty files and files outside the concentration directories keep only their size and are
        // later cut back.
        if (size == 0 || !isAlleleFile(file)) continue;
        const std::vector<std::string> lines = splitLines(readAll(file, ok));
        // A file that fails to read or lacks the header token stays in files, so it is only
        // truncated on restore.
        if (!ok || lines.empty() || lines.front().rfind(headerToken, 0) != 0) continue;
        record.alleleFiles.push_back({file, lines.front(), lines.size() - 1});
    }
    if (history) record.alleleHeaders = history->alleleHeaders();
    return record;
}

OutputLedger::OutputLedger(const OutputLedgerRecord& record) : record_(record) {
    std::map<std::string, uint64_t> sizes;
    for (const auto& [file, size] : record.files) {
        std::error_code error;
        const auto now = fs::file_size(file, error);
        // A file that has grown since is accepted; only a missing or shorter one stops the
        // restart.
        if (error || static_cast<uint64_t>(now) < size)
            throw CheckpointError("the output file \"" + file + "\" is " +
                                  (error ? std::string("missing") : "shorter than when the checkpoint was taken") +
                                  "; restart in the working directory of the interrupted run");
        sizes[file] = size;
    }
    for (const AlleleFileRecord& allele : record.alleleFiles) {
        const auto size = sizes.find(allele.path);
        if (size == sizes.end()) throw notTheRecordedFile(allele.path);
        // Every allele file is rebuilt now, so any mismatch throws before restore changes a byte.
        rebuilt_[allele.path] = rebuildAlleleFile(allele, size->second);
    }
    // Whole files are filled in after the allele files, so a path in both would take the kept
    // bytes.
    for (const auto& [file, bytes] : record.wholeFiles) rebuilt_[file] = bytes;
}

void OutputLedger::restore(const std::string& keep) const {
    std::vector<std::string> recorded;
    for (const auto& [file, size] : record_.files) {
        const auto rebuilt = rebuilt_.find(file);
        if (rebuilt != rebuilt_.end()) {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << rebuilt->second;
            out.close();
            if (!out) throw CheckpointError("the output file \"" + file + "\" cannot be rebuilt");
        } else {
            std::error_code error;
            // Files without rebuilt bytes only grew by appended lines, so truncating to the
            // recorded size brings them back.
            fs::resize_file(file, size, error);
            if (error)
                throw CheckpointError("the output file \"" + file + "\" cannot be cut back: " + error.message());
        }
        recorded.push_back(file);
    }
    // Sorted for the binary search below.
    std::sort(recorded.begin(), recorded.end());
    std::error_code error;
    // When keep cannot be resolved, error stays set and no file is spared as the checkpoint.
    const fs::path kept = fs::weakly_canonical(keep, error);
    for (const std::string& file : outputFiles()) {
        if (std::binary_search(recorded.begin(), recorded.end(), file)) continue;
        std::error_code same;
        // A file is spared only when its own path also resolves and matches keep.
        if (!error && fs::weakly_canonical(file, same) == kept && !same) continue;
        std::error_code ignored;
        // A failed removal is ignored and the file stays.
        fs::remove(file, ignored);
    }
}
