/*
 * Sets up and refills a site's transport buffer so that it has zero deltas and one empty store
 * entry per population; appendStores extends that list by one.
 */
#include "world/CellBuffer.h"

CellBuffer::CellBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount)
    : nsDelta_(nsCount, 0.0f), ssDelta_(ssCount, 0.0f), nsStores_(populationCount), ssStores_(populationCount) {}

size_t CellBuffer::appendStores(const std::vector<double>& nsStore, const std::vector<double>& ssStore) {
    nsStores_.push_back(nsStore);
    ssStores_.push_back(ssStore);
    return nsStores_.size() - 1;
}

void CellBuffer::resetBase(uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    nsDelta().assign(nsCount, 0.0f);
    ssDelta().assign(ssCount, 0.0f);
    nsStores().resize(populationCount);
    ssStores().resize(populationCount);
    // Because resize keeps the contents of entries that already exist, each entry is cleared here;
    // clear keeps each entry's capacity for the next generation.
    for (auto& entry : nsStores()) entry.clear();
    for (auto& entry : ssStores()) entry.clear();
}
