#pragma once
#include <fstream>
#include <mutex>
#include <set>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/TextFile.h"

// Opens, closes and checks the output files and creates their directories.
// Every output of a run goes through one of these: a file that cannot be
// opened, written or closed, or a directory that cannot be created or removed,
// is reported with one line naming it and the system's reason (once per path
// for the lifetime of this object) on std::cerr (the run's log) and on the
// console, and is noted with RunStatus::noteOutputFailure so that the run ends
// with ExitStatus::OutputFailed; the caller goes on without that output.
// Owned by the history (statistics files) and by the processor (log, codes);
// the set-up operations that run before the history exists use their own.
// Writers on several threads may share one: its reports and notices are
// serialised.
class OutputFiles {
public:
    // Opens `path` for appending, creating it when missing. False (reported)
    // when it cannot be opened.
    bool openAppend(std::ofstream& out, const std::string& path);
    // Opens `path` for writing, emptying it or creating it. False (reported)
    // when it cannot be opened.
    bool openTruncate(std::ofstream& out, const std::string& path);
    // Flushes `out` (the stream of `path`) and checks that everything written
    // so far reached the file. False (reported) when it did not.
    bool flush(std::ofstream& out, const std::string& path);
    // Flushes and closes `out` (the stream of `path`, opened or not). False
    // (reported) when a write or the close failed. Closing a stream that was
    // never opened is no failure (its opening was reported).
    bool close(std::ofstream& out, const std::string& path);
    // The same for a file written with the system's calls (TextFile): no
    // stream is built per file. Opening a file that is still open closes the
    // former one first (without a report).
    bool openAppend(TextFile& out, const std::string& path);
    bool openTruncate(TextFile& out, const std::string& path);
    // Closes `out` (the file of `path`, opened or not). False (reported)
    // when a write or the close failed; closing a file that was never opened
    // is no failure.
    bool close(TextFile& out, const std::string& path);
    // Empties `path` (creating it when missing) and closes it again.
    bool empty(const std::string& path);
    // Removes the file `path` when it exists. False (reported) when it cannot
    // be removed.
    bool removeFile(const std::string& path);
    // Creates the directory `path` with every missing parent. True when it
    // exists afterwards; false (reported) when it cannot be created.
    bool ensureDirectory(const std::string& path);
    // Removes the directory `path` with everything in it; a missing directory
    // is fine. False (reported) when it cannot be removed.
    bool removeDirectory(const std::string& path);
    // Writes the notice `line` to std::cerr (the log) once per `key` for the
    // lifetime of this object; no failure.
    void noteOnce(const std::string& key, const std::string& line);
    // While directories are held, a file is opened relative to a descriptor
    // of its directory, kept open from its first file on, so that the
    // thousands of files of one directory cost one look-up of its path (a
    // directory that cannot be opened so is left to the plain opening of
    // each path, with its report). Held for the span of one writing (a swap)
    // during which no directory is removed; `release` closes the held
    // descriptors. Destruction releases them too.
    void holdDirectories();
    void releaseDirectories();
    ~OutputFiles();
    OutputFiles() = default;
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    // Holds the directories while it lives (see holdDirectories).
    class DirectoryHold {
    public:
        explicit DirectoryHold(OutputFiles& files) : files_(files) { files_.holdDirectories(); }
        ~DirectoryHold() { files_.releaseDirectories(); }
        DirectoryHold(const DirectoryHold&) = delete;
        DirectoryHold& operator=(const DirectoryHold&) = delete;

    private:
        OutputFiles& files_;
    };

    // Reports a failure of an output that does not go through this object
    // (the same message channels and the same once-per-path rule).
    void reportFailure(const std::string& path, const std::string& line);

    // The console's error stream while std::cerr is redirected into the log
    // (null when it is not): failures are written there too. Set by the
    // processor while its log is open; not owned.
    static void setConsole(std::streambuf* console);
    static std::streambuf* console();

private:
    // Opens `path` with the given flags (created when missing); `purpose`
    // names the opening in the report.
    bool open(TextFile& out, const std::string& path, int flags, const char* purpose);
    // The held descriptor of directory `directory` ("" for the working
    // directory: none), opened on first use; -1 when none is held.
    int heldDirectory(std::string_view directory);

    // The held directories, by path (few: one per kind of statistics file).
    std::mutex heldMutex_;
    bool holding_ = false;
    std::vector<std::pair<std::string, int>> held_;

    std::mutex mutex_;
    std::set<std::string> reported_;
    std::set<std::string> noted_;
};
