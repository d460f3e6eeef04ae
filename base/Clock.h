#pragma once
#include <cstdint>
#include <optional>

// The one place where the program reads the calendar time for seeding and the
// processor time for the elapsed-time report. With a fixed seed (--seed N) the
// calendar reads return N, N+1, N+2, ... so a run can be repeated exactly.
class Clock {
public:
    // Calendar time in seconds, or the seeded sequence when a seed is set.
    static int64_t calendarSeconds();
    // Processor time used so far, in milliseconds.
    static int64_t processorMillis();
    // Makes calendar reads reproducible from seed on (nullopt: real time).
    static void setSeed(std::optional<int64_t> seed);
    // The seed set by setSeed, if any.
    static std::optional<int64_t> seed();

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    static inline std::optional<int64_t> seed_;
    static inline int64_t reads_ = 0;
};
