#pragma once
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The abstract form of a gene: an allele spectrum with a name, a gene type
// code (0 N, 1 S, 2 P, 3 I, 4 V, 5 CH), the allowed value range and the
// allele-matching tolerance.
class GeneticSpectrum {
public:
    GeneticSpectrum() = default;
    GeneticSpectrum(const GeneticSpectrum&) = default;
    GeneticSpectrum& operator=(const GeneticSpectrum&) = default;

    // Adds a share w of new individuals carrying value v (see GeneticSpectrumVector).
    virtual void addAllele(float value, float weight) = 0;
    // Merges another spectrum into this one with weight w.
    virtual void merge(const GeneticSpectrum& other, float weight) = 0;
    virtual ~GeneticSpectrum() = default;

    void setMinValue(float value) { minValue_ = value; }
    void setMaxValue(float value) { maxValue_ = value; }
    void setTolerance(float value) { tolerance_ = value; }
    void setName(std::string name) { name_ = std::move(name); }
    void setType(uint32_t type) { type_ = type; }
    float getMinValue() const { return minValue_; }
    float getMaxValue() const { return maxValue_; }
    // The allele value of greatest concentration (first on ties).
    virtual float dominantValue() const = 0;
    float getTolerance() const { return tolerance_; }
    const std::string& getName() const { return name_; }
    uint32_t getType() const { return type_; }

protected:
    std::string name_;
    uint32_t type_ = 0;
    float minValue_ = 0.05f;
    float maxValue_ = 100.0f;
    float tolerance_ = 0.01f;
};

// An allele list merged into a spectrum (GeneticSpectrumVector::mergeInOrder):
// `count` ascending values, one concentration per value, and the merge's
// weight. Views storage owned elsewhere.
struct WeightedAlleles {
    const float* values = nullptr;
    const float* concentrations = nullptr;
    uint32_t count = 0;
    float weight = 0.0f;
};

// The one concrete gene: ascending allele values with concentrations that sum
// to 1 (unless all are 0). A value object: owners keep their own copies.
class GeneticSpectrumVector : public GeneticSpectrum {
public:
    GeneticSpectrumVector() = default;
    // Takes both lists over (sorted by value); normalises the concentrations
    // unless their sum is 0; a type-2 (P) gene's name gets the prefix "P".
    GeneticSpectrumVector(uint32_t num, std::vector<float> values, std::vector<float> concentrations, uint32_t type,
                          std::string name);
    // One allele of the given value with concentration 1.
    GeneticSpectrumVector(uint32_t num, float value, uint32_t type, std::string name);

    // Adds a share w of new carriers of v: v joins the allele within the
    // tolerance or is inserted in order, then every share is divided by 1 + w.
    // On a spectrum without alleles v becomes the only allele (share 1).
    void addAllele(float value, float weight) override;
    // Merges another allele list with weight w: joint alleles (within the
    // tolerance) get (c + w c') / (w + 1), the others c / (w + 1) or
    // w c' / (w + 1). An infinite w is taken at its limit (the other's
    // shares); a spectrum of another form is ignored.
    void merge(const GeneticSpectrum& other, float weight) override;
    // The same merge with another allele list, built in the caller's scratch
    // lists, which then change places with this spectrum's lists (the caller
    // keeps the old storage for its next merge): no allocation once the
    // lists in use are large enough. The other spectrum may be this one.
    void merge(const GeneticSpectrumVector& other, float weight, std::vector<float>& scratchValues,
               std::vector<float>& scratchConcentrations);
    // The same merge with another allele list given as its values (ascending)
    // and one concentration per value, e.g. a genome snapshot's copy. When
    // every other value joins one of this spectrum's alleles, the values stay
    // as they are and the shares are updated in place (the scratch lists are
    // not touched); otherwise the merged lists are built in the scratch lists
    // as above. The spans may view this spectrum's own lists.
    void merge(std::span<const float> otherValues, std::span<const float> otherConcentrations, float weight,
               std::vector<float>& scratchValues, std::vector<float>& scratchConcentrations) {
        if (!mergePaired(otherValues, otherConcentrations, weight))
            mergeWalk(otherValues, otherConcentrations, weight, scratchValues, scratchConcentrations);
    }
    // Merges the lists one after the other, each with its weight: the same
    // as calling merge(values, concentrations, weight, ...) for each in turn,
    // with the shares kept at hand from one list to the next while the lists
    // pair one to one with this spectrum's alleles. The lists must not view
    // this spectrum's own storage.
    void mergeInOrder(std::span<const WeightedAlleles> lists, std::vector<float>& scratchValues,
                      std::vector<float>& scratchConcentrations);
    // The allele of greatest concentration (first on ties, the first value
    // when none is above 0); 0 for a spectrum without alleles.
    float dominantValue() const override;

    // Number of alleles.
    size_t alleleCount() const { return values_.size(); }
    // Mode 1: value at position count-k when 1 <= k < count, else the first;
    // other modes: value at position k, clamped to the last (a negative k
    // gives the first). 0 for a spectrum without alleles.
    float valueByRank(int32_t mode, int64_t k) const;
    // First value at which the running sum of concentrations reaches u; the
    // last value when it never does (0 for a spectrum without alleles).
    float drawValue(double u) const;

    uint32_t num() const { return num_; }
    void setNum(uint32_t num) { num_ = num; }
    const std::vector<float>& values() const { return values_; }
    const std::vector<float>& concentrations() const { return concentrations_; }
    // Direct access for growth, which re-weights the concentrations in place.
    std::vector<float>& mutableConcentrations() { return concentrations_; }

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    // The usual merge, kept inline for the apply pass: as many alleles on
    // both sides, each within the tolerance of the one at its position (which
    // the walk would pair one to one); the shares are replaced where they
    // stand. False, with nothing changed, for any other pair of lists.
    bool mergePaired(std::span<const float> b, std::span<const float> cb, float w) {
        const size_t n = values_.size();
        if (b.size() != n) return false;
        bool paired = true;
        for (size_t i = 0; i < n; ++i) paired &= std::fabs(values_[i] - b[i]) <= tolerance_;
        if (!paired) return false;
        if (std::isinf(w) && w > 0.0f) {
            for (size_t i = 0; i < n; ++i) concentrations_[i] = cb[i];
        } else {
            const float d = w + 1.0f;
            for (size_t i = 0; i < n; ++i) concentrations_[i] = (concentrations_[i] + w * cb[i]) / d;
        }
        return true;
    }
    // Any merge, by walking both lists at once.
    void mergeWalk(std::span<const float> otherValues, std::span<const float> otherConcentrations, float weight,
                   std::vector<float>& scratchValues, std::vector<float>& scratchConcentrations);

    uint32_t num_ = 0;
    std::vector<float> values_;
    std::vector<float> concentrations_;
};
