#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The transport buffer of one site for one generation: the changes of the
// site's concentrations and the new stores of its populations, written by the
// transport pass and added to the site by the apply pass. Base of the
// model-specific buffers. Owned by the lattice between the two passes.
class CellBuffer {
public:
    // A buffer for a site with the given substrate counts and population count:
    // zero deltas and one empty store entry per population.
    CellBuffer(uint32_t nsCount, uint32_t ssCount, size_t populationCount);
    virtual ~CellBuffer() = default;
    CellBuffer(const CellBuffer&) = delete;
    CellBuffer& operator=(const CellBuffer&) = delete;

    // Change of each nonspecific / specific concentration.
    std::vector<float>& nsDelta() { return nsDelta_; }
    const std::vector<float>& nsDelta() const { return nsDelta_; }
    std::vector<float>& ssDelta() { return ssDelta_; }
    const std::vector<float>& ssDelta() const { return ssDelta_; }
    // Per population (registry index): its new nsStore / ssStore.
    std::vector<std::vector<double>>& nsStores() { return nsStores_; }
    const std::vector<std::vector<double>>& nsStores() const { return nsStores_; }
    std::vector<std::vector<double>>& ssStores() { return ssStores_; }
    const std::vector<std::vector<double>>& ssStores() const { return ssStores_; }

    // The population model the buffer is made for: 1 (MonoPopBuffer),
    // 2 (SpectraBuffer), 0 for a bare CellBuffer. Lets the transport pick the
    // buffer class without a dynamic_cast per site.
    virtual int32_t model() const { return 0; }

    // Number of population store entries.
    size_t populationCount() const { return nsStores_.size(); }
    // Appends store entries for one more population (a population added to the
    // site during the transport pass); returns its index.
    size_t appendStores(const std::vector<double>& nsStore, const std::vector<double>& ssStore);

protected:
    // Empties the base part for a site of the given counts (zero deltas, one
    // empty store entry per population), keeping the storage for reuse.
    void resetBase(uint32_t nsCount, uint32_t ssCount, size_t populationCount);

private:
    std::vector<float> nsDelta_;
    std::vector<float> ssDelta_;
    std::vector<std::vector<double>> nsStores_;
    std::vector<std::vector<double>> ssStores_;
};
