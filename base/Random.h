#pragma once
#include <cstdint>

// The process-wide pseudo-random generator. It reproduces the classic 15-bit
// srand/rand pair (values 0..32767) so that a seeded run gives the same
// sequence on every platform. All random draws of the simulator use it.
class Random {
public:
    // Largest value rand() returns.
    static constexpr int32_t MAX = 32767;
    // Restarts the sequence from seed.
    static void srand(uint32_t seed);
    // Next value of the sequence, 0..32767.
    static int32_t rand();

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    static inline uint32_t state_ = 1;
};
