/*
 * Routes the run's file operations through one object that reports each failure once per path: to
 * std::cerr, to the console buffer when that is a different stream, and to RunStatus. Streams
 * (std::ofstream) and TextFile descriptors have separate open and close paths. The TextFile path
 * calls open or openat directly and retries on EINTR. While holdDirectories is in force, it
 * resolves names against cached directory descriptors. One mutex guards the report and notice
 * sets; another guards the held directory list.
 */
#include "output/OutputFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <system_error>

#include "base/RunStatus.h"

namespace fs = std::filesystem;

namespace {
// One for the process, shared by every OutputFiles object.
std::streambuf* consoleBuffer = nullptr;

// The system's reason for the last failed call, or a general one when errno
// says nothing.
std::string lastReason() {
    // Callers zero errno before the failing call, so 0 here means that call set no reason.
    const int error = errno;
    return error != 0 ? std::string(std::strerror(error)) : std::string("write error");
}
}  // namespace

void OutputFiles::setConsole(std::streambuf* console) { consoleBuffer = console; }

std::streambuf* OutputFiles::console() { return consoleBuffer; }

void OutputFiles::reportFailure(const std::string& path, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // insert yields false for a path already reported, so a later failure of the same file, such
    // as at the next swap, stays silent.
    if (!reported_.insert(path).second) return;
    RunStatus::noteOutputFailure(line);
    std::cerr << line << std::endl;
    // Skipped when the console buffer is std::cerr's own, which would print the line twice.
    if (consoleBuffer && consoleBuffer != std::cerr.rdbuf()) {
        // A temporary stream over the borrowed buffer; destroying it leaves the buffer untouched.
        std::ostream console(consoleBuffer);
        console << "microcosm: " << line << std::endl;
    }
}

void OutputFiles::noteOnce(const std::string& key, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (noted_.insert(key).second) std::cerr << line << std::endl;
}

bool OutputFiles::openAppend(std::ofstream& out, const std::string& path) {
    // Cleared so that lastReason can tell a system error from a stream failure that set none.
    errno = 0;
    out.open(path, std::ios::out | std::ios::app);
    if (out.is_open()) return true;
    reportFailure(path, "Cannot open file " + path + " for appending (" + lastReason() + "): its output is lost");
    return false;
}

bool OutputFiles::openTruncate(std::ofstream& out, const std::string& path) {
    errno = 0;
    out.open(path, std::ios::out | std::ios::trunc);
    if (out.is_open()) return true;
    reportFailure(path, "Cannot open file " + path + " for writing (" + lastReason() + "): its output is lost");
    return false;
}

bool OutputFiles::flush(std::ofstream& out, const std::string& path) {
    if (!out.is_open()) return false;
    errno = 0;
    out.flush();
    // fail() also covers badbit, which a failed flush sets; a stream that had already failed
    // before this call counts as well.
    if (!out.fail()) return true;
    reportFailure(path, "Cannot write file " + path + " (" + lastReason() + "): its output is incomplete");
    return false;
}

bool OutputFiles::close(std::ofstream& out, const std::string& path) {
    if (!out.is_open()) return false;
    errno = 0;
    out.flush();
    // The flush reason is captured before close can overwrite errno; close's own failure is
    // consulted only when the flush succeeded, so the first error is the one reported.
    bool written = !out.fail();
    std::string reason = written ? std::string() : lastReason();
    errno = 0;
    out.close();
    if (written && out.fail()) {
        written = false;
        reason = lastReason();
    }
    if (written) return true;
    reportFailure(path, "Cannot write file " + path + " (" + reason + "): its output is incomplete");
    return false;
}

OutputFiles::~OutputFiles() { releaseDirectories(); }

void OutputFiles::holdDirectories() {
    std::lock_guard<std::mutex> lock(heldMutex_);
    holding_ = true;
}

void OutputFiles::releaseDirectories() {
    std::lock_guard<std::mutex> lock(heldMutex_);
    holding_ = false;
    // Later opens use plain paths until holdDirectories is called again.
    for (const auto& [directory, descriptor] : held_) ::close(descriptor);
    held_.clear();
}

int OutputFiles::heldDirectory(std::string_view directory) {
    // A path like "/x" reaches here with an empty directory and is then opened whole.
    if (directory.empty()) return -1;
    std::lock_guard<std::mutex> lock(heldMutex_);
    if (!holding_) return -1;
    for (const auto& [path, descriptor] : held_)
        if (path == directory) return descriptor;
    const std::string path(directory);
    int descriptor;
    // Retried only while interrupted by a signal; any other error ends the loop with -1.
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // Not held when it cannot be opened now: every file of it is opened by
    // its path (and reported as such).
    if (descriptor >= 0) held_.emplace_back(path, descriptor);
    return descriptor;
}

bool OutputFiles::open(TextFile& out, const std::string& path, int flags, const char* purpose) {
    // A descriptor left from a previous file is closed without any check before the object is
    // reused.
    if (out.descriptor_ >= 0) ::close(out.descriptor_);
    out.reset();
    // Relative to the held descriptor of its directory when there is one.
    const size_t slash = path.rfind('/');
    // A path with no slash or with a trailing slash is opened whole, e.g. "log.txt" or "dir/". For
    // "statistics/a.txt", the directory is "statistics" and the name passed to openat is "a.txt".
    const int directory = slash == std::string::npos || slash + 1 == path.size()
                              ? -1
                              : heldDirectory(std::string_view(path).substr(0, slash));
    const char* name = directory >= 0 ? path.c_str() + slash + 1 : path.c_str();
    // The modes a stream opens with: read and write for all, less the umask.
    int descriptor;
    do {
        errno = 0;
        // 0666 is reduced by the process umask, so with umask 022 new files get 0644.
        descriptor = directory >= 0 ? ::openat(directory, name, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                                    : ::open(name, flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) {
        out.descriptor_ = descriptor;
        return true;
    }
    reportFailure(path, "Cannot open file " + path + " for " + purpose + " (" + lastReason() + "): its output is lost");
    return false;
}

bool OutputFiles::openAppend(TextFile& out, const std::string& path) {
    return open(out, path, O_APPEND, "appending");
}

bool OutputFiles::openTruncate(TextFile& out, const std::string& path) {
    return open(out, path, O_TRUNC, "writing");
}

bool OutputFiles::close(TextFile& out, const std::string& path) {
    if (!out.isOpen()) return false;
    // A write error recorded earlier takes precedence over a close error, but close still runs so
    // that the descriptor is released either way.
    const int writeError = out.error();
    errno = 0;
    const int closed = ::close(out.descriptor_);
    // A failed close that left errno unset is reported as EIO.
    const int closeError = closed != 0 ? (errno != 0 ? errno : EIO) : 0;
    out.reset();
    const int error = writeError != 0 ? writeError : closeError;
    if (error == 0) return true;
    reportFailure(path, "Cannot write file " + path + " (" + std::strerror(error) + "): its output is incomplete");
    return false;
}

bool OutputFiles::empty(const std::string& path) {
    TextFile out;
    // When the open fails, close is skipped and the open's report is the only one.
    return openTruncate(out, path) && close(out, path);
}

bool OutputFiles::removeFile(const std::string& path) {
    std::error_code error;
    // fs::remove treats a missing file as no error, so only real failures are reported.
    fs::remove(path, error);
    if (!error) return true;
    reportFailure(path, "Cannot remove file " + path + ": " + error.message());
    return false;
}

bool OutputFiles::ensureDirectory(const std::string& path) {
    std::error_code error;
    // The outcome is judged by a second is_directory check rather than by create_directories'
    // error, so a race with another creator still succeeds.
    if (fs::is_directory(path, error)) return true;
    fs::create_directories(path, error);
    // Another writer may have made it in the meantime.
    std::error_code again;
    if (fs::is_directory(path, again)) return true;
    // When both checks fail but create_directories gave no error, something that is not a
    // directory occupies the path.
    std::string reason = error ? error.message() : std::string("a file of that name is in the way");
    reportFailure(path, "Cannot create directory " + path + ": " + reason);
    return false;
}

bool OutputFiles::removeDirectory(const std::string& path) {
    std::error_code error;
    // remove_all on a missing path removes nothing and sets no error.
    fs::remove_all(path, error);
    if (!error) return true;
    reportFailure(path, "Cannot remove directory " + path + ": " + error.message());
    return false;
}
