/*
 * Guards the working directory with a lock file that is created exclusively and holds the owner's
 * process id as decimal text. claim tries to create the file. If it already exists, claim reads
 * the holder's id and refuses when that process is alive; otherwise it removes the stale file and
 * tries once more. release deletes the file only while it still names this process, and the
 * destructor calls release.
 */
#include "run/RunDirectory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The working directory's name for messages.
std::string workingDirectory() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    // Falls back to "." when the current path cannot be read, so a refusal message can still be
    // built.
    return error ? std::string(".") : path.string();
}

// The process id written in an existing lock file; 0 when it holds none.
pid_t holderOf(const char* path) {
    std::ifstream in(path);
    long pid = 0;
    // Empty, unparsable or non-positive content counts as no holder, so such a lock is treated as
    // stale.
    if (!(in >> pid) || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

// True when process `pid` exists (whoever owns it).
bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

RunDirectory::~RunDirectory() { release(); }

bool RunDirectory::claim(std::string& refusal) {
    // A repeated claim by the object that already holds the lock succeeds without touching the
    // file.
    if (held_) return true;
    // Two attempts: the second after taking over a stale lock.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL makes creation fail with EEXIST when the file exists, so only one process can
        // create it.
        const int fd = ::open(lockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            // errno is saved before close, which may overwrite it. The message shows the write's
            // error unless only close failed.
            const int writeError = errno;
            const bool closed = ::close(fd) == 0;
            if (written && closed) {
                held_ = true;
                return true;
            }
            ::unlink(lockFile);
            // A lock that was not fully written is removed before refusing, so it does not block
            // later runs.
            refusal = "The working directory " + workingDirectory() + " cannot be written (" +
                      std::strerror(written ? errno : writeError) + "): the run is not started";
            return false;
        }
        if (errno != EEXIST) {
            refusal = "The working directory " + workingDirectory() + " cannot be written (" + std::strerror(errno) +
                      "): the run is not started";
            return false;
        }
        const pid_t holder = holderOf(lockFile);
        // A holder id equal to this process's own id is not a refusal; that lock is removed and
        // recreated like a stale one.
        if (alive(holder) && holder != getpid()) {
            refusal = "Another run (process " + std::to_string(static_cast<long>(holder)) + ") is using the directory " +
                      workingDirectory() + " (lock file " + lockFile + "): this run is not started";
            return false;
        }
        // A lock without a living holder: a run that was killed. Take it over.
        if (::unlink(lockFile) != 0 && errno != ENOENT) {
            // ENOENT is accepted above, since another process may already have removed the stale
            // file; any other removal error refuses the run.
            refusal = "The stale lock file " + std::string(lockFile) + " in " + workingDirectory() +
                      " cannot be removed (" + std::strerror(errno) + "): the run is not started";
            return false;
        }
    }
    // Both attempts found the file present, even after the stale one was removed, because another
    // process recreated it in between.
    refusal = "The lock file " + std::string(lockFile) + " in " + workingDirectory() +
              " keeps being created by another run: this run is not started";
    return false;
}

void RunDirectory::release() {
    if (!held_) return;
    // The file is checked against this process id before it is removed, so a lock taken over by
    // another run is left alone.
    if (holderOf(lockFile) == getpid()) ::unlink(lockFile);
    held_ = false;
}
