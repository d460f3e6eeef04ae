/*
 * Builds one site's substrate set and converts molecule counts into concentration changes. The
 * constructors first cut or pad the name and concentration lists to the two counts, then fill the
 * name tables from those lists, which is why the tables come last. Adding and removing molecules
 * divide the amount by volume × 6.02e23 × 0.001; a removal never leaves a concentration below
 * zero.
 */
#include "world/SubstratesSet.h"

#include <algorithm>
#include <iostream>

namespace {

// Keeps at most count values and pads with zeros: {1, 2, 3} with count 2 gives {1, 2}, with count
// 5 gives {1, 2, 3, 0, 0}.
std::vector<float> sizedCopy(const std::vector<float>& values, uint32_t count) {
    std::vector<float> result(values.begin(), values.begin() + std::min<size_t>(values.size(), count));
    result.resize(count, 0.0f);
    return result;
}

// Keeps the first count names and names the rest by prefix and index: {"a"} with count 3 and
// prefix 'N' gives {"a", "N1", "N2"}.
std::vector<std::string> completedNames(const std::vector<std::string>& names, uint32_t count, char prefix) {
    std::vector<std::string> result(names.begin(), names.begin() + std::min<size_t>(names.size(), count));
    for (size_t index = result.size(); index < count; ++index) result.push_back(prefix + std::to_string(index));
    return result;
}

// The divisor that turns molecules into a concentration in volume V_S:
// V_S * 6.02e23 * 0.001, evaluated left to right in double precision.
double moleculesPerConcentration(float volume) {
    return static_cast<double>(volume) * SubstratesSet::AVOGADRO * static_cast<double>(SubstratesSet::LITRE_FACTOR);
}

}  // namespace

SubstratesSet::SubstratesSet(uint32_t nsCount, const std::vector<float>& initialNS, uint32_t ssCount,
                             const std::vector<float>& initialSS, float volume)
    : SubstratesSet(nsCount, initialNS, ssCount, initialSS, volume, {}, {}) {}

SubstratesSet::SubstratesSet(uint32_t nsCount, const std::vector<float>& initialNS, uint32_t ssCount,
                             const std::vector<float>& initialSS, float volume,
                             const std::vector<std::string>& nsNames, const std::vector<std::string>& ssNames)
    : nsCount_(nsCount),
      ssCount_(ssCount),
      nsNames_(completedNames(nsNames, nsCount, 'N')),
      ssNames_(completedNames(ssNames, ssCount, 'S')),
      nsConcentrations_(sizedCopy(initialNS, nsCount)),
      ssConcentrations_(sizedCopy(initialSS, ssCount)),
      volume_(volume) {
    // Needs the lists already sized to the counts, because the tables index names and
    // concentrations from 0 to count-1.
    fillNameTables();
}

void SubstratesSet::fillNameTables() {
    // A repeated name keeps the concentration of its first substrate.
    for (uint32_t s = 0; s < nsCount_; ++s) nsNameTable_.emplace(nsNames_[s], nsConcentrations_[s]);
    for (uint32_t s = 0; s < ssCount_; ++s) ssNameTable_.emplace(ssNames_[s], ssConcentrations_[s]);
}

double SubstratesSet::moleculesOf(float concentration) const {
    // The product is rounded to float before widening, the same way removeMolecules measures a
    // site's content.
    const float scaled = volume_ * concentration;
    return static_cast<double>(scaled) * AVOGADRO * static_cast<double>(LITRE_FACTOR);
}

void SubstratesSet::addSpecificMolecules(int32_t s, double amount) {
    // An amount of exactly zero passes this check and changes nothing.
    if (amount < 0) {
        std::cerr << "Warning! Can not add nonpositive number of molecules (nothing done)\n";
        return;
    }
    if (s < 0 || static_cast<uint32_t>(s) >= ssCount_) {
        std::cerr << "Warning! Wrong substrate number: " << s << " (nothing done)" << std::endl;
        return;
    }
    ssConcentrations_[s] += amount / moleculesPerConcentration(volume_);
}

// Both classes share removeMolecules with this set's volume.
void SubstratesSet::removeSpecificMolecules(int32_t s, double amount) {
    removeMolecules(ssConcentrations_, s, amount, volume_);
}

void SubstratesSet::removeNonspecificMolecules(int32_t s, double amount) {
    removeMolecules(nsConcentrations_, s, amount, volume_);
}

void SubstratesSet::removeMolecules(std::vector<float>& concentrations, int32_t s, double amount, float volume) {
    // An out-of-range number returns without a warning, unlike addSpecificMolecules.
    if (s < 0 || static_cast<size_t>(s) >= concentrations.size()) return;
    float& c = concentrations[s];
    const float scaled = volume * c;
    const double present = static_cast<double>(scaled) * AVOGADRO * static_cast<double>(LITRE_FACTOR);
    if (amount > present + 1e-10) {
        c = 0.0f;
    } else {
        // With volume 1 and c 1 the content is 6.02e20 molecules; removing 3.01e20 leaves c = 1 -
        // 3.01e20 / 6.02e20 = 0.5.
        c = c - amount / moleculesPerConcentration(volume);
        // Float rounding of an amount equal to the content may leave a
        // trace below zero.
        if (c < 0.0f) c = 0.0f;
    }
}
