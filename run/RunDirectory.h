#pragma once
#include <string>

// Claims the working directory for one run: checks that it can be written and
// holds the lock file "microcosm.lock" (the holder's process id) while the run
// goes on, so that a second run started in the same directory is refused
// instead of mixing its rows into the first run's tables. A lock left behind
// by a process that no longer exists (a killed run) is taken over. The lock is
// released when this object is destroyed or release() is called.
class RunDirectory {
public:
    static constexpr const char* lockFile = "microcosm.lock";

    RunDirectory() = default;
    ~RunDirectory();
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    // Claims the working directory. False with `refusal` set to a one-line
    // message when the directory cannot be written or another living process
    // holds the lock.
    bool claim(std::string& refusal);
    // Removes the lock file if this object holds it.
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
};
