#include "world/TransportStep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <cstring>
#include <limits>
#include <span>

#include "base/PhaseTimes.h"
#include "base/Settings.h"
#include "base/Threads.h"
#include "output/History3D.h"
#include "output/SpectraBuffer.h"
#include "population/PolymorphPopulation.h"
#include "run/Processor3D.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"

namespace {
// No move, inflow or outflow of less than one individual is ever made.
constexpr double ONE_INDIVIDUAL = 1.0;
// Score of a neighbour that does not exist.
constexpr double NO_SITE_SCORE = std::numeric_limits<double>::lowest();

// Direction code of the upstream neighbour on an axis (0 x, 1 y, 2 z): the
// neighbour at -1 for a flow component >= 0, at +1 for a negative one.
int32_t upstreamDirection(int axis, float component) { return 2 * axis + (component >= 0.0f ? 1 : 2); }

// Adds the stores that `amount` individuals carry (source stores / size of the
// source population, per individual) to the target store entries.
void addStoreShare(std::vector<double>& target, const std::vector<double>& source, double size, double amount) {
    const size_t count = std::min(target.size(), source.size());
    for (size_t e = 0; e < count; ++e) target[e] += source[e] / size * amount;
}

// Position of the genotype with the alleles of `record` in a genotype list,
// -1 when there is none. Lists of populations of one type mostly share their
// order, so the position `hint` is tried first.
int32_t positionOf(const std::vector<Genotype>& list, const Genotype& record, size_t hint) {
    if (hint < list.size() && list[hint].sameAlleles(record)) return static_cast<int32_t>(hint);
    for (size_t r = 0; r < list.size(); ++r)
        if (list[r].sameAlleles(record)) return static_cast<int32_t>(r);
    return -1;
}

// Price of moving for the chemotaxis allele pair (a0, a1), as a share of the
// energy store capacity: x / (x + 1) with x = a1 to the power a0, single
// precision. A pair whose store filling does not exceed it cannot move.
float movingCost(float a0, float a1) {
    const float x = std::pow(a1, a0);
    return x / (x + 1.0f);
}
}  // namespace

TransportStep::TransportStep() = default;
TransportStep::~TransportStep() = default;

double TransportStep::stabilitySum(const std::array<float, 3>& flow, int32_t neighbourCount, double diffusionRate) {
    // Every flow component moves its share out of a site, whatever its sign:
    // the absolute values are summed (a positive flow keeps its bytes).
    return static_cast<double>(std::fabs(flow[0])) + static_cast<double>(std::fabs(flow[1])) +
           static_cast<double>(std::fabs(flow[2])) + neighbourCount * diffusionRate;
}

double TransportStep::stabilityScale(const std::array<float, 3>& flow, int32_t neighbourCount, double diffusionRate) {
    const double s = stabilitySum(flow, neighbourCount, diffusionRate);
    return s > 1.0 ? 1.0 / s : 1.0;
}

void TransportStep::reportModel() {
    std::cerr << "Oops! Settings::POP_MODEL_TYPE == " << Settings::POP_MODEL_TYPE << std::endl;
}

void TransportStep::transportPass(Processor3D& processor) {
    if (processor.lattice == nullptr) return;
    transport(*processor.lattice, processor.flow, processor.diffusionRate, processor.nsInflow, processor.generation);
}

void TransportStep::applyPass(Processor3D& processor) {
    if (processor.lattice == nullptr) return;
    apply(*processor.lattice, processor.activeBox, processor.history.get());
}

// ---------------------------------------------------------------------------
// Transport pass

void TransportStep::transport(Lattice3D& lattice, const std::array<float, 3>& flow, double diffusionRate,
                              const std::vector<float>& nsInflow, int32_t generation) {
    model_ = Settings::POP_MODEL_TYPE;
    if (model_ != 1 && model_ != 2) {
        reportModel();
        return;
    }
    neighbourCount_ = lattice.neighbourCount();
    flow_ = flow;
    diffusionRate_ = diffusionRate;
    nsInflow_ = &nsInflow;

    // 1. Stability: the substrates move with the flows and D scaled by 1/s.
    stability_ = stabilitySum(flow, neighbourCount_, diffusionRate);
    const double scale = stability_ > 1.0 ? 1.0 / stability_ : 1.0;
    for (int axis = 0; axis < 3; ++axis)
        substrateFlow_[axis] = static_cast<float>(static_cast<double>(flow[axis]) * scale);
    substrateDiffusion_ = static_cast<float>(diffusionRate * scale);

    // 2. Waves, nonspecific ones first.
    lattice.advanceWaves(generation);

    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (spare_.size() != siteCount) spare_.resize(siteCount);

    // 3. First pass: holds, buffers, store copies, patterns.
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) prepareSite(lattice, i, j, k, generation);

    // 4. Neighbour matching, site by site in lattice order: it may add empty
    // populations to neighbours, so it runs before any site moves anything
    // and keeps the order those additions happen in. A site's transport only
    // covers the populations it held when its turn came.
    chemotaxisActive_ = false;
    if (matches_.size() != siteCount) matches_.resize(siteCount);
    SiteWork& first = work(0);
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) matchSite(first, lattice, i, j, k);

    if (model_ == 1) numberGenotypeLists(lattice);

    // 5. Second pass: substrates, then every population of the site. Each
    // site writes only its own buffer, except chemotaxis, which adds arrivals
    // to the neighbours' buffers: with chemotaxis the sites go one by one in
    // lattice order so that the arrivals keep their order.
    const int64_t nx = static_cast<int64_t>(lattice.nx());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    const int threads = chemotaxisActive_ ? 1 : Threads::count();
    work(threads - 1);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t ii = 0; ii < nx; ++ii) {
        const auto i = static_cast<uint64_t>(ii);
        SiteWork& w = work(Threads::current());
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t k = 0; k < nz; ++k) {
                Environment* site = lattice.site(i, j, k);
                CellBuffer* buffer = lattice.buffer(i, j, k);
                if (site == nullptr || buffer == nullptr) continue;
                w.fillNeighbours(lattice, i, j, k);
                transportSite(w, matches_[lattice.indexOf(i, j, k)], *site, *buffer);
            }
    }
    // The lattice is left at the last site, as a visit in lattice order leaves it.
    if (lattice.nx() > 0 && lattice.ny() > 0 && lattice.nz() > 0)
        lattice.setCurrentPosition(lattice.nx() - 1, lattice.ny() - 1, lattice.nz() - 1);
    nsInflow_ = nullptr;
}

TransportStep::SiteWork& TransportStep::work(int thread) {
    const auto slot = static_cast<size_t>(thread);
    if (work_.size() <= slot) {
        // Grown only outside the parallel loops (the loop asks for the last
        // thread's entry before it starts).
        work_.resize(slot + 1);
    }
    return work_[slot];
}

void TransportStep::SiteWork::fillNeighbours(const Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) {
    site = lattice.indexOf(i, j, k);
    // Flat indices of the neighbours by direction code (the lattice is laid
    // out (i * ny + j) * nz + k).
    const std::array<size_t, 3> steps{static_cast<size_t>(lattice.ny() * lattice.nz()),
                                      static_cast<size_t>(lattice.nz()), size_t{1}};
    for (int32_t d = 1; d <= 6; ++d) {
        neighbours[d] = lattice.neighbourOf(i, j, k, d);
        neighbourBuffers[d] = neighbours[d] != nullptr ? lattice.neighbourBufferOf(i, j, k, d) : nullptr;
        neighbourSites[d] = 0;
        if (neighbours[d] == nullptr) continue;
        const size_t step = steps[static_cast<size_t>((d - 1) / 2)];
        neighbourSites[d] = d % 2 == 1 ? site - step : site + step;
    }
}

namespace {
// A hash of a genotype list: the allele values' bits in order with the list
// lengths. Equal lists mostly hash alike (a value 0 and -0 do not); lists that
// hash alike are compared before they count as equal.
uint64_t listHash(const std::vector<Genotype>& list) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(list.size());
    for (const Genotype& genotype : list)
        for (const std::vector<float>& values : genotype.values) {
            mix(values.size());
            for (float value : values) {
                uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                mix(bits);
            }
        }
    return h;
}

bool sameList(const std::vector<Genotype>& a, const std::vector<Genotype>& b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r)
        if (!a[r].sameAlleles(b[r])) return false;
    return true;
}
}  // namespace

void TransportStep::numberGenotypeLists(Lattice3D& lattice) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (listNumbers_.size() != siteCount) listNumbers_.resize(siteCount);
    listKinds_.clear();
    kindsByHash_.clear();
    for (size_t s = 0; s < siteCount; ++s) listNumbers_[s].clear();
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) {
                const Environment* site = lattice.site(i, j, k);
                if (site == nullptr) continue;
                std::vector<int32_t>& numbers = listNumbers_[lattice.indexOf(i, j, k)];
                const PopulationRegistry& registry = site->registry();
                for (size_t p = 0; p < registry.size(); ++p) {
                    const std::vector<Genotype>& list = registry.at(p).genotypes();
                    // The kinds of one hash are chained from the newest.
                    const auto first = kindsByHash_.try_emplace(listHash(list), -1).first;
                    int32_t number = -1;
                    for (int32_t n = first->second; n >= 0 && number < 0; n = listKinds_[static_cast<size_t>(n)].next)
                        if (sameList(*listKinds_[static_cast<size_t>(n)].list, list)) number = n;
                    if (number < 0) {
                        number = static_cast<int32_t>(listKinds_.size());
                        listKinds_.push_back({&list, first->second});
                        first->second = number;
                    }
                    numbers.push_back(number);
                }
            }
}

bool TransportStep::sameGenotypeList(const SiteWork& w, size_t index, int32_t direction) const {
    if (model_ != 1 || w.match[direction] < 0) return false;
    const std::vector<int32_t>& here = listNumbers_[w.site];
    const std::vector<int32_t>& there = listNumbers_[w.neighbourSites[direction]];
    const auto q = static_cast<size_t>(w.match[direction]);
    return index < here.size() && q < there.size() && here[index] == there[q];
}

void TransportStep::matchSite(SiteWork& w, Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) {
    SiteMatches& matches = matches_[lattice.indexOf(i, j, k)];
    matches.clear();
    Environment* site = lattice.site(i, j, k);
    CellBuffer* buffer = lattice.buffer(i, j, k);
    if (site == nullptr || buffer == nullptr) return;
    w.fillNeighbours(lattice, i, j, k);
    PopulationRegistry& registry = site->registry();
    for (size_t index = 0; index < registry.size(); ++index) {
        std::array<int32_t, 7>& match = matches.emplace_back();
        match.fill(-1);
        if (index >= buffer->populationCount()) continue;
        // Only along the axes of the dimension.
        match[0] = static_cast<int32_t>(index);
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (w.neighbours[d] != nullptr) match[d] = matchNeighbour(w, d, registry.at(index), index);
        if (registry.at(index).motility() > 0.0) chemotaxisActive_ = true;
    }
}

void TransportStep::prepareSite(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k, int32_t generation) {
    Environment* site = lattice.site(i, j, k);
    if (site == nullptr) return;
    site->applyHolds();
    PopulationRegistry& registry = site->registry();
    auto buffer = takeBuffer(lattice, i, j, k, site->substrates().nsCount(), site->substrates().ssCount(),
                             registry.size());
    for (size_t p = 0; p < registry.size(); ++p) {
        const PolymorphPopulation& population = registry.at(p);
        buffer->nsStores()[p] = population.nsStore();
        buffer->ssStores()[p] = population.ssStore();
    }
    lattice.setBuffer(i, j, k, std::move(buffer));
    lattice.applyPatterns(i, j, k, generation);
}

std::unique_ptr<CellBuffer> TransportStep::takeBuffer(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k,
                                                      uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    // A buffer left in the lattice (a site outside the active box) or handed
    // back by the last apply pass is refilled; anything else is replaced.
    std::unique_ptr<CellBuffer> kept = lattice.releaseBuffer(i, j, k);
    std::unique_ptr<CellBuffer>& spare = spare_[lattice.indexOf(i, j, k)];
    if (kept == nullptr) kept = std::move(spare);
    spare.reset();
    if (model_ == 1) {
        if (auto* mono = dynamic_cast<MonoPopBuffer*>(kept.get())) {
            mono->reset(nsCount, ssCount, populationCount);
            return kept;
        }
        return std::make_unique<MonoPopBuffer>(nsCount, ssCount, populationCount);
    }
    if (auto* spectra = dynamic_cast<SpectraBuffer*>(kept.get())) {
        spectra->reset(nsCount, ssCount, populationCount);
        return kept;
    }
    return std::make_unique<SpectraBuffer>(nsCount, ssCount, populationCount);
}

void TransportStep::transportSite(SiteWork& w, const SiteMatches& matches, Environment& site, CellBuffer& buffer) {
    transportSubstrates(w, site, buffer);

    PopulationRegistry& registry = site.registry();
    for (size_t u = 0; u < matches.size() && u < registry.size(); ++u) {
        w.match = matches[u];
        const double motility = registry.at(u).motility();
        const double su = motility + stability_;
        const double scaleU = su > 1.0 ? 1.0 / su : 1.0;
        Rates rates;
        for (int axis = 0; axis < 3; ++axis) rates.flow[axis] = static_cast<double>(flow_[axis]) * scaleU;
        rates.diffusion = diffusionRate_ * scaleU;
        rates.motility = motility * scaleU;
        transportPopulation(w, site, buffer, u, rates);
    }
}

void TransportStep::transportSubstrates(const SiteWork& w, Environment& site, CellBuffer& buffer) {
    const float volume = site.volume();
    const float nc = static_cast<float>(neighbourCount_);
    const float diffusion = substrateDiffusion_;
    const bool flowing =
        std::fabs(substrateFlow_[0]) + std::fabs(substrateFlow_[1]) + std::fabs(substrateFlow_[2]) > 0.0f;

    // Upstream site per axis (null at the lattice edge); y and z only take
    // part when their component is nonzero, whatever the dimension.
    std::array<const Environment*, 3> upstream{};
    std::array<bool, 3> axisOn{};
    for (int axis = 0; axis < 3; ++axis) {
        axisOn[axis] = flowing && (axis == 0 || std::fabs(substrateFlow_[axis]) > 0.0f);
        if (axisOn[axis]) upstream[axis] = w.neighbours[upstreamDirection(axis, substrateFlow_[axis])];
    }

    // One substrate class: the site's concentrations, its deltas, whether the
    // class is nonspecific (edge inflow) and how to read a neighbour's values.
    const auto transportClass = [&](const std::vector<float>& here, std::vector<float>& delta, bool nonspecific,
                                    const std::vector<float>& (*concentrationsOf)(const Environment&)) {
        const size_t count = std::min(here.size(), delta.size());
        for (size_t s = 0; s < count; ++s) {
            const float c = here[s];
            float flowTerm = 0.0f;
            for (int axis = 0; axis < 3; ++axis) {
                if (!axisOn[axis]) continue;
                const float speed = std::fabs(substrateFlow_[axis]);
                if (const Environment* up = upstream[axis]) {
                    const std::vector<float>& there = concentrationsOf(*up);
                    const float cu = s < there.size() ? there[s] : 0.0f;
                    flowTerm += (cu * up->volume() - volume * c) * speed / volume;
                } else if (nonspecific) {
                    const float inflow = s < nsInflow_->size() ? (*nsInflow_)[s] : 0.0f;
                    flowTerm += (inflow - c) * speed;
                } else {
                    flowTerm -= speed * c;
                }
            }
            float diffusionTerm = 0.0f;
            if (diffusion > 0.0f) {
                diffusionTerm = -nc * diffusion * c;
                for (int32_t d = 1; d <= neighbourCount_; ++d) {
                    const Environment* n = w.neighbours[d];
                    if (n == nullptr) continue;
                    const std::vector<float>& there = concentrationsOf(*n);
                    const float cn = s < there.size() ? there[s] : 0.0f;
                    diffusionTerm += cn * diffusion * n->volume() / volume;
                }
            }
            delta[s] = flowTerm + diffusionTerm;
        }
    };
    transportClass(site.nsConcentrations(), buffer.nsDelta(), true,
                   [](const Environment& e) -> const std::vector<float>& { return e.nsConcentrations(); });
    transportClass(site.ssConcentrations(), buffer.ssDelta(), false,
                   [](const Environment& e) -> const std::vector<float>& { return e.ssConcentrations(); });
}

int32_t TransportStep::matchNeighbour(const SiteWork& w, int32_t direction, const PolymorphPopulation& u, size_t index) {
    if (direction < 1 || direction > 6) {
        std::cerr << "Wrong direction code!" << std::endl;
        return -1;
    }
    Environment* neighbour = w.neighbours[direction];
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
    if (CellBuffer* buffer = w.neighbourBuffers[direction]) {
        buffer->appendStores(made->nsStore(), made->ssStore());
        if (auto* mono = dynamic_cast<MonoPopBuffer*>(buffer)) {
            mono->addSlot(made->genotypes());
        } else if (auto* spectra = dynamic_cast<SpectraBuffer*>(buffer)) {
            spectra->addSlot(made->genome());
        }
    }
    return made->registryIndex();
}

void TransportStep::addInflow(CellBuffer& buffer, size_t index, const PolymorphPopulation& receiver,
                              const PolymorphPopulation& q, double rate, bool diffusion, bool aligned) {
    const double kFlow = static_cast<double>(q.kFlow());
    const double size = q.size();
    const double amount = diffusion ? size * rate * kFlow : kFlow * size * rate;
    if (!(amount >= ONE_INDIVIDUAL)) return;
    if (model_ == 2) {
        static_cast<SpectraBuffer&>(buffer).addIncoming(index, q.genome(), amount, false);
    } else {
        auto& mono = static_cast<MonoPopBuffer&>(buffer);
        const std::vector<Genotype>& records = q.genotypes();
        for (size_t r = 0; r < records.size(); ++r) {
            const Genotype& record = records[r];
            const double moved = diffusion ? record.size * rate * kFlow : kFlow * record.size * rate;
            if (moved >= ONE_INDIVIDUAL)
                mono.addIncoming(index, record, moved,
                                 aligned ? static_cast<int32_t>(r) : positionOf(receiver.genotypes(), record, r));
        }
    }
    if (size >= ONE_INDIVIDUAL) {
        addStoreShare(buffer.nsStores()[index], q.nsStore(), size, amount);
        addStoreShare(buffer.ssStores()[index], q.ssStore(), size, amount);
    }
}

void TransportStep::transportPopulation(SiteWork& w, Environment& site, CellBuffer& buffer, size_t index,
                                        const Rates& rates) {
    PopulationRegistry& registry = site.registry();
    if (index >= buffer.populationCount()) return;

    // 1. Neighbour matching was done before the pass (w.match).
    const PolymorphPopulation& u = registry.at(index);
    const double size = u.size();
    const double kFlow = static_cast<double>(u.kFlow());
    auto* mono = model_ == 1 ? static_cast<MonoPopBuffer*>(&buffer) : nullptr;

    // 2. Flow. An axis outside the lattice's dimension has no matched
    // neighbours and moves no individuals (substrates still flow along it).
    double flowOut = 0.0;
    const double speedSum = std::fabs(rates.flow[0]) + std::fabs(rates.flow[1]) + std::fabs(rates.flow[2]);
    if (speedSum > 0.0) {
        for (int axis = 0; axis < 3; ++axis) {
            const double speed = std::fabs(rates.flow[axis]);
            if (axis > 0 && !(speed > 0.0)) continue;
            const int32_t up = upstreamDirection(axis, flow_[axis]);
            if (up > neighbourCount_) continue;
            if (w.match[up] >= 0)
                addInflow(buffer, index, u, w.neighbours[up]->registry().at(static_cast<size_t>(w.match[up])), speed,
                          false, sameGenotypeList(w, index, up));
            if (mono != nullptr) {
                const std::vector<Genotype>& records = u.genotypes();
                for (size_t r = 0; r < records.size(); ++r) {
                    const double moved = kFlow * records[r].size * speed;
                    if (moved >= ONE_INDIVIDUAL) {
                        flowOut += moved;
                        mono->addOutgoing(index, static_cast<int32_t>(r), moved);
                    }
                }
            } else {
                const double moved = kFlow * size * speed;
                if (moved >= ONE_INDIVIDUAL) flowOut += moved;
            }
        }
    }

    // 3. Diffusion: out towards every direction (the edge is a sink), in from
    // the matched populations of the existing neighbours.
    double diffusionOut = 0.0;
    const double du = rates.diffusion;
    if (du > 0.0) {
        const double nc = static_cast<double>(neighbourCount_);
        if (mono != nullptr) {
            const std::vector<Genotype>& records = u.genotypes();
            for (size_t r = 0; r < records.size(); ++r) {
                if (!(records[r].size * kFlow * du >= ONE_INDIVIDUAL)) continue;
                const double moved = nc * du * records[r].size * kFlow;
                diffusionOut += moved;
                mono->addOutgoing(index, static_cast<int32_t>(r), moved);
            }
        } else if (size * kFlow * du >= ONE_INDIVIDUAL) {
            diffusionOut = nc * du * size * kFlow;
        }
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (w.match[d] >= 0)
                addInflow(buffer, index, u, w.neighbours[d]->registry().at(static_cast<size_t>(w.match[d])), du, true,
                          sameGenotypeList(w, index, d));
    }

    // 4. Chemotaxis.
    double chemotaxisOut = 0.0;
    if (rates.motility > 0.0 && u.genome().genesCount(GENE_CH) == 2)
        chemotaxisOut = chemotaxis(w, site, buffer, index, u, rates.motility);

    // 5. The leaving individuals take their share of u's stores along.
    const double total = flowOut + diffusionOut + chemotaxisOut;
    if (size >= ONE_INDIVIDUAL) {
        std::vector<double>& ns = buffer.nsStores()[index];
        std::vector<double>& ss = buffer.ssStores()[index];
        for (size_t e = 0; e < ns.size() && e < u.nsStore().size(); ++e) ns[e] -= u.nsStore()[e] / size * total;
        for (size_t e = 0; e < ss.size() && e < u.ssStore().size(); ++e) ss[e] -= u.ssStore()[e] / size * total;
    }
    if (model_ == 2) static_cast<SpectraBuffer&>(buffer).setOutflow(index, total);
}

double TransportStep::siteScore(const Environment& site, const PolymorphPopulation& u, ScoreRule rule) const {
    double score = 0.0;
    const std::vector<float>& ns = site.nsConcentrations();
    for (int32_t s : u.usedNsSubstrates())
        if (s >= 0 && static_cast<size_t>(s) < ns.size()) score += ns[static_cast<size_t>(s)];
    const std::vector<float>& ss = site.ssConcentrations();
    const std::vector<int32_t>& used = u.usedSsSubstrates();
    for (size_t position = 0; position < used.size(); ++position) {
        const int32_t s = used[position];
        if (s < 0 || static_cast<size_t>(s) >= ss.size()) continue;
        const double c = ss[static_cast<size_t>(s)];
        switch (rule) {
        case ScoreRule::Add:
            score += c;
            break;
        case ScoreRule::Subtract:
            score -= c;
            break;
        case ScoreRule::Split: {
            const auto p = static_cast<int64_t>(position);
            if (p < Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM)
                score += c;
            else if (p < Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM)
                score -= c;
            break;
        }
        }
    }
    return score;
}

void TransportStep::payCost(std::vector<double>& nsStore, double cost) {
    if (nsStore.empty()) return;
    if (nsStore[0] - cost >= 0.0) {
        nsStore[0] -= cost;
    } else {
        std::cerr << "Somehow chemotaxis penalty for moving cell is greater than its energy budget! The budget is set "
                     "to zero\n";
        nsStore[0] = 0.0;
    }
}

void TransportStep::carryStores(const SiteWork& w, int32_t direction, int32_t q, const PolymorphPopulation& u, double moved,
                                double cost) {
    CellBuffer* target = w.neighbourBuffers[direction];
    if (target == nullptr || q < 0 || static_cast<size_t>(q) >= target->populationCount()) return;
    const auto slot = static_cast<size_t>(q);
    addStoreShare(target->nsStores()[slot], u.nsStore(), u.size(), moved);
    addStoreShare(target->ssStores()[slot], u.ssStore(), u.size(), moved);
    payCost(target->nsStores()[slot], cost);
}

double TransportStep::chemotaxis(SiteWork& w, Environment& site, CellBuffer& buffer, size_t index, const PolymorphPopulation& u,
                                 double motility) {
    const double size = u.size();
    const double kFlow = static_cast<double>(u.kFlow());
    if (!(size * kFlow >= ONE_INDIVIDUAL)) return 0.0;

    // Filling of the energy store (nonspecific substrate 0); a world without
    // nonspecific substrates has none, and nobody can afford to move.
    const double capacity = u.cconsNsp();
    const double filling = u.nsStore().empty() ? 0.0 : u.nsStore()[0] / (size * capacity);

    const std::string& name = u.trophicName();
    ScoreRule rule = ScoreRule::Add;
    if (name == "INHIBITORY" || name == "INH")
        rule = ScoreRule::Subtract;
    else if (name == "SEMI_INHIBITORY" || name == "SEMI_INH")
        rule = ScoreRule::Split;
    w.scores[0] = siteScore(site, u, rule);
    for (int32_t d = 1; d <= neighbourCount_; ++d)
        w.scores[d] = w.neighbours[d] != nullptr ? siteScore(*w.neighbours[d], u, rule) : NO_SITE_SCORE;

    // Candidate weights for sensitivity a0: this site with (a0 + 1) * score,
    // every neighbour that scores better than that with its score.
    const auto totalWeight = [this, &w](double w0) {
        double total = w0;
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (w.scores[d] > w0) total += w.scores[d];
        return total;
    };

    const GeneticSpectrumVector& sensitivity = u.genome().geneAt(GENE_CH, 0);
    const GeneticSpectrumVector& costBase = u.genome().geneAt(GENE_CH, 1);
    double out = 0.0;

    if (model_ == 1) {
        auto& mono = static_cast<MonoPopBuffer&>(buffer);
        const std::vector<Genotype>& records = u.genotypes();
        for (size_t r = 0; r < records.size(); ++r) {
            const Genotype& record = records[r];
            const std::vector<float>& pair = record.values[4];
            if (pair.size() < 2) continue;
            const float a0 = pair[0];
            const float p = movingCost(a0, pair[1]);
            if (filling <= p) continue;
            const double w0 = (static_cast<double>(a0) + 1.0) * w.scores[0];
            const double total = totalWeight(w0);
            if (total == 0.0) continue;  // no site scores anything: nobody moves
            // This site first, then the better neighbours in direction order.
            for (int32_t d = 0; d <= neighbourCount_; ++d) {
                const double weight = d == 0 ? w0 : w.scores[d];
                if (d > 0 && !(w.scores[d] > w0)) continue;
                const double moved = kFlow * (weight / total) * motility * record.size;
                const double cost = moved * static_cast<double>(p) * capacity;
                if (!(moved >= ONE_INDIVIDUAL)) continue;
                if (d == 0) {
                    payCost(buffer.nsStores()[index], cost);
                    continue;
                }
                const int32_t q = w.match[d];
                auto* target = static_cast<MonoPopBuffer*>(w.neighbourBuffers[d]);
                if (q < 0 || target == nullptr) continue;
                const PolymorphPopulation& receiver = w.neighbours[d]->registry().at(static_cast<size_t>(q));
                mono.addOutgoing(index, static_cast<int32_t>(r), moved);
                const int32_t position =
                    sameGenotypeList(w, index, d) ? static_cast<int32_t>(r) : positionOf(receiver.genotypes(), record, r);
                target->addIncoming(static_cast<size_t>(q), record, moved, position);
                out += moved;
                carryStores(w, d, q, u, moved, cost);
            }
        }
        return out;
    }

    // Model 2: every sensitivity allele a0 with its concentration c1(a0); the
    // pairs (a0, y) that cannot afford to move are deducted through
    // D = c1(a0) * (sum of c2(y) over those pairs), so D never exceeds c1(a0).
    const std::vector<float>& values1 = sensitivity.values();
    const std::vector<float>& shares1 = sensitivity.concentrations();
    const std::vector<float>& values2 = costBase.values();
    const std::vector<float>& shares2 = costBase.concentrations();

    for (size_t x = 0; x < values1.size() && x < shares1.size(); ++x) {
        const float a0 = values1[x];
        const double c1 = shares1[x];
        double unaffordable = 0.0;
        for (size_t y = 0; y < values2.size() && y < shares2.size(); ++y)
            if (filling <= movingCost(a0, values2[y])) unaffordable += shares2[y];
        const double deduction = c1 * unaffordable;
        const double w0 = (static_cast<double>(a0) + 1.0) * w.scores[0];
        const double total = totalWeight(w0);
        if (total == 0.0) continue;  // no site scores anything: nobody moves
        // Individuals that stay pay nothing: only the neighbours count.
        for (int32_t d = 1; d <= neighbourCount_; ++d) {
            if (!(w.scores[d] > w0)) continue;
            const double m = (w.scores[d] / total) * motility * size * kFlow;
            const double moved = (c1 - deduction) * m;
            double costSum = 0.0;
            for (size_t y = 0; y < values2.size() && y < shares2.size(); ++y)
                costSum += static_cast<double>(movingCost(a0, values2[y])) * c1 * shares2[y] * m;
            const double cost = capacity * costSum;
            if (!(moved >= ONE_INDIVIDUAL)) continue;
            const int32_t q = w.match[d];
            auto* target = static_cast<SpectraBuffer*>(w.neighbourBuffers[d]);
            if (q < 0 || target == nullptr) continue;
            target->addIncoming(static_cast<size_t>(q), u.genome(), moved, true);
            target->addToSecondTable(static_cast<size_t>(q), a0, static_cast<float>(moved));
            carryStores(w, d, q, u, moved, cost);
            out += moved;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Apply pass

void TransportStep::apply(Lattice3D& lattice, const std::array<uint64_t, 6>& activeBox, History3D* history) {
    const int32_t model = Settings::POP_MODEL_TYPE;
    if (model != 1 && model != 2) {
        reportModel();
        return;
    }
    model_ = model;
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (spare_.size() != siteCount) spare_.resize(siteCount);
    applied_.assign(siteCount, 0);
    const uint64_t x1 = std::min(activeBox[3], lattice.nx());
    const uint64_t y1 = std::min(activeBox[4], lattice.ny());
    const uint64_t z1 = std::min(activeBox[5], lattice.nz());
    const uint64_t x0 = activeBox[0];
    const uint64_t y0 = activeBox[1];
    const uint64_t z0 = activeBox[2];
    // Every site applies its own buffer, on any thread.
    const int64_t rows = x1 > x0 ? static_cast<int64_t>(x1 - x0) : 0;
    const int threads = Threads::count();
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t row = 0; row < rows; ++row) {
        const uint64_t i = x0 + static_cast<uint64_t>(row);
        for (uint64_t j = y0; j < y1; ++j)
            for (uint64_t k = z0; k < z1; ++k) {
                Environment* site = lattice.site(i, j, k);
                if (site == nullptr) continue;
                std::unique_ptr<CellBuffer> buffer = lattice.releaseBuffer(i, j, k);
                if (buffer == nullptr) continue;
                applySite(*site, *buffer);
                // The buffer is done with; keep it for the next generation.
                spare_[lattice.indexOf(i, j, k)] = std::move(buffer);
                applied_[lattice.indexOf(i, j, k)] = 1;
            }
    }
    if (history == nullptr) return;
    // Recording is reported apart from the apply pass that contains it. Each
    // site's own records are made on any thread; the whole-lattice allele
    // totals then take the sites in lattice order.
    const auto recordStart = std::chrono::steady_clock::now();
    const bool spectra = model_ == 2;
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    for (int64_t row = 0; row < rows; ++row) {
        const uint64_t i = x0 + static_cast<uint64_t>(row);
        for (uint64_t j = y0; j < y1; ++j)
            for (uint64_t k = z0; k < z1; ++k) {
                if (applied_[lattice.indexOf(i, j, k)] == 0) continue;
                const Environment& site = *lattice.site(i, j, k);
                history->recordSite(i, j, k, site);
                if (spectra)
                    history->recordSpectra(i, j, k, site.registry());
                else
                    history->recordSiteAlleles(i, j, k, site.registry());
            }
    }
    if (!spectra) {
        for (uint64_t i = x0; i < x1; ++i)
            for (uint64_t j = y0; j < y1; ++j)
                for (uint64_t k = z0; k < z1; ++k)
                    if (applied_[lattice.indexOf(i, j, k)] != 0)
                        history->addToAlleleTotals(i, j, k, lattice.site(i, j, k)->registry());
    }
    const double recordSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStart).count();
    PhaseTimes::add(PhaseTimes::Recording, recordSeconds);
    PhaseTimes::add(PhaseTimes::Apply, -recordSeconds);
}

void TransportStep::applySite(Environment& site, CellBuffer& buffer) {
    std::vector<float>& ns = site.nsConcentrations();
    std::vector<float>& ss = site.ssConcentrations();
    for (size_t s = 0; s < ns.size() && s < buffer.nsDelta().size(); ++s) ns[s] += buffer.nsDelta()[s];
    for (size_t s = 0; s < ss.size() && s < buffer.ssDelta().size(); ++s) ss[s] += buffer.ssDelta()[s];

    auto* mono = dynamic_cast<MonoPopBuffer*>(&buffer);
    auto* spectra = dynamic_cast<SpectraBuffer*>(&buffer);
    PopulationRegistry& registry = site.registry();
    const size_t count = std::min(registry.size(), buffer.populationCount());
    for (size_t p = 0; p < count; ++p) {
        PolymorphPopulation& u = registry.at(p);
        u.nsStore() = buffer.nsStores()[p];
        u.ssStore() = buffer.ssStores()[p];
        if (model_ == 2 && spectra != nullptr)
            applySpectra(u, *spectra, p);
        else if (model_ == 1 && mono != nullptr)
            applyMonomorph(u, *mono, p);
        if (u.storesReleased()) u.postSynthesisUpdate();
    }
}

void TransportStep::applySpectra(PolymorphPopulation& u, const SpectraBuffer& buffer, size_t index) {
    const std::span<const SpectraIncomingEntry> entries = buffer.incomingEntries(index);
    const double staying = u.size() - buffer.outflow(index);
    double newSize = staying;
    for (const SpectraIncomingEntry& entry : entries) newSize += entry.amount;
    if (newSize <= MIN_POP_SIZE) {
        u.setSize(0.0);
        return;
    }
    // The arrivals' spectra join u's, each weighted by its share of the
    // individuals gathered so far (an empty population takes them over).
    PopulationGenome& genome = u.genome();
    double gathered = staying;
    for (const SpectraIncomingEntry& entry : entries) {
        if (!(entry.amount > 0.0) || !(entry.genome.id() == genome.id())) continue;
        const float weight = gathered > 0.0 ? static_cast<float>(entry.amount / gathered)
                                            : std::numeric_limits<float>::infinity();
        for (uint32_t type : {GENE_N, GENE_S, GENE_P, GENE_I, GENE_CH}) {
            GeneList& own = genome.genes(type);
            const GeneList& other = entry.genome.genes(type);
            for (size_t g = 0; g < own.size() && g < other.size(); ++g) own[g].merge(other[g], weight);
        }
        gathered += entry.amount;
    }
    u.setSize(newSize);
}

void TransportStep::applyMonomorph(PolymorphPopulation& u, const MonoPopBuffer& buffer, size_t index) {
    std::vector<Genotype>& records = u.genotypes();
    double newSize = u.size();
    // Departures name the genotype they leave; the list is the one the
    // transport pass saw.
    for (const GenotypeMove& leaving : buffer.outgoing(index)) {
        if (leaving.position >= 0 && static_cast<size_t>(leaving.position) < records.size()) {
            Genotype& record = records[static_cast<size_t>(leaving.position)];
            record.size = std::max(0.0, record.size - leaving.size);
        }
        newSize -= leaving.size;
    }
    // Arrivals join the genotype with their alleles; a genotype new to u is
    // appended (and later arrivals of it join the appended record).
    for (const GenotypeMove& arriving : buffer.incoming(index)) {
        if (arriving.position >= 0 && static_cast<size_t>(arriving.position) < records.size()) {
            records[static_cast<size_t>(arriving.position)].size += arriving.size;
        } else if (const Genotype* copy = buffer.arrivingRecord(index, arriving)) {
            const int32_t found = positionOf(records, *copy, records.size());
            if (found >= 0)
                records[static_cast<size_t>(found)].size += arriving.size;
            else
                records.push_back(*copy);
        }
        newSize += arriving.size;
    }
    if (newSize <= MIN_POP_SIZE) {
        u.setSize(0.0);
        for (Genotype& record : records) record.size = 0.0;
        return;
    }
    u.setSize(newSize);
}
