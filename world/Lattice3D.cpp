/*
 * Keeps an nx * ny * nz grid of owned sites and transport buffers in two flat arrays of equal
 * length, both addressed by indexOf, and answers bounds, boundary and neighbour queries on them.
 * Neighbours are found by direction code, relative either to a stored current position (ci_, cj_,
 * ck_) or to a given (i, j, k). The current position is shared state: setCurrentPosition and
 * applyPatterns write it, and the neighbour accessors without coordinates read it. Periodic
 * substrate patterns add amounts to one site in the generations when they are on. Waves feed their
 * current site on each advanceWaves call and step along i once their time at a site is over.
 */
#include "world/Lattice3D.h"

#include <iostream>

namespace {

// Any dimension other than 1 or 2 gives 6, including 0 and values above 3.
int32_t neighbourCountOf(int32_t dimension) {
    if (dimension == 1) return 2;
    if (dimension == 2) return 4;
    return 6;
}

// Adds `amount` to substrate `number` of a concentration array; numbers
// outside the array are ignored.
void addTo(std::vector<float>& concentrations, int32_t number, float amount) {
    // Substrate number 0, stored as -1 by the add methods, ends here and adds nothing.
    if (number < 0 || static_cast<size_t>(number) >= concentrations.size()) return;
    concentrations[number] += amount;
}

}  // namespace

// Every site and buffer slot starts null until setSite or setBuffer fills it.
Lattice3D::Lattice3D(uint64_t nx, uint64_t ny, uint64_t nz, int32_t dimension)
    : sites_(static_cast<size_t>(nx * ny * nz)),
      buffers_(static_cast<size_t>(nx * ny * nz)),
      dimension_(dimension),
      neighbourCount_(neighbourCountOf(dimension)),
      nx_(nx),
      ny_(ny),
      nz_(nz) {}

// Resetting in a loop fixes the order to ascending flat index, which the vector's own destruction
// does not promise.
Lattice3D::~Lattice3D() {
    // Sites go in i, j, k order; each frees its registry before itself.
    for (auto& site : sites_) site.reset();
}

void Lattice3D::checkBounds(uint64_t i, uint64_t j, uint64_t k) const {
    if (!contains(i, j, k)) throw OutOfLattice();
}

Environment* Lattice3D::site(uint64_t i, uint64_t j, uint64_t k) const {
    checkBounds(i, j, k);
    // Returns null for an empty slot inside the grid; only positions outside the grid throw.
    return sites_[indexOf(i, j, k)].get();
}

void Lattice3D::setSite(uint64_t i, uint64_t j, uint64_t k, std::unique_ptr<Environment> site) {
    checkBounds(i, j, k);
    sites_[indexOf(i, j, k)] = std::move(site);
}

bool Lattice3D::isBoundary(uint64_t i, uint64_t j, uint64_t k) const {
    checkBounds(i, j, k);
    return i == 0 || j == 0 || k == 0 || i == nx_ - 1 || j == ny_ - 1 || k == nz_ - 1;
}

CellBuffer* Lattice3D::buffer(uint64_t i, uint64_t j, uint64_t k) const {
    checkBounds(i, j, k);
    return buffers_[indexOf(i, j, k)].get();
}

void Lattice3D::setBuffer(uint64_t i, uint64_t j, uint64_t k, std::unique_ptr<CellBuffer> buffer) {
    checkBounds(i, j, k);
    buffers_[indexOf(i, j, k)] = std::move(buffer);
}

std::unique_ptr<CellBuffer> Lattice3D::releaseBuffer(uint64_t i, uint64_t j, uint64_t k) {
    checkBounds(i, j, k);
    // Moving out of the unique_ptr leaves the slot null, so a later buffer() at this place returns
    // null until setBuffer runs again.
    return std::move(buffers_[indexOf(i, j, k)]);
}

void Lattice3D::setCurrentPosition(uint64_t i, uint64_t j, uint64_t k) {
    // The check comes before any assignment, so a throw leaves all three coordinates as they were.
    checkBounds(i, j, k);
    ci_ = i;
    cj_ = j;
    ck_ = k;
}

Environment* Lattice3D::currentSite() const {
    // On a lattice with a zero size, even the initial position (0, 0, 0) lies outside, so null is
    // returned instead of indexing an empty array.
    if (!contains(ci_, cj_, ck_)) return nullptr;
    return sites_[indexOf(ci_, cj_, ck_)].get();
}

CellBuffer* Lattice3D::currentBuffer() const {
    if (!contains(ci_, cj_, ck_)) return nullptr;
    return buffers_[indexOf(ci_, cj_, ck_)].get();
}

bool Lattice3D::neighbourIndex(int32_t direction, size_t& index) const {
    return neighbourIndexOf(ci_, cj_, ck_, direction, index);
}

bool Lattice3D::neighbourIndexOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction, size_t& index) const {
    // Only the edge in the direction asked for has to be tested once the
    // position lies inside the grid.
    if (!contains(i, j, k)) return false;
    // Inside the grid every size is at least 1, so nx_ - 1 and the like cannot wrap. For example,
    // with nx = 4 at i = 3, code 2 fails and code 1 gives i = 2.
    switch (direction) {
    case 1:
        if (i == 0) return false;
        --i;
        break;
    case 2:
        if (i >= nx_ - 1) return false;
        ++i;
        break;
    case 3:
        if (j == 0) return false;
        --j;
        break;
    case 4:
        if (j >= ny_ - 1) return false;
        ++j;
        break;
    case 5:
        if (k == 0) return false;
        --k;
        break;
    case 6:
        if (k >= nz_ - 1) return false;
        ++k;
        break;
    default:
        return false;
    }
    index = indexOf(i, j, k);
    return true;
}

bool Lattice3D::hasNeighbour(int32_t direction) const {
    size_t index = 0;
    return neighbourIndex(direction, index);
}

Environment* Lattice3D::neighbour(int32_t direction) const {
    size_t index = 0;
    // Only a missing neighbour or a bad code throws; an existing neighbour with an empty slot is
    // returned as null.
    if (!neighbourIndex(direction, index)) throw OutOfLattice();
    return sites_[index].get();
}

CellBuffer* Lattice3D::neighbourBuffer(int32_t direction) const {
    size_t index = 0;
    if (!neighbourIndex(direction, index)) throw OutOfLattice();
    return buffers_[index].get();
}

Environment* Lattice3D::neighbourOrNull(int32_t direction) const {
    size_t index = 0;
    return neighbourIndex(direction, index) ? sites_[index].get() : nullptr;
}

CellBuffer* Lattice3D::neighbourBufferOrNull(int32_t direction) const {
    size_t index = 0;
    return neighbourIndex(direction, index) ? buffers_[index].get() : nullptr;
}

Environment* Lattice3D::neighbourOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction) const {
    size_t index = 0;
    return neighbourIndexOf(i, j, k, direction, index) ? sites_[index].get() : nullptr;
}

CellBuffer* Lattice3D::neighbourBufferOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction) const {
    size_t index = 0;
    return neighbourIndexOf(i, j, k, direction, index) ? buffers_[index].get() : nullptr;
}

bool Lattice3D::addPeriodicSubstrate(uint64_t i, uint64_t j, uint64_t k, const std::string& substrateClass,
                                     int32_t start, int32_t substrateNumber, float amount, int32_t duration,
                                     int32_t period) {
    // The class is checked before the location, so a call wrong in both writes only the class
    // message.
    if (substrateClass != "N" && substrateClass != "S") {
        std::cerr << "Error in addPeriodicSubstrate method! Wrong sub_type: " << substrateClass << std::endl;
        return false;
    }
    if (!contains(i, j, k)) {
        std::cerr << "Error in addPeriodicSubstrate method! Location (" << i << ", " << j << ", " << k
                  << ") is outside the lattice" << std::endl;
        return false;
    }
    SubstratePattern pattern;
    pattern.i = i;
    pattern.j = j;
    pattern.k = k;
    pattern.start = start;
    // Number 1 is stored as 0. The subtraction is done in 64 bits before narrowing.
    pattern.substrate = static_cast<int32_t>(static_cast<int64_t>(substrateNumber) - 1);
    pattern.amount = amount;
    pattern.duration = duration;
    pattern.period = period;
    (substrateClass == "N" ? nsPatterns_ : ssPatterns_).push_back(pattern);
    return true;
}

bool Lattice3D::addSubstrateWave(uint64_t i, uint64_t j, uint64_t k, const std::string& substrateClass,
                                 int32_t substrateNumber, float amount, int32_t duration, int32_t direction) {
    if (substrateClass != "N" && substrateClass != "S") {
        std::cerr << "Error in addSubstrateWave method! Wrong sub_type: " << substrateClass << std::endl;
        return false;
    }
    if (!contains(i, j, k)) {
        std::cerr << "Error in addSubstrateWave method! Start location (" << i << ", " << j << ", " << k
                  << ") is outside the lattice" << std::endl;
        return false;
    }
    if (direction != SubstrateWave::REFLECTED_UP && direction != SubstrateWave::REFLECTED_DOWN &&
        direction != SubstrateWave::PERIODIC) {
        std::cerr << "Error in addSubstrateWave method! Wrong direction: " << direction << std::endl;
        return false;
    }
    SubstrateWave wave;
    // The start is kept in i0, j0 and k0 so that a periodic wave can return to it.
    wave.i = wave.i0 = i;
    wave.j = wave.j0 = j;
    wave.k = wave.k0 = k;
    wave.substrate = static_cast<int32_t>(static_cast<int64_t>(substrateNumber) - 1);
    wave.amount = amount;
    wave.duration = duration;
    wave.counter = 0;
    wave.direction = direction;
    (substrateClass == "N" ? nsWaves_ : ssWaves_).push_back(wave);
    return true;
}

void Lattice3D::applyPatterns(uint64_t i, uint64_t j, uint64_t k, int32_t generation) {
    if (!contains(i, j, k)) return;
    // The current position moves even when the site slot turns out to be empty just below.
    setCurrentPosition(i, j, k);
    Environment* here = sites_[indexOf(i, j, k)].get();
    if (here == nullptr) return;
    // A cycle is duration generations on, then period generations off, counted
    // from the start generation. The remainder keeps the sign of the signed
    // difference; 64-bit arithmetic keeps large values from overflowing.
    const auto isOn = [generation](const SubstratePattern& pattern) {
        // For example, with start 10, duration 3 and period 2 the cycle is 5. Generation 12 gives
        // t = 2, which is on. Generation 13 gives t = 3, which is off. Generation 15 gives t = 0,
        // on again. Generation 8 gives t = -2, and -2 % 5 = -2 < 3, so it is on.
        const int64_t cycle = static_cast<int64_t>(pattern.period) + pattern.duration;
        if (cycle == 0) return false;
        const int64_t t = static_cast<int64_t>(generation) - pattern.start;
        return t % cycle < pattern.duration;
    };
    for (const SubstratePattern& pattern : nsPatterns_)
        if (pattern.i == i && pattern.j == j && pattern.k == k && isOn(pattern))
            addTo(here->nsConcentrations(), pattern.substrate, pattern.amount);
    for (const SubstratePattern& pattern : ssPatterns_)
        if (pattern.i == i && pattern.j == j && pattern.k == k && isOn(pattern))
            addTo(here->ssConcentrations(), pattern.substrate, pattern.amount);
}

// Only the call counter moves a wave, so the generation argument is ignored.
void Lattice3D::advanceWaves(int32_t /*generation*/) { advanceWaves(); }

void Lattice3D::advanceWaves() {
    for (SubstrateWave& wave : nsWaves_) advanceWave(wave, true);
    for (SubstrateWave& wave : ssWaves_) advanceWave(wave, false);
}

void Lattice3D::advanceWave(SubstrateWave& wave, bool nonspecific) {
    // Only i ever changes and the start was checked, so this test fails only when the site slot
    // logic is bypassed; an empty slot is simply skipped.
    if (contains(wave.i, wave.j, wave.k)) {
        if (Environment* here = sites_[indexOf(wave.i, wave.j, wave.k)].get()) {
            addTo(nonspecific ? here->nsConcentrations() : here->ssConcentrations(), wave.substrate, wave.amount);
        }
    }
    // A wave without a positive peak duration never reaches the end of its
    // time at a site and stays where it started.
    if (wave.duration <= 0) return;
    // The counter rises on every call. With duration 3 the wave feeds a site on three calls and
    // moves on the third.
    if (++wave.counter != wave.duration) return;
    wave.counter = 0;
    // Only i moves. A reflected wave on a lattice one site long has nowhere to
    // go: it stays and only turns round.
    switch (wave.direction) {
    case SubstrateWave::REFLECTED_UP:
        // For example, with nx = 5, a wave at i = 4 turns to REFLECTED_DOWN and steps to i = 3 in
        // the same call, so it does not linger a second period at the edge.
        if (wave.i + 1 < nx_) {
            ++wave.i;
        } else {
            wave.direction = SubstrateWave::REFLECTED_DOWN;
            if (wave.i > 0) --wave.i;
        }
        break;
    case SubstrateWave::REFLECTED_DOWN:
        if (wave.i >= 1) {
            --wave.i;
        } else {
            wave.direction = SubstrateWave::REFLECTED_UP;
            if (wave.i + 1 < nx_) ++wave.i;
        }
        break;
    // At the last i the wave jumps back to its start site, not to i = 0. The start site is then
    // fed on the next call.
    case SubstrateWave::PERIODIC:
        if (wave.i + 1 < nx_) {
            ++wave.i;
        } else {
            wave.i = wave.i0;
            wave.j = wave.j0;
            wave.k = wave.k0;
        }
        break;
    default:
        break;
    }
}
