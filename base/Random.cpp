/*
 * A 32-bit linear congruential step whose output is bits 16 to 30 of the new state.
 */
#include "base/Random.h"

void Random::srand(uint32_t seed) { state_ = seed; }

int32_t Random::rand() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32_t>((state_ / 65536u) % 32768u);
}
