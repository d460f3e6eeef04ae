/*
 * Turns a probability into a yes-or-no draw through the event period. It picks a stretch of genes
 * by drawing its length from BetaDraw and its start uniformly over the positions where the stretch
 * fits.
 */
#include "population/GeneStretch.h"

#include <algorithm>

#include "base/Random.h"
#include "population/BetaDraw.h"
#include "population/PopulationGenome.h"
#include "base/ValueDomain.h"

bool GeneStretch::takesPart(float probability) {
    // A period that does not fit an integer means "never".
    const auto period = ValueDomain::eventPeriod(static_cast<double>(probability), false);
    if (!period) return false;
    return Random::rand() % *period == 0;
}

std::vector<uint32_t> GeneStretch::draw(const PopulationGenome& genome, uint32_t type, float mean, float dispersion,
                                        bool oneBelowCount) {
    const auto count = static_cast<int64_t>(genome.genesCount(type));
    const float c = static_cast<float>(count);
    const float lo = 1.0f;
    const float hi = oneBelowCount ? c - 1.0f : c;
    const float length = BetaDraw::scaled(lo + (hi - lo) * mean, dispersion * c, lo, hi);
    const auto partSize = static_cast<int64_t>(length);
    const int64_t room = count - partSize;
    // Example: 10 genes and a part size of 4 give room 6 and a start of 0 to 5, so the stretch
    // ends by gene 10. A room of 0 avoids a modulo by zero.
    const int64_t start = room != 0 ? Random::rand() % room : 0;
    return genome.getGenesNumbers(type, start, partSize);
}
