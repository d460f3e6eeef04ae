#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

// Wall time spent in each phase of the iteration loops, summed over the run,
// for the benchmark's report. Always on: a few clock reads per generation.
class PhaseTimes {
public:
    enum Phase : size_t { Dynamics, Transport, Apply, Recording, Output, Count };

    // Seconds summed for a phase since the last reset.
    static double seconds(Phase phase) { return totals_[phase]; }
    // Sets every total to 0.
    static void reset() { totals_.fill(0.0); }
    // Adds seconds to a phase.
    static void add(Phase phase, double seconds) { totals_[phase] += seconds; }

    // Asks for the moments three generations end (for the benchmark: the
    // first, the middle and the last, to compare the halves of a run and to
    // time its loop without the set-up and the last write).
    static void watchGenerations(long long first, long long middle, long long last) {
        watched_ = {first, middle, last};
        watchedEnds_ = {};
    }
    // Called by the iteration loops after every generation.
    static void generationEnded(long long generation) {
        for (size_t i = 0; i < watched_.size(); ++i)
            if (generation == watched_[i]) watchedEnds_[i] = std::chrono::steady_clock::now();
    }
    // When watched generation i (0, 1 or 2) ended; none when it has not.
    static std::optional<std::chrono::steady_clock::time_point> watchedEnd(size_t i) { return watchedEnds_[i]; }

    // Adds the time from construction to destruction to a phase.
    class Scope {
    public:
        explicit Scope(Phase phase) : phase_(phase), start_(std::chrono::steady_clock::now()) {}
        ~Scope() {
            add(phase_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Phase phase_;
        std::chrono::steady_clock::time_point start_;
    };

private:
    static inline std::array<double, Count> totals_{};
    static inline std::array<long long, 3> watched_{-1, -1, -1};
    static inline std::array<std::optional<std::chrono::steady_clock::time_point>, 3> watchedEnds_{};
};
