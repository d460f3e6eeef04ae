#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The substrates of one lattice site: counts, names and concentrations of the
// nonspecific ("N", NS) and specific ("S", SS) substrates, and the volume V_S
// that converts molecule counts into concentrations. A value type: every site
// holds its own copy of the processor's prototype.
//
// Molecule conversion: a concentration c in volume V_S holds
// c * V_S * 6.02e23 * 0.001 molecules (6.02e23 as a double, 0.001 as a float).
class SubstratesSet {
public:
    // Avogadro's number used by the conversion (double).
    static constexpr double AVOGADRO = 6.02e23;
    // Litre factor used by the conversion (single precision).
    static constexpr float LITRE_FACTOR = 0.001f;

    // An empty set: no substrates, volume 0.
    SubstratesSet() = default;
    // A set whose substrates are named "N0", "N1", ... and "S0", "S1", ...
    // Concentration lists shorter than the count are padded with zeros, longer
    // ones are cut to the count.
    SubstratesSet(uint32_t nsCount, const std::vector<float>& initialNS, uint32_t ssCount,
                  const std::vector<float>& initialSS, float volume);
    // The same with explicit names (built from a SUBSTRATES block; the caller
    // supplies the fallback names of unnamed substrates). A name list shorter
    // than the count is completed with "N<index>" / "S<index>" (index from 0).
    SubstratesSet(uint32_t nsCount, const std::vector<float>& initialNS, uint32_t ssCount,
                  const std::vector<float>& initialSS, float volume, const std::vector<std::string>& nsNames,
                  const std::vector<std::string>& ssNames);

    // Number of nonspecific substrates.
    uint32_t nsCount() const { return nsCount_; }
    // Number of specific substrates.
    uint32_t ssCount() const { return ssCount_; }
    // The substrate names in number order.
    const std::vector<std::string>& nsNames() const { return nsNames_; }
    const std::vector<std::string>& ssNames() const { return ssNames_; }
    // The name tables: substrate name -> its initial concentration, per class.
    const std::map<std::string, float>& nsNameTable() const { return nsNameTable_; }
    const std::map<std::string, float>& ssNameTable() const { return ssNameTable_; }

    // Copies of the concentration arrays.
    std::vector<float> nonspecificConcentrations() const { return nsConcentrations_; }
    std::vector<float> specificConcentrations() const { return ssConcentrations_; }
    // Direct access to the concentration arrays for the hot loops (dynamics,
    // transport, patterns, holds). The arrays keep their sizes nsCount/ssCount.
    std::vector<float>& nsConcentrations() { return nsConcentrations_; }
    const std::vector<float>& nsConcentrations() const { return nsConcentrations_; }
    std::vector<float>& ssConcentrations() { return ssConcentrations_; }
    const std::vector<float>& ssConcentrations() const { return ssConcentrations_; }

    // The volume V_S used by the molecule conversion.
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }

    // Adds molecules of specific substrate s. A negative amount writes
    // "Warning! Can not add nonpositive number of molecules (nothing done)\n";
    // a number outside 0..ssCount-1 writes "Warning! Wrong substrate number: "
    // s " (nothing done)" and a line end; both change nothing.
    void addSpecificMolecules(int32_t s, double amount);
    // Remove molecules of a specific / nonspecific substrate. Removing more than
    // present (beyond 1e-10 molecules) leaves exactly 0. A number outside the
    // class is ignored silently.
    void removeSpecificMolecules(int32_t s, double amount);
    void removeNonspecificMolecules(int32_t s, double amount);

    // Molecules held by a concentration c in this set's volume:
    // (V_S * c in single precision) * 6.02e23 * 0.001.
    double moleculesOf(float concentration) const;

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    static void removeMolecules(std::vector<float>& concentrations, int32_t s, double amount, float volume);
    void fillNameTables();

    uint32_t nsCount_ = 0;
    uint32_t ssCount_ = 0;
    std::map<std::string, float> nsNameTable_;
    std::map<std::string, float> ssNameTable_;
    std::vector<std::string> nsNames_;
    std::vector<std::string> ssNames_;
    std::vector<float> nsConcentrations_;
    std::vector<float> ssConcentrations_;
    float volume_ = 0.0f;
};
