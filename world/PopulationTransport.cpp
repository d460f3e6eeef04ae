#include "world/PopulationTransport.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>

#include "output/SpectraBuffer.h"
#include "population/PolymorphPopulation.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"
#include "world/SiteNeighbourhood.h"

namespace {
// No move, inflow or outflow of less than one individual is ever made.
constexpr double ONE_INDIVIDUAL = 1.0;

// Direction code of the upstream neighbour on an axis (0 x, 1 y, 2 z): the
// neighbour at -1 for a flow component >= 0, at +1 for a negative one.
int32_t upstreamDirection(int axis, float component) { return 2 * axis + (component >= 0.0f ? 1 : 2); }

// Adds the stores that `amount` individuals carry (the source's stores per
// individual, store / size) to the target store entries.
void addStoreShare(std::vector<double>& target, std::span<const double> share, double amount) {
    const size_t count = std::min(target.size(), share.size());
    for (size_t e = 0; e < count; ++e) target[e] += share[e] * amount;
}
// The individuals of every genotype that move in (diffusion: size * rate *
// K_FLOW; flow: K_FLOW * size * rate), added at the same position of the
// receiver's list, whose genotypes are the same in the same order; returns
// the receiver's running total with them.
template <bool Diffusion>
double arriveAligned(std::span<const double> sizes, double rate, double kFlow, double* at, double total) {
    const double* from = sizes.data();
    const size_t n = sizes.size();
    for (size_t r = 0; r < n; ++r) {
        const double moved = Diffusion ? from[r] * rate * kFlow : kFlow * from[r] * rate;
        if (moved >= ONE_INDIVIDUAL) {
            at[r] += moved;
            total += moved;
        }
    }
    return total;
}
}  // namespace

void PopulationTransport::configure(int32_t model, int32_t neighbourCount, const std::array<float, 3>& flow,
                                    double stability, double diffusionRate) {
    model_ = model;
    neighbourCount_ = neighbourCount;
    flow_ = flow;
    stability_ = stability;
    diffusionRate_ = diffusionRate;
    chemotaxis_.configure(model, neighbourCount);
}

void PopulationTransport::prepare(Lattice3D& lattice, int threads, const LatticeGenotypes::SiteVisit& visit) {
    // Mostly every type is found in every neighbour already: the sites are
    // then matched from the values taken, on any thread, only looking. When
    // some neighbour lacks a type, the sites are matched again one by one in
    // lattice order, adding the missing populations in that order, and the
    // values are taken again.
    genotypes_.take(lattice, threads, model_ == 1, visit);
    if (!matchTaken(lattice, threads)) {
        matchAdding(lattice);
        genotypes_.take(lattice, threads, model_ == 1);
    }
    if (model_ == 1 && diffusionRate_ > 0.0 && !chemotaxisActive_) computeDiffusionMoves(threads);
    if (model_ == 1 && !chemotaxisActive_) {
        outcomeSizes_.resize(genotypes_.recordCount());
        outcomeStores_.resize(genotypes_.storeCount());
    }
}

void PopulationTransport::storesIntoBuffers(Lattice3D& lattice) const {
    for (size_t s = 0; s < genotypes_.siteCount(); ++s) {
        CellBuffer* buffer = lattice.bufferAt(s);
        if (buffer == nullptr) continue;
        const size_t count = std::min(buffer->populationCount(), genotypes_.populationCount(s));
        for (size_t p = 0; p < count; ++p) {
            const size_t entry = genotypes_.entryOf(s, p);
            const std::span<const double> ns = genotypes_.nsStore(entry);
            const std::span<const double> ss = genotypes_.ssStore(entry);
            buffer->nsStores()[p].assign(ns.begin(), ns.end());
            buffer->ssStores()[p].assign(ss.begin(), ss.end());
        }
    }
}

void PopulationTransport::computeDiffusionMoves(int threads) {
    const size_t entries = genotypes_.entryCount();
    entryDiffusion_.resize(entries);
    diffusionAmounts_.resize(entries);
    diffusionMoves_.resize(genotypes_.recordCount());
    const auto count = static_cast<int64_t>(entries);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t index = 0; index < count; ++index) {
        const auto e = static_cast<size_t>(index);
        const LatticeGenotypes::Population& q = genotypes_.population(e);
        // The rate as transportSite() gives it to a population of q's motility.
        const double su = q.motility + stability_;
        const double rate = diffusionRate_ * (su > 1.0 ? 1.0 / su : 1.0);
        const double kFlow = q.kFlow;
        entryDiffusion_[e] = rate;
        diffusionAmounts_[e] = q.size * rate * kFlow;
        const double* sizes = genotypes_.sizesOf(e).data();
        double* moves = diffusionMoves_.data() + q.offset;
        for (size_t r = 0; r < q.count; ++r) {
            const double moved = sizes[r] * rate * kFlow;
            moves[r] = moved >= ONE_INDIVIDUAL ? moved : -0.0;
        }
    }
}

bool PopulationTransport::matchTaken(const Lattice3D& lattice, int threads) {
    const size_t siteCount = genotypes_.siteCount();
    const std::array<uint64_t, 3> sizes{lattice.nx(), lattice.ny(), lattice.nz()};
    if (matchesKept_ && genotypes_.sameLayout() && sizes == matchedSizes_ && neighbourCount_ == matchedNeighbours_) {
        // The same populations where they were: every match holds.
        bool chemotaxis = false;
        for (size_t e = 0; e < genotypes_.entryCount(); ++e)
            if (genotypes_.population(e).motility > 0.0) chemotaxis = true;
        chemotaxisActive_ = chemotaxis;
        return true;
    }
    matchedSizes_ = sizes;
    matchedNeighbours_ = neighbourCount_;
    firstMatch_.resize(siteCount + 1);
    for (size_t s = 0; s <= siteCount; ++s) firstMatch_[s] = static_cast<uint32_t>(genotypes_.firstEntry(s));
    matches_.resize(firstMatch_[siteCount]);
    const int64_t nx = static_cast<int64_t>(lattice.nx());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    bool complete = true;
    bool chemotaxis = false;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1) reduction(&& : complete) \
    reduction(|| : chemotaxis)
    for (int64_t ii = 0; ii < nx; ++ii) {
        const auto i = static_cast<uint64_t>(ii);
        SiteNeighbourhood around;
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t k = 0; k < nz; ++k) {
                const size_t s = lattice.indexOf(i, j, k);
                const size_t first = firstMatch_[s];
                const size_t count = firstMatch_[s + 1] - first;
                for (size_t index = 0; index < count; ++index) matches_[first + index].fill(-1);
                const CellBuffer* buffer = lattice.buffer(i, j, k);
                if (count == 0 || buffer == nullptr) continue;
                around.fill(lattice, i, j, k);
                for (size_t index = 0; index < count && index < buffer->populationCount(); ++index) {
                    Match& match = matches_[first + index];
                    const GenomeId& code = genotypes_.code(first + index);
                    // Only along the axes of the dimension.
                    match[0] = static_cast<int32_t>(index);
                    for (int32_t d = 1; d <= neighbourCount_; ++d) {
                        if (around.neighbours[d] == nullptr) continue;
                        const size_t there = around.sites[d];
                        size_t entry = genotypes_.entryOf(there, index);
                        if (entry == LatticeGenotypes::NONE || !(genotypes_.code(entry) == code))
                            entry = genotypes_.entryWithCode(there, code);
                        if (entry == LatticeGenotypes::NONE) {
                            match[d] = MISSING;
                            complete = false;
                        } else {
                            match[d] = static_cast<int32_t>(entry - genotypes_.firstEntry(there));
                        }
                    }
                    if (genotypes_.population(first + index).motility > 0.0) chemotaxis = true;
                }
            }
    }
    chemotaxisActive_ = chemotaxis;
    matchesKept_ = complete;
    return complete;
}

void PopulationTransport::matchAdding(Lattice3D& lattice) {
    matchesKept_ = false;
    matches_.clear();
    firstMatch_.clear();
    bool chemotaxis = false;
    SiteNeighbourhood around;
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) {
                firstMatch_.push_back(static_cast<uint32_t>(matches_.size()));
                Environment* site = lattice.site(i, j, k);
                CellBuffer* buffer = lattice.buffer(i, j, k);
                if (site == nullptr || buffer == nullptr) continue;
                around.fill(lattice, i, j, k);
                PopulationRegistry& registry = site->registry();
                for (size_t index = 0; index < registry.size(); ++index) {
                    Match& match = matches_.emplace_back();
                    match.fill(-1);
                    if (index >= buffer->populationCount()) continue;
                    match[0] = static_cast<int32_t>(index);
                    for (int32_t d = 1; d <= neighbourCount_; ++d) {
                        if (around.neighbours[d] == nullptr) continue;
                        match[d] = addNeighbour(around, d, registry.at(index), index);
                    }
                    if (registry.at(index).motility() > 0.0) chemotaxis = true;
                }
            }
    firstMatch_.push_back(static_cast<uint32_t>(matches_.size()));
    chemotaxisActive_ = chemotaxis;
}

int32_t PopulationTransport::addNeighbour(const SiteNeighbourhood& around, int32_t direction,
                                          const PolymorphPopulation& u, size_t index) {
    if (direction < 1 || direction > 6) {
        std::cerr << "Wrong direction code!" << std::endl;
        return -1;
    }
    Environment* neighbour = around.neighbours[direction];
    if (neighbour == nullptr) return -1;
    PopulationRegistry& registry = neighbour->registry();
    const GenomeId code = u.code();
    if (index < registry.size() && registry.at(index).code() == code) return static_cast<int32_t>(index);
    const int32_t found = registry.firstIndexOf(code);
    if (found >= 0) return found;

    // None there yet: an empty population of u's type joins the neighbour,
    // with complete entries in the neighbour's buffer.
    PolymorphPopulation* made = registry.addNewPopulation(u, 0.0);
    if (made == nullptr) return -1;
    if (CellBuffer* buffer = around.buffers[direction]) {
        buffer->appendStores(made->nsStore(), made->ssStore());
        if (buffer->model() == 1)
            static_cast<MonoPopBuffer*>(buffer)->addSlot(made->genotypes().size());
        else if (buffer->model() == 2)
            static_cast<SpectraBuffer*>(buffer)->addSlot(around.sites[direction], made->registryIndex());
    }
    return made->registryIndex();
}

void PopulationTransport::transportSite(const SiteNeighbourhood& around, const Environment& site,
                                        CellBuffer& buffer) {
    const size_t first = firstMatch_[around.site];
    const size_t count = firstMatch_[around.site + 1] - first;
    // The site's populations as taken before the pass (the registry's at the
    // start of the pass, the populations added by matching included).
    const size_t taken = genotypes_.populationCount(around.site);
    for (size_t u = 0; u < count && u < taken; ++u) {
        const double motility = genotypes_.population(genotypes_.firstEntry(around.site) + u).motility;
        const double su = motility + stability_;
        const double scaleU = su > 1.0 ? 1.0 / su : 1.0;
        Rates rates;
        for (int axis = 0; axis < 3; ++axis) rates.flow[axis] = static_cast<double>(flow_[axis]) * scaleU;
        rates.diffusion = diffusionRate_ * scaleU;
        rates.motility = motility * scaleU;
        if (model_ == 1 && !chemotaxisActive_ && u < buffer.populationCount()) {
            auto& mono = static_cast<MonoPopBuffer&>(buffer);
            if (MonoPopResult* result = mono.result(u)) {
                const size_t own = genotypes_.entryOf(around.site, u);
                if (own != LatticeGenotypes::NONE)
                    transportOutcome(around, matches_[first + u], mono, u, own, *result, rates);
                continue;
            }
        }
        if (model_ == 2)
            transportSpectra(around, matches_[first + u], site, static_cast<SpectraBuffer&>(buffer), u, rates);
        else
            transportPopulation(around, matches_[first + u], site, buffer, u, rates);
    }
}

void PopulationTransport::transportOutcome(const SiteNeighbourhood& around, const Match& match, MonoPopBuffer& buffer,
                                           size_t index, size_t own, MonoPopResult& result,
                                           const Rates& rates) {
    const LatticeGenotypes::Population& u = genotypes_.population(own);
    const double size = u.size;
    const double kFlow = u.kFlow;
    // u's genotype sizes as numbered before the pass (its own list).
    const std::span<const double> sizes = genotypes_.sizesOf(own);
    const double* from = sizes.data();
    const size_t count = sizes.size();
    result.start(std::span<double>(outcomeSizes_.data() + u.offset, count), sizes, size);
    double* at = result.sizes.data();

    // The flowing axes, as transportPopulation() finds them.
    const double speedSum = std::fabs(rates.flow[0]) + std::fabs(rates.flow[1]) + std::fabs(rates.flow[2]);
    std::array<double, 3> speeds{};
    std::array<int32_t, 3> ups{};
    std::array<bool, 3> flowing{};
    for (int axis = 0; axis < 3; ++axis) {
        if (!(speedSum > 0.0)) break;
        speeds[axis] = std::fabs(rates.flow[axis]);
        if (axis > 0 && !(speeds[axis] > 0.0)) continue;
        ups[axis] = upstreamDirection(axis, flow_[axis]);
        flowing[axis] = ups[axis] <= neighbourCount_;
    }

    // Departures: flow along each axis, then diffusion.
    double total = size;
    double flowOut = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!flowing[axis]) continue;
        const double speed = speeds[axis];
        for (size_t r = 0; r < count; ++r) {
            const double moved = kFlow * from[r] * speed;
            if (moved >= ONE_INDIVIDUAL) {
                flowOut += moved;
                at[r] = std::max(0.0, at[r] - moved);
                total -= moved;
            }
        }
    }
    double diffusionOut = 0.0;
    const double du = rates.diffusion;
    if (du > 0.0) {
        // nc * du * size * K_FLOW, its first product taken once.
        const double ncDu = static_cast<double>(neighbourCount_) * du;
        for (size_t r = 0; r < count; ++r) {
            if (!(from[r] * kFlow * du >= ONE_INDIVIDUAL)) continue;
            const double moved = ncDu * from[r] * kFlow;
            diffusionOut += moved;
            at[r] = std::max(0.0, at[r] - moved);
            total -= moved;
        }
    }
    result.size = total;

    // Arrivals: those recorded before (the slot of a population added by
    // matching), then flow from upstream along each axis, then diffusion
    // from every neighbour.
    for (const GenotypeMove& move : buffer.incoming(index)) result.arrive(move.position, move.genotype, move.size);
    // u's new stores (nonspecific, then specific), from its stores as
    // taken, in the outcome's table.
    const size_t nsCount = u.nsCount;
    const size_t ssCount = u.ssCount;
    double* stores = outcomeStores_.data() + u.store;
    std::copy_n(genotypes_.nsStore(own).data(), nsCount + ssCount, stores);
    // The neighbours that send individuals, in the order their arrivals are
    // added: flow from upstream along each axis, then diffusion from every
    // neighbour; each with the entry of its population and the rate.
    struct Sender {
        int32_t direction;
        bool diffusion;
        size_t source;
        double rate;
    };
    std::array<Sender, 9> senders;
    size_t senderCount = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (flowing[axis] && match[ups[axis]] >= 0)
            senders[senderCount++] = {ups[axis], false,
                                      genotypes_.firstEntry(around.sites[ups[axis]]) + static_cast<size_t>(match[ups[axis]]),
                                      speeds[axis]};
    if (du > 0.0)
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (match[d] >= 0)
                senders[senderCount++] = {d, true, genotypes_.firstEntry(around.sites[d]) + static_cast<size_t>(match[d]), du};
    // One neighbour's arrivals (as addInflow() adds them): a list equal to
    // u's adds every genotype at its own position, a move of less than one
    // individual adding -0.0 (nothing); diffusion at the neighbour's own rate
    // takes the moves worked out before the pass.
    const int32_t number = u.number;
    const LatticeGenotypes::Population* entries = genotypes_.allPopulations().data();
    const double* allShares = genotypes_.allShares().data();
    const double* recordSizes = genotypes_.allSizes().data();
    const size_t diffusionEntries = entryDiffusion_.size();
    const double* diffusionRates = entryDiffusion_.data();
    const double* diffusionAmounts = diffusionAmounts_.data();
    const double* diffusionMoves = diffusionMoves_.data();
    double sum = result.size;
    for (size_t n = 0; n < senderCount; ++n) {
        const Sender& sender = senders[n];
        const size_t source = sender.source;
        const LatticeGenotypes::Population& q = entries[source];
        const bool aligned = number >= 0 && q.number == number && q.count <= count;
        const bool computed = sender.diffusion && source < diffusionEntries && diffusionRates[source] == sender.rate;
        double amount = 0.0;
        if (!aligned || (sender.diffusion && !computed)) {
            result.size = sum;
            amount = addInflow(source, own, buffer, index, sender.rate, sender.diffusion, &result, false);
            sum = result.size;
            if (!(amount >= ONE_INDIVIDUAL)) continue;
        } else if (computed) {
            amount = diffusionAmounts[source];
            if (!(amount >= ONE_INDIVIDUAL)) continue;
            // Two tables apart: the outcome's sizes and the moves.
            double* __restrict__ target = at;
            const double* __restrict__ moves = diffusionMoves + q.offset;
            for (size_t r = 0; r < q.count; ++r) {
                const double moved = moves[r];
                target[r] += moved;
                sum += moved;
            }
        } else {
            const double rate = sender.rate;
            const double k = q.kFlow;
            amount = k * q.size * rate;
            if (!(amount >= ONE_INDIVIDUAL)) continue;
            double* __restrict__ target = at;
            const double* __restrict__ there = recordSizes + q.offset;
            for (size_t r = 0; r < q.count; ++r) {
                const double product = k * there[r] * rate;
                const double moved = product >= ONE_INDIVIDUAL ? product : -0.0;
                target[r] += moved;
                sum += moved;
            }
        }
        // The stores the arriving individuals carry along.
        if (!(q.size >= ONE_INDIVIDUAL)) continue;
        const double* share = allShares + q.store;  // the nonspecific ones, then the specific ones
        if (q.nsCount == nsCount && q.ssCount == ssCount) {
            double* __restrict__ target = stores;
            const double* __restrict__ from = share;
            for (size_t e = 0; e < nsCount + ssCount; ++e) target[e] += from[e] * amount;
        } else {
            for (size_t e = 0; e < std::min<size_t>(nsCount, q.nsCount); ++e) stores[e] += share[e] * amount;
            for (size_t e = 0; e < std::min<size_t>(ssCount, q.ssCount); ++e)
                stores[nsCount + e] += share[q.nsCount + e] * amount;
        }
    }
    result.size = sum;

    // The leaving individuals take their share of u's stores along.
    const double out = flowOut + diffusionOut + 0.0;
    if (size >= ONE_INDIVIDUAL) {
        const double* share = genotypes_.nsShare(own).data();  // the specific ones follow
        for (size_t e = 0; e < nsCount + ssCount; ++e) stores[e] -= share[e] * out;
    }
    result.setStores({stores, nsCount}, {stores + nsCount, ssCount});
}

double PopulationTransport::addInflow(size_t from, size_t to, CellBuffer& buffer, size_t index, double rate,
                                      bool diffusion, MonoPopResult* result, bool stores) const {
    const LatticeGenotypes::Population& q = genotypes_.population(from);
    const double kFlow = q.kFlow;
    const double size = q.size;
    const double amount = diffusion ? size * rate * kFlow : kFlow * size * rate;
    if (!(amount >= ONE_INDIVIDUAL)) return 0.0;
    auto& mono = static_cast<MonoPopBuffer&>(buffer);
    // q's genotypes as numbered before the pass (the same list).
    const std::span<const double> sizes = genotypes_.sizesOf(from);
    const std::span<const int32_t> sourceIds = genotypes_.idsOf(from);
    const std::span<const int32_t> receiverIds = genotypes_.idsOf(to);
    // Equal lists hold every genotype at the same position.
    const int32_t number = genotypes_.population(to).number;
    const bool aligned = number >= 0 && q.number == number;
    if (result != nullptr) {
        // As arrive(), with the running size held apart from the sizes.
        double* at = result->sizes.data();
        const size_t count = result->sizes.size();
        double total = result->size;
        if (aligned && sizes.size() <= count) {
            // The usual case: every genotype at its own position.
            total = diffusion ? arriveAligned<true>(sizes, rate, kFlow, at, total)
                              : arriveAligned<false>(sizes, rate, kFlow, at, total);
        } else {
            for (size_t r = 0; r < sizes.size(); ++r) {
                const double moved = diffusion ? sizes[r] * rate * kFlow : kFlow * sizes[r] * rate;
                if (!(moved >= ONE_INDIVIDUAL)) continue;
                const int32_t position =
                    aligned ? static_cast<int32_t>(r) : LatticeGenotypes::positionOf(receiverIds, sourceIds[r], r);
                if (position < 0) {
                    GenotypeMove& move = result->newGenotypes.append();
                    move.position = -1;
                    move.genotype = sourceIds[r];
                    move.size = moved;
                } else if (static_cast<size_t>(position) < count) {
                    at[position] += moved;
                }
                total += moved;
            }
        }
        result->size = total;
    } else {
        for (size_t r = 0; r < sizes.size(); ++r) {
            const double moved = diffusion ? sizes[r] * rate * kFlow : kFlow * sizes[r] * rate;
            if (!(moved >= ONE_INDIVIDUAL)) continue;
            const int32_t id = sourceIds[r];
            const int32_t position =
                aligned ? static_cast<int32_t>(r) : LatticeGenotypes::positionOf(receiverIds, id, r);
            mono.addIncoming(index, position, id, moved);
        }
    }
    if (stores && size >= ONE_INDIVIDUAL) {
        addStoreShare(buffer.nsStores()[index], genotypes_.nsShare(from), amount);
        addStoreShare(buffer.ssStores()[index], genotypes_.ssShare(from), amount);
    }
    return amount;
}

void PopulationTransport::transportPopulation(const SiteNeighbourhood& around, const Match& match,
                                              const Environment& site, CellBuffer& buffer, size_t index,
                                              const Rates& rates) const {
    if (index >= buffer.populationCount()) return;

    // 1. Neighbour matching was done before the pass (match). u's values as
    // taken before the pass (the population's own).
    const size_t own = genotypes_.entryOf(around.site, index);
    if (own == LatticeGenotypes::NONE) return;  // not taken: nothing to move
    const LatticeGenotypes::Population& u = genotypes_.population(own);
    const double size = u.size;
    const double kFlow = u.kFlow;
    auto* mono = model_ == 1 ? static_cast<MonoPopBuffer*>(&buffer) : nullptr;
    // Model 1: u's genotype sizes as numbered before the pass (its own list).
    const std::span<const double> sizes = mono != nullptr ? genotypes_.sizesOf(own) : std::span<const double>{};
    // The entry of the population matched in direction d.
    const auto matched = [this, &around, &match](int32_t d) {
        return genotypes_.firstEntry(around.sites[d]) + static_cast<size_t>(match[d]);
    };

    // Model 1: every move is recorded for the apply pass to replay (the
    // outcome is worked out here only by transportOutcome()).
    const auto leave = [&](size_t r, double moved) { mono->addOutgoing(index, static_cast<int32_t>(r), moved); };

    // 2. Flow. An axis outside the lattice's dimension has no matched
    // neighbours and moves no individuals (substrates still flow along it).
    const double speedSum = std::fabs(rates.flow[0]) + std::fabs(rates.flow[1]) + std::fabs(rates.flow[2]);
    // Whether individuals flow along an axis, with the speed and the
    // direction of the upstream neighbour.
    const auto flowAxis = [&](int axis, double& speed, int32_t& up) {
        if (!(speedSum > 0.0)) return false;
        speed = std::fabs(rates.flow[axis]);
        if (axis > 0 && !(speed > 0.0)) return false;
        up = upstreamDirection(axis, flow_[axis]);
        return up <= neighbourCount_;
    };
    const auto flowIn = [&](int32_t up, double speed) {
        if (match[up] >= 0)
            addInflow(matched(up), own, buffer, index, speed, false, nullptr);
    };
    double flowOut = 0.0;
    const auto flowOutAlong = [&](double speed) {
        if (mono != nullptr) {
            for (size_t r = 0; r < sizes.size(); ++r) {
                const double moved = kFlow * sizes[r] * speed;
                if (moved >= ONE_INDIVIDUAL) {
                    flowOut += moved;
                    leave(r, moved);
                }
            }
        } else {
            const double moved = kFlow * size * speed;
            if (moved >= ONE_INDIVIDUAL) flowOut += moved;
        }
    };

    // 3. Diffusion: out towards every direction (the edge is a sink), in from
    // the matched populations of the existing neighbours.
    double diffusionOut = 0.0;
    const double du = rates.diffusion;
    const auto diffusionOutOf = [&]() {
        const double nc = static_cast<double>(neighbourCount_);
        if (mono != nullptr) {
            for (size_t r = 0; r < sizes.size(); ++r) {
                if (!(sizes[r] * kFlow * du >= ONE_INDIVIDUAL)) continue;
                const double moved = nc * du * sizes[r] * kFlow;
                diffusionOut += moved;
                leave(r, moved);
            }
        } else if (size * kFlow * du >= ONE_INDIVIDUAL) {
            diffusionOut = nc * du * size * kFlow;
        }
    };
    const auto diffusionIn = [&]() {
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (match[d] >= 0)
                addInflow(matched(d), own, buffer, index, du, true, nullptr);
    };

    // Moves recorded in the order made: per axis the inflow, then the
    // outflow; then diffusion out and in.
    double speed = 0.0;
    int32_t up = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (flowAxis(axis, speed, up)) {
            flowIn(up, speed);
            flowOutAlong(speed);
        }
    if (du > 0.0) {
        diffusionOutOf();
        diffusionIn();
    }

    // 4. Chemotaxis; 5. the leaving individuals take their share of u's
    // stores along.
    leaveWithStores(around, match, site, buffer, index, own, size, flowOut + diffusionOut, rates);
}

double PopulationTransport::leaveWithStores(const SiteNeighbourhood& around, const Match& match,
                                            const Environment& site, CellBuffer& buffer, size_t index, size_t own,
                                            double size, double movedOut, const Rates& rates) const {
    double chemotaxisOut = 0.0;
    if (rates.motility > 0.0) {
        const PolymorphPopulation& population = site.registry().at(index);
        if (population.genome().genesCount(GENE_CH) == 2)
            chemotaxisOut =
                chemotaxis_.move(around, match, genotypes_, site, buffer, index, population, rates.motility);
    }
    // The buffer's lists read afresh: chemotaxis may have added to them.
    const double total = movedOut + chemotaxisOut;
    if (size >= ONE_INDIVIDUAL) {
        std::vector<double>& ns = buffer.nsStores()[index];
        std::vector<double>& ss = buffer.ssStores()[index];
        const std::span<const double> nsShare = genotypes_.nsShare(own);
        const std::span<const double> ssShare = genotypes_.ssShare(own);
        for (size_t e = 0; e < ns.size() && e < nsShare.size(); ++e) ns[e] -= nsShare[e] * total;
        for (size_t e = 0; e < ss.size() && e < ssShare.size(); ++e) ss[e] -= ssShare[e] * total;
    }
    return total;
}

void PopulationTransport::transportSpectra(const SiteNeighbourhood& around, const Match& match, const Environment& site,
                                           SpectraBuffer& buffer, size_t index, const Rates& rates) const {
    if (index >= buffer.populationCount()) return;
    const size_t own = genotypes_.entryOf(around.site, index);
    if (own == LatticeGenotypes::NONE) return;  // not taken: nothing to move
    const LatticeGenotypes::Population& u = genotypes_.population(own);
    const double size = u.size;
    const double kFlow = u.kFlow;

    // The stores the arrivals add to: held here (nonspecific, then specific)
    // while the arrivals add to them when there are few, else read through
    // plain pointers (nothing an arrival writes moves them).
    std::vector<double>& nsStore = buffer.nsStores()[index];
    std::vector<double>& ssStore = buffer.ssStores()[index];
    double* const ns = nsStore.data();
    double* const ss = ssStore.data();
    const size_t nsCount = nsStore.size();
    const size_t ssCount = ssStore.size();
    std::array<double, HELD_STORES> held;
    const bool holding = nsCount + ssCount <= HELD_STORES;
    if (holding) {
        std::copy_n(ns, nsCount, held.begin());
        std::copy_n(ss, ssCount, held.begin() + static_cast<std::ptrdiff_t>(nsCount));
    }
    // The individuals of the population matched in direction d that arrive
    // at `rate` (flow: K_FLOW * size * rate; diffusion: size * rate *
    // K_FLOW), recorded as an arrival naming its source, with their share of
    // the source's stores.
    const auto arrive = [&](int32_t d, double rate, bool diffusion) __attribute__((always_inline)) {
        const size_t from = genotypes_.firstEntry(around.sites[d]) + static_cast<size_t>(match[d]);
        const LatticeGenotypes::Population& q = genotypes_.population(from);
        const double amount = diffusion ? q.size * rate * q.kFlow : q.kFlow * q.size * rate;
        if (!(amount >= ONE_INDIVIDUAL)) return;
        buffer.addIncoming(index, around.sites[d], match[d], amount, false);
        if (!(q.size >= ONE_INDIVIDUAL)) return;
        const double* share = genotypes_.nsShare(from).data();  // the specific ones follow
        if (holding && q.nsCount == nsCount && q.ssCount == ssCount) {
            for (size_t e = 0; e < nsCount + ssCount; ++e) held[e] += share[e] * amount;
            return;
        }
        const size_t nsShared = std::min<size_t>(nsCount, q.nsCount);
        const size_t ssShared = std::min<size_t>(ssCount, q.ssCount);
        double* const nsTo = holding ? held.data() : ns;
        double* const ssTo = holding ? held.data() + nsCount : ss;
        for (size_t e = 0; e < nsShared; ++e) nsTo[e] += share[e] * amount;
        for (size_t e = 0; e < ssShared; ++e) ssTo[e] += share[q.nsCount + e] * amount;
    };

    // Flow along each axis (an axis outside the lattice's dimension moves no
    // individuals): the inflow from upstream, then the outflow.
    const double speedSum = std::fabs(rates.flow[0]) + std::fabs(rates.flow[1]) + std::fabs(rates.flow[2]);
    double flowOut = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(speedSum > 0.0)) break;
        const double speed = std::fabs(rates.flow[axis]);
        if (axis > 0 && !(speed > 0.0)) continue;
        const int32_t up = upstreamDirection(axis, flow_[axis]);
        if (up > neighbourCount_) continue;
        if (match[up] >= 0) arrive(up, speed, false);
        const double moved = kFlow * size * speed;
        if (moved >= ONE_INDIVIDUAL) flowOut += moved;
    }
    // Diffusion: out towards every direction (the edge is a sink), in from
    // the matched populations of the existing neighbours.
    double diffusionOut = 0.0;
    const double du = rates.diffusion;
    if (du > 0.0) {
        if (size * kFlow * du >= ONE_INDIVIDUAL) diffusionOut = static_cast<double>(neighbourCount_) * du * size * kFlow;
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (match[d] >= 0) arrive(d, du, true);
    }

    if (holding) {
        std::copy_n(held.begin(), nsCount, ns);
        std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(nsCount), ssCount, ss);
    }

    // Chemotaxis, and the stores that leave.
    const double total = leaveWithStores(around, match, site, buffer, index, own, size, flowOut + diffusionOut, rates);
    buffer.setOutflow(index, total);
}
