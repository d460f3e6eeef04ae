#pragma once
#include <cstdint>
#include <vector>

class PopulationGenome;

// The random choices of the stochastic transfer (SHGT) and loss (SGL): whether
// a gene class takes part, and which contiguous stretch of a gene list (the
// list order is the chromosome) the event acts on. Draws from Random::rand().
class GeneStretch {
public:
    // A class with probability p takes part when rand % trunc(1 / p) is 0.
    // p = 0 (or below) draws nothing and gives false; a p above 1 acts as 1.
    static bool takesPart(float probability);

    // The gene numbers of a stretch of the genome's list of `type`, with c the
    // number of genes there: hi = c (c - 1 when `oneBelowCount`), lo = 1;
    // L = the Beta draw of mean lo + (hi - lo) * mean and spread
    // dispersion * c between lo and hi; the part size is L truncated; the
    // start is rand % (c - part size), or 0 when that is 0. The genome reports
    // a stretch that does not fit (its "start position" or "exceeding
    // chromosome length" line) and then gives nothing.
    static std::vector<uint32_t> draw(const PopulationGenome& genome, uint32_t type, float mean, float dispersion,
                                      bool oneBelowCount);
};
