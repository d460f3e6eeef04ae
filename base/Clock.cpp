/*
 * Reads calendar and processor time; once a seed is set, each calendar read returns the seed plus
 * the count of earlier reads since setSeed.
 */
#include "base/Clock.h"

#include <ctime>

int64_t Clock::calendarSeconds() {
    if (seed_) return *seed_ + reads_++;
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t Clock::processorMillis() {
    return static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

void Clock::setSeed(std::optional<int64_t> seed) {
    seed_ = seed;
    reads_ = 0;
}

std::optional<int64_t> Clock::seed() { return seed_; }
