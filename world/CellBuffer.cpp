#include "world/CellBuffer.h"

CellBuffer::CellBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount)
    : nsDelta_(nsCount, 0.0f), ssDelta_(ssCount, 0.0f), nsStores_(populationCount), ssStores_(populationCount) {}

size_t CellBuffer::appendStores(const std::vector<double>& nsStore, const std::vector<double>& ssStore) {
    nsStores_.push_back(nsStore);
    ssStores_.push_back(ssStore);
    return nsStores_.size() - 1;
}
