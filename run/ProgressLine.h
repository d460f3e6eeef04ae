#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// A progress line for long iteration commands: generation, rate and time
// left, redrawn in place at most a few times per second. It is shown only
// when standard output is a terminal, so piped output stays unchanged.
class ProgressLine {
public:
    // label names the command; total is its number of steps.
    ProgressLine(std::string label, uint64_t total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Reports that `done` steps are complete and the run is at `generation`.
    void update(uint64_t done, int32_t generation);
    // Removes the line (before other output, and at the end).
    void clear();

    // The text shown for a state (used by update; exposed for tests).
    static std::string format(const std::string& label, uint64_t done, uint64_t total, int32_t generation,
                              double seconds);

private:
    std::string label_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
