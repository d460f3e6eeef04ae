#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

// One lattice site: the medium of one well-mixed compartment. Holds the site's
// substrates, its population registry (owned here), the demand totals of the
// dynamics step, the held substrates (BUFFER_ON / BUFFER_OFF), the flow share
// and inflow given at set-up, and the site volume. Owned by the lattice; not
// copyable or movable because the registry points back to it.
class Environment {
public:
    // Takes the registry, copies the prototype, zeroes the demand totals,
    // starts with no held substrates, and makes this the registry's site.
    Environment(std::unique_ptr<PopulationRegistry> registry, const SubstratesSet& prototype,
                const std::array<float, 3>& siteFlow, const std::vector<float>& siteInflow, float volume);
    // Frees the registry first, then everything else.
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The site's populations (owned by this site).
    PopulationRegistry& registry() { return *registry_; }
    const PopulationRegistry& registry() const { return *registry_; }

    // The site's substrates.
    SubstratesSet& substrates() { return substrates_; }
    const SubstratesSet& substrates() const { return substrates_; }
    // Shortcuts to the concentration arrays (references, for hot loops).
    std::vector<float>& nsConcentrations() { return substrates_.nsConcentrations(); }
    const std::vector<float>& nsConcentrations() const { return substrates_.nsConcentrations(); }
    std::vector<float>& ssConcentrations() { return substrates_.ssConcentrations(); }
    const std::vector<float>& ssConcentrations() const { return substrates_.ssConcentrations(); }
    // Molecule operations of the substrate set, on this site.
    void addSpecificMolecules(int32_t s, double amount) { substrates_.addSpecificMolecules(s, amount); }
    void removeSpecificMolecules(int32_t s, double amount) { substrates_.removeSpecificMolecules(s, amount); }
    void removeNonspecificMolecules(int32_t s, double amount) { substrates_.removeNonspecificMolecules(s, amount); }

    // Demand totals per substrate, summed over the populations by the dynamics
    // step and zeroed after uptake.
    std::vector<float>& nsDemandTotal() { return nsDemandTotal_; }
    const std::vector<float>& nsDemandTotal() const { return nsDemandTotal_; }
    std::vector<float>& ssDemandTotal() { return ssDemandTotal_; }
    const std::vector<float>& ssDemandTotal() const { return ssDemandTotal_; }
    // Adds a population's demand arrays element by element into the totals
    // (elements beyond the totals' length are ignored).
    void addToDemandTotals(const std::vector<float>& nsDemand, const std::vector<float>& ssDemand);

    // Holds a substrate at a fixed value. Class "N" selects the nonspecific
    // substrates, any other text the specific ones. A number outside the class
    // writes "Environment::setBuffer : non correct number of substrate: N" (or
    // "...: S") followed by the number and a line end, and changes nothing.
    void setBuffer(const std::string& substrateClass, int32_t number, float value);
    // Releases a held substrate (a substrate that is not held is ignored
    // silently). A number outside the class writes
    // "Environment::deleteBuffer : non correct number of substrate: N" (or "S")
    // followed by the number and a line end.
    void deleteBuffer(const std::string& substrateClass, int32_t number);
    // Resets every held substrate to its held value: specific ones first, then
    // nonspecific ones, each in ascending number order.
    void applyHolds();
    // The held substrates: number -> held value.
    const std::map<int32_t, float>& nsHeld() const { return nsHeld_; }
    const std::map<int32_t, float>& ssHeld() const { return ssHeld_; }

    // The site's share of the global flow vector (set-up).
    const std::array<float, 3>& siteFlow() const { return siteFlow_; }
    // The site's inflow concentrations, one per nonspecific substrate.
    const std::vector<float>& siteInflow() const { return siteInflow_; }
    // siteInflow[s] = value; a number outside the list is ignored (returns false).
    bool setInflow(int32_t s, float value);

    // The site volume V used by transport and the dynamics step.
    float volume() const { return volume_; }

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    std::unique_ptr<PopulationRegistry> registry_;
    SubstratesSet substrates_;
    std::vector<float> ssDemandTotal_;
    std::vector<float> nsDemandTotal_;
    std::map<int32_t, float> ssHeld_;
    std::map<int32_t, float> nsHeld_;
    std::array<float, 3> siteFlow_;
    std::vector<float> siteInflow_;
    float volume_;
};
