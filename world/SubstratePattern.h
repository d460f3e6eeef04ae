#pragma once
#include <cstdint>

// A periodic substrate pattern (command SUB_CYCLE): the site (i, j, k) receives
// `amount` of one substrate in every generation of an "on" window of
// `duration` generations; a pause of `period` generations follows each window.
// Windows are counted from the generation `start` the command ran in.
// Kept by value in the lattice's pattern lists, in the order added.
struct SubstratePattern {
    uint64_t i = 0;
    uint64_t j = 0;
    uint64_t k = 0;
    int32_t start = 0;      // generation the pattern was added in
    int32_t substrate = 0;  // zero-based number within its class
    float amount = 0.0f;    // concentration added per active generation
    int32_t duration = 0;   // length of the "on" window
    int32_t period = 0;     // length of the pause after each window
};

// A substrate wave (command SUB_WAVE): a point source that adds `amount` of one
// substrate to its current site every generation and steps along the i axis
// after `duration` generations at a site. Kept by value in the lattice's wave
// lists, in the order added.
struct SubstrateWave {
    // Direction codes.
    static constexpr int32_t REFLECTED_UP = 1;     // reflected, moving towards larger i
    static constexpr int32_t REFLECTED_DOWN = -1;  // reflected, moving towards smaller i
    static constexpr int32_t PERIODIC = 2;         // periodic, moving towards larger i

    uint64_t i = 0;  // current site
    uint64_t j = 0;
    uint64_t k = 0;
    uint64_t i0 = 0;  // start site
    uint64_t j0 = 0;
    uint64_t k0 = 0;
    int32_t substrate = 0;  // zero-based number within its class
    float amount = 0.0f;    // concentration added per generation
    int32_t duration = 0;   // generations spent at each site ("peak duration")
    int32_t counter = 0;    // generations spent at the current site
    int32_t direction = REFLECTED_UP;
};
