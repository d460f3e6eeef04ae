#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class Processor3D;
struct GradientRecord;

// A site entry of a user-defined distribution: "(i,j,k)=value", each
// coordinate "*" or a number counted from 1.
struct DistributionEntry {
    std::string i = "1";
    std::string j = "1";
    std::string k = "1";
    double value = 0.0;

    // True when the entry names the site (i, j, k) (0-based); a "*" matches
    // its own coordinate and every later one.
    bool matches(uint64_t i, uint64_t j, uint64_t k) const;
};

// The set-up refused to build the world (the message says why); nothing was
// built and no output was touched.
class SetUpRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the world when the declarations end: resets the outputs, creates the
// lattice and the history, reads every distribution, sets the active box and
// makes every site with its substrates, volume, flow share, inflow and
// populations, then writes the first records and headers.
class SimulationSetUp {
public:
    // Works on the processor; does not own it.
    explicit SimulationSetUp(Processor3D& processor);

    // Runs the whole set-up. Throws SetUpRefused, before anything is built or
    // written, when the lattice would need more memory than the machine has.
    void run();

    // Reads the entries of a user-defined distribution text (the part after
    // its first ":"); bad entries are reported and skipped.
    static std::vector<DistributionEntry> readEntries(const std::string& text, bool population);
    // Reads a gradient text for a lattice of the given dimension; false with
    // "Wrong dimension of gradient!" (or a message for a missing ":") when unusable.
    static bool readGradient(const std::string& text, int32_t dimension, GradientRecord& gradient);

private:
    // The value of one substrate or population at a site from its distribution.
    struct Distribution {
        enum class Kind { Homogeneous, Gradient, UserDefined, Other } kind = Kind::Homogeneous;
        GradientRecord* gradient = nullptr;
        std::vector<DistributionEntry> entries;
        bool negativeReported = false;
    };
    Distribution readDistribution(const std::string& text, int32_t index, std::vector<GradientRecord>& gradients,
                                  bool population, const char* what);

    Processor3D& processor_;
};
