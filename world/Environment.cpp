/*
 * Builds and maintains one site's medium. The constructor takes the given registry, or makes an
 * empty one when none is passed, copies the substrate prototype and sizes both demand totals to
 * the prototype's substrate counts, so sums line up by substrate number. Held substrates live in
 * two maps keyed by number. setBuffer and deleteBuffer only edit those maps; applyHolds writes the
 * held values back into the concentrations each time it is called.
 */
#include "world/Environment.h"

#include <algorithm>
#include <iostream>

Environment::Environment(std::unique_ptr<PopulationRegistry> registry, const SubstratesSet& prototype,
                         const std::array<float, 3>& siteFlow, const std::vector<float>& siteInflow, float volume)
    : registry_(registry ? std::move(registry) : std::make_unique<PopulationRegistry>()),
      substrates_(prototype),
      ssDemandTotal_(prototype.ssCount(), 0.0f),
      nsDemandTotal_(prototype.nsCount(), 0.0f),
      siteFlow_(siteFlow),
      siteInflow_(siteInflow),
      volume_(volume) {
    // The registry hands this site on to the populations it holds.
    registry_->setSite(this);
}

Environment::~Environment() {
    // Populations may refer to their site while they are destroyed: free them
    // while the rest of the site still exists.
    registry_.reset();
}

void Environment::addToDemandTotals(const std::vector<float>& nsDemand, const std::vector<float>& ssDemand) {
    // Only the common length is summed, so a demand array of any length stays inside both lists: a
    // 3-element demand added to 2 totals drops its third element.
    const size_t nsLength = std::min(nsDemand.size(), nsDemandTotal_.size());
    for (size_t s = 0; s < nsLength; ++s) nsDemandTotal_[s] += nsDemand[s];
    const size_t ssLength = std::min(ssDemand.size(), ssDemandTotal_.size());
    for (size_t s = 0; s < ssLength; ++s) ssDemandTotal_[s] += ssDemand[s];
}

void Environment::setBuffer(const std::string& substrateClass, int32_t number, float value) {
    // Only the exact text "N" selects the nonspecific class; "n" or any other text falls to the
    // specific substrates.
    const bool nonspecific = substrateClass == "N";
    const uint32_t count = nonspecific ? substrates_.nsCount() : substrates_.ssCount();
    // The number is checked against its class's count here, when it is stored, which is what lets
    // applyHolds write held numbers without this check.
    if (number < 0 || static_cast<uint32_t>(number) >= count) {
        std::cerr << "Environment::setBuffer : non correct number of substrate: " << (nonspecific ? "N" : "S")
                  << number << std::endl;
        return;
    }
    (nonspecific ? nsHeld_ : ssHeld_)[number] = value;
}

void Environment::deleteBuffer(const std::string& substrateClass, int32_t number) {
    const bool nonspecific = substrateClass == "N";
    const uint32_t count = nonspecific ? substrates_.nsCount() : substrates_.ssCount();
    if (number < 0 || static_cast<uint32_t>(number) >= count) {
        std::cerr << "Environment::deleteBuffer : non correct number of substrate: " << (nonspecific ? "N" : "S")
                  << number << std::endl;
        return;
    }
    (nonspecific ? nsHeld_ : ssHeld_).erase(number);
}

void Environment::applyHolds() {
    // Held numbers were checked against the counts when they were set; the
    // size test only guards against arrays resized since.
    std::vector<float>& ss = substrates_.ssConcentrations();
    for (const auto& [number, value] : ssHeld_)
        if (static_cast<size_t>(number) < ss.size()) ss[number] = value;
    std::vector<float>& ns = substrates_.nsConcentrations();
    for (const auto& [number, value] : nsHeld_)
        if (static_cast<size_t>(number) < ns.size()) ns[number] = value;
}

bool Environment::setInflow(int32_t s, float value) {
    if (s < 0 || static_cast<size_t>(s) >= siteInflow_.size()) return false;
    siteInflow_[s] = value;
    return true;
}
