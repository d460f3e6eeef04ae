#pragma once

// The number of threads the simulation loops over sites use. Set once from
// the command line (--threads N) before a run; every loop that uses it gives
// the same results for any count.
class Threads {
public:
    // The threads a parallel loop uses (at least 1). Until set: the cores
    // available to the process.
    static int count();
    // Sets the count; values below 1 mean "the cores available".
    static void set(int count);
    // The cores available to the process.
    static int available();
    // Number of the calling thread inside a parallel loop (0 outside).
    static int current();

private:
    static inline int count_ = 0;
};
