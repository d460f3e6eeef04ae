#include "world/TransportStep.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <span>
#include <type_traits>

#include <omp.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "base/PhaseTimes.h"
#include "base/Settings.h"
#include "base/Threads.h"
#include "output/History3D.h"
#include "output/SpectraBuffer.h"
#include "population/PolymorphPopulation.h"
#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"
#include "world/SiteNeighbourhood.h"
#include "world/SitePrefetch.h"

namespace {
// A population's genome read where it lives, with the same view as a
// snapshot's copy: genes per list position, their values and one
// concentration per value.
class LiveGenome {
public:
    explicit LiveGenome(const PopulationGenome& genome) : genome_(genome) {}
    const GenomeId& id() const { return genome_.id(); }
    size_t geneCount(int list) const { return genome_.genes(PopulationGenome::typeOfList(list)).size(); }
    const GeneticSpectrumVector& gene(int list, size_t g) const {
        return genome_.genes(PopulationGenome::typeOfList(list))[g];
    }

private:
    const PopulationGenome& genome_;
};

// Four floats (or their bits) side by side: a spectrum's shares are updated
// four alleles at a time, each exactly as on its own.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
// Every bit but the sign: a float's magnitude.
constexpr Int4 signless = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
Float4 load4(const float* at) {
    Float4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
void store4(float* at, Float4 v) { std::memcpy(at, &v, sizeof v); }
// True when every lane of a comparison's result is set (all four held).
bool allSet(Int4 lanes) {
#if defined(__SSE__)
    return _mm_movemask_ps(std::bit_cast<__m128>(lanes)) == 0xf;
#else
    return (lanes[0] & lanes[1] & lanes[2] & lanes[3]) != 0;
#endif
}

// The weight of an arrival of `amount` individuals merged into a spectrum
// of `gathered` individuals: its share relative to them (an empty
// population takes the arrival over: infinite weight).
float weightOf(double amount, double gathered) {
    return gathered > 0.0 ? static_cast<float>(amount / gathered) : std::numeric_limits<float>::infinity();
}

// Position of the genotype with the alleles of `record` in a genotype list,
// -1 when there is none.
int32_t positionOf(const std::vector<Genotype>& list, const Genotype& record) {
    for (size_t r = 0; r < list.size(); ++r)
        if (list[r].sameAlleles(record)) return static_cast<int32_t>(r);
    return -1;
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

// ---------------------------------------------------------------------------
// Transport pass

void TransportStep::transport(Lattice3D& lattice, const std::array<float, 3>& flow, double diffusionRate,
                              const std::vector<float>& nsInflow, int32_t generation) {
    model_ = Settings::POP_MODEL_TYPE;
    if (model_ != 1 && model_ != 2) {
        reportModel();
        return;
    }
    const int32_t neighbourCount = lattice.neighbourCount();

    // 1. Stability: the substrates move with the flows and D scaled by 1/s.
    const double stability = stabilitySum(flow, neighbourCount, diffusionRate);
    const double scale = stability > 1.0 ? 1.0 / stability : 1.0;
    substrates_.configure(flow, diffusionRate, scale, neighbourCount, nsInflow);
    populations_.configure(model_, neighbourCount, flow, stability, diffusionRate);

    // 2. Waves, nonspecific ones first.
    lattice.advanceWaves(generation);

    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    if (spare_.size() != siteCount) spare_.resize(siteCount);

    // 3. First pass: holds, buffers and store copies, each site its own (on
    // any thread), done as the populations are read for the transport (the
    // holds change concentrations only, the store copies read the stores
    // alone). Then the neighbour matching, as site by site in lattice order:
    // it may add empty populations to neighbours, so it runs before any site
    // moves anything and keeps the order those additions happen in.
    populations_.prepare(lattice, Threads::count(), [this, &lattice](size_t flat) {
        const auto at = static_cast<uint64_t>(flat);
        const uint64_t nz = lattice.nz();
        prepareSite(lattice, at / (lattice.ny() * nz), at / nz % lattice.ny(), at % nz);
    });
    if (populations_.movesRecorded()) populations_.storesIntoBuffers(lattice);
    // 4. The patterns, in lattice order (concentrations only).
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j)
            for (uint64_t k = 0; k < lattice.nz(); ++k) lattice.applyPatterns(i, j, k, generation);
    substrates_.take(lattice, Threads::count());

    // 5. Second pass: substrates, then every population of the site. Each
    // site writes only its own buffer, except chemotaxis, which adds arrivals
    // to the neighbours' buffers: with chemotaxis the sites go one by one in
    // lattice order so that the arrivals keep their order.
    const int64_t nx = static_cast<int64_t>(lattice.nx());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    const int threads = populations_.chemotaxisActive() ? 1 : Threads::count();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
    for (int64_t ii = 0; ii < nx; ++ii) {
        const auto i = static_cast<uint64_t>(ii);
        SiteNeighbourhood around;
        // The buffers asked for ahead stay within the row: the other rows'
        // may change meanwhile.
        const size_t rowEnd = lattice.indexOf(i + 1, 0, 0);
        for (uint64_t j = 0; j < ny; ++j)
            for (uint64_t k = 0; k < nz; ++k) {
                SitePrefetch::buffersAhead(lattice, lattice.indexOf(i, j, k), rowEnd);
                Environment* site = lattice.site(i, j, k);
                CellBuffer* buffer = lattice.buffer(i, j, k);
                if (site == nullptr || buffer == nullptr) continue;
                around.fill(lattice, i, j, k);
                substrates_.transportSite(around, *site, *buffer);
                populations_.transportSite(around, *site, *buffer);
            }
    }
    // The lattice is left at the last site, as a visit in lattice order leaves it.
    if (lattice.nx() > 0 && lattice.ny() > 0 && lattice.nz() > 0)
        lattice.setCurrentPosition(lattice.nx() - 1, lattice.ny() - 1, lattice.nz() - 1);
}

void TransportStep::prepareSite(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) {
    Environment* site = lattice.site(i, j, k);
    if (site == nullptr) return;
    site->applyHolds();
    PopulationRegistry& registry = site->registry();
    auto buffer = takeBuffer(lattice, i, j, k, site->substrates().nsCount(), site->substrates().ssCount(),
                             registry.size());
    // Model 1 leaves the store entries empty: the population transport keeps
    // the new stores itself, or fills the entries when it records moves.
    if (model_ == 2)
        for (size_t p = 0; p < registry.size(); ++p) {
            const PolymorphPopulation& population = registry.at(p);
            buffer->nsStores()[p] = population.nsStore();
            buffer->ssStores()[p] = population.ssStore();
        }
    lattice.setBuffer(i, j, k, std::move(buffer));
}

std::unique_ptr<CellBuffer> TransportStep::takeBuffer(Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k,
                                                      uint32_t nsCount, uint32_t ssCount, size_t populationCount) {
    // A buffer left in the lattice (a site outside the active box) or handed
    // back by the last apply pass is refilled; anything else is replaced.
    std::unique_ptr<CellBuffer> kept = lattice.releaseBuffer(i, j, k);
    std::unique_ptr<CellBuffer>& spare = spare_[lattice.indexOf(i, j, k)];
    if (kept == nullptr) kept = std::move(spare);
    spare.reset();
    const int32_t keptModel = kept != nullptr ? kept->model() : 0;
    if (model_ == 1) {
        if (keptModel == 1) {
            static_cast<MonoPopBuffer*>(kept.get())->reset(nsCount, ssCount, populationCount);
            return kept;
        }
        return std::make_unique<MonoPopBuffer>(nsCount, ssCount, populationCount);
    }
    if (keptModel == 2) {
        static_cast<SpectraBuffer*>(kept.get())->reset(nsCount, ssCount, populationCount);
        return kept;
    }
    return std::make_unique<SpectraBuffer>(nsCount, ssCount, populationCount);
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
    // Every site applies its own buffer, on any thread. Arrivals of model 2
    // read their source's genome as it was before the pass.
    const int64_t rows = x1 > x0 ? static_cast<int64_t>(x1 - x0) : 0;
    const int threads = Threads::count();
    if (scratch_.size() < static_cast<size_t>(threads)) scratch_.resize(static_cast<size_t>(threads));
    if (model_ == 2) snapshot_.begin(lattice);
    // Each thread applies one stretch of rows, in lattice order. In model 2
    // the sites are copied into the snapshot a row ahead of the pass (the
    // first and last rows of every stretch before any site changes), so a
    // site's lists are still at hand when it is applied, and every arrival,
    // which comes from the site itself or a neighbour (one row away at most,
    // across the edges too), reads a copy. A source that is not copied (it
    // lies outside the box) does not change and is read where it lives.
    // The genes a copy reads lie scattered on the heap: they are asked for a
    // few sites ahead of the copy.
    const auto copyRow = [&](int64_t row, ApplyScratch& scratch) {
        const uint64_t i = x0 + static_cast<uint64_t>(row);
        scratch.row.clear();
        for (uint64_t j = y0; j < y1; ++j)
            for (uint64_t k = z0; k < z1; ++k) {
                const Environment* site = lattice.site(i, j, k);
                if (site == nullptr)
                    snapshot_.copy(lattice.indexOf(i, j, k), nullptr);
                else
                    scratch.row.emplace_back(lattice.indexOf(i, j, k), site);
            }
        const auto siteAt = [&](size_t place) -> const Environment& { return *scratch.row[place].second; };
        for (size_t place = 0; place < scratch.row.size(); ++place) {
            GenomeSnapshot::prefetchAhead(place, scratch.row.size(), siteAt);
            snapshot_.copy(scratch.row[place].first, scratch.row[place].second);
        }
    };
    // Each applied site is recorded right after its row is applied, while its
    // lists are at hand (a site's own records read that site alone); the time
    // is reported as recording, apart from the apply pass that contains it.
    const bool spectra = model_ == 2;
    const auto recordRow = [&](uint64_t i) {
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
    };
    recordSeconds_.assign(static_cast<size_t>(threads), 0.0);
#pragma omp parallel num_threads(threads) if (threads > 1)
    {
        const auto team = static_cast<int64_t>(omp_get_num_threads());
        const auto thread = static_cast<int64_t>(omp_get_thread_num());
        const int64_t first = rows * thread / team;
        const int64_t end = rows * (thread + 1) / team;
        // The sites asked for ahead stay within the thread's own rows: the
        // others' change meanwhile.
        const size_t stretchEnd = std::min(siteCount, lattice.indexOf(x0 + static_cast<uint64_t>(end), 0, 0));
        ApplyScratch& scratch = scratch_[static_cast<size_t>(thread)];
        if (model_ == 2 && first < end) {
            copyRow(first, scratch);
            copyRow(end - 1, scratch);
        }
#pragma omp barrier
        for (int64_t row = first; row < end; ++row) {
            if (model_ == 2 && row + 1 < end) copyRow(row + 1, scratch);
            const uint64_t i = x0 + static_cast<uint64_t>(row);
            for (uint64_t j = y0; j < y1; ++j)
                for (uint64_t k = z0; k < z1; ++k) {
                    SitePrefetch::ahead(lattice, lattice.indexOf(i, j, k), stretchEnd);
                    SitePrefetch::buffersAhead(lattice, lattice.indexOf(i, j, k), stretchEnd);
                    Environment* site = lattice.site(i, j, k);
                    if (site == nullptr) continue;
                    std::unique_ptr<CellBuffer> buffer = lattice.releaseBuffer(i, j, k);
                    if (buffer == nullptr) continue;
                    const size_t flat = lattice.indexOf(i, j, k);
                    applySite(lattice, *site, flat, *buffer, scratch);
                    // The buffer is done with; keep it for the next generation.
                    spare_[flat] = std::move(buffer);
                    applied_[flat] = 1;
                }
            if (history != nullptr) {
                const auto recordStart = std::chrono::steady_clock::now();
                recordRow(i);
                recordSeconds_[static_cast<size_t>(thread)] +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStart).count();
            }
        }
    }
    if (history == nullptr) return;
    // The whole-lattice allele totals take the sites in lattice order.
    const auto totalsStart = std::chrono::steady_clock::now();
    if (!spectra) {
        // The applied sites in lattice order (the list keeps its room).
        static thread_local std::vector<History3D::RecordedSite> recorded;
        recorded.clear();
        for (uint64_t i = x0; i < x1; ++i)
            for (uint64_t j = y0; j < y1; ++j)
                for (uint64_t k = z0; k < z1; ++k)
                    if (applied_[lattice.indexOf(i, j, k)] != 0)
                        recorded.push_back({i, j, k, &lattice.site(i, j, k)->registry()});
        history->addToAlleleTotals(recorded);
    }
    // The threads record side by side: the longest of them is the time the
    // recording took.
    const double recordSeconds =
        *std::max_element(recordSeconds_.begin(), recordSeconds_.end()) +
        std::chrono::duration<double>(std::chrono::steady_clock::now() - totalsStart).count();
    PhaseTimes::add(PhaseTimes::Recording, recordSeconds);
    PhaseTimes::add(PhaseTimes::Apply, -recordSeconds);
}

void TransportStep::applySite(const Lattice3D& lattice, Environment& site, size_t flat, CellBuffer& buffer,
                              ApplyScratch& scratch) {
    std::vector<float>& ns = site.nsConcentrations();
    std::vector<float>& ss = site.ssConcentrations();
    for (size_t s = 0; s < ns.size() && s < buffer.nsDelta().size(); ++s) ns[s] += buffer.nsDelta()[s];
    for (size_t s = 0; s < ss.size() && s < buffer.ssDelta().size(); ++s) ss[s] += buffer.ssDelta()[s];

    const int32_t kind = buffer.model();
    PopulationRegistry& registry = site.registry();
    const size_t count = std::min(registry.size(), buffer.populationCount());
    for (size_t p = 0; p < count; ++p) {
        PolymorphPopulation& u = registry.at(p);
        const MonoPopResult* result =
            model_ == 1 && kind == 1 ? static_cast<const MonoPopBuffer&>(buffer).result(p) : nullptr;
        if (result != nullptr && result->ready && result->storesSet) {
            // Worked out by the transport pass, in its tables.
            u.nsStore().assign(result->nsStore.begin(), result->nsStore.end());
            u.ssStore().assign(result->ssStore.begin(), result->ssStore.end());
        } else {
            // The buffer's stores change places with the population's: the
            // buffer is emptied and refilled before it is read again.
            u.nsStore().swap(buffer.nsStores()[p]);
            u.ssStore().swap(buffer.ssStores()[p]);
        }
        if (model_ == 2 && kind == 2)
            applySpectra(lattice, u, flat, static_cast<const SpectraBuffer&>(buffer), p, scratch);
        else if (model_ == 1 && kind == 1)
            applyMonomorph(u, static_cast<const MonoPopBuffer&>(buffer), p, scratch);
        if (u.storesReleased()) u.postSynthesisUpdate();
    }
}

void TransportStep::applySpectra(const Lattice3D& lattice, PolymorphPopulation& u, size_t flat,
                                 const SpectraBuffer& buffer, size_t index, ApplyScratch& scratch) {
    const std::span<const SpectraIncomingEntry> entries = buffer.incomingEntries(index);
    const double staying = u.size() - buffer.outflow(index);
    double newSize = staying;
    for (const SpectraIncomingEntry& entry : entries) newSize += entry.amount;
    if (newSize <= MIN_POP_SIZE) {
        u.setSize(0.0);
        return;
    }
    PopulationGenome& genome = u.genome();
    // The usual case: every arrival lines up with the population.
    if (mergeAlignedArrivals(flat, static_cast<int32_t>(index), entries, staying, genome, scratch)) {
        u.setSize(newSize);
        return;
    }
    bool allCopied = true;
    for (const SpectraIncomingEntry& entry : entries)
        if (entry.amount > 0.0 && !snapshot_.copied(entry.site)) allCopied = false;
    if (allCopied) {
        // Every source is a snapshot copy: the weights are worked out first,
        // then the genes take their arrivals one gene at a time.
        scratch.arrivals.clear();
        double gathered = staying;
        for (const SpectraIncomingEntry& entry : entries) {
            if (!(entry.amount > 0.0) || !snapshot_.has(entry.site, entry.population)) continue;
            const GenomeSnapshot::Genome source = snapshot_.at(entry.site, entry.population);
            if (!(source.id() == genome.id())) continue;
            scratch.arrivals.emplace_back(source, weightOf(entry.amount, gathered));
            gathered += entry.amount;
        }
        mergeArrivals(genome, scratch);
        u.setSize(newSize);
        return;
    }
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    double gathered = staying;
    for (const SpectraIncomingEntry& entry : entries) {
        if (!(entry.amount > 0.0)) continue;
        if (snapshot_.copied(entry.site)) {
            if (!snapshot_.has(entry.site, entry.population)) continue;
            const GenomeSnapshot::Genome source = snapshot_.at(entry.site, entry.population);
            if (!(source.id() == genome.id())) continue;
            mergeArrival(genome, source, weightOf(entry.amount, gathered), scratch);
        } else {
            // Not copied: the source's site has not changed in this pass.
            if (entry.site >= siteCount || entry.population < 0) continue;
            const uint64_t flat = entry.site;
            const Environment* site = lattice.site(flat / (ny * nz), flat / nz % ny, flat % nz);
            if (site == nullptr || static_cast<size_t>(entry.population) >= site->registry().size()) continue;
            const LiveGenome source(site->registry().at(static_cast<size_t>(entry.population)).genome());
            if (!(source.id() == genome.id())) continue;
            mergeArrival(genome, source, weightOf(entry.amount, gathered), scratch);
        }
        gathered += entry.amount;
    }
    u.setSize(newSize);
}

void TransportStep::mergeArrivals(PopulationGenome& genome, ApplyScratch& scratch) {
    if (scratch.arrivals.empty()) return;
    for (int list = 0; list < 5; ++list) {
        GeneList& own = genome.genes(PopulationGenome::typeOfList(list));
        for (size_t g = 0; g < own.size(); ++g) {
            scratch.lists.clear();
            for (const auto& [source, weight] : scratch.arrivals) {
                if (g >= source.geneCount(list)) continue;
                const std::span<const float> values = source.values(list, g);
                scratch.lists.push_back(WeightedAlleles{values.data(), source.concentrations(list, g).data(),
                                                        static_cast<uint32_t>(values.size()), weight});
            }
            own[g].mergeInOrder(scratch.lists, scratch.values, scratch.concentrations);
        }
    }
}

bool TransportStep::mergeAlignedArrivals(size_t flat, int32_t index, std::span<const SpectraIncomingEntry> entries,
                                         double staying, PopulationGenome& genome,
                                         ApplyScratch& scratch) const {
    // The population's own copy (its site is copied before it is applied)
    // gives its alleles as one flat list.
    if (!snapshot_.has(flat, index)) return false;
    const GenomeSnapshot::Genome own = snapshot_.at(flat, index);
    if (!own.complete()) return false;
    // The lists are read four floats at a time, zeros included (see
    // GenomeSnapshot::lane): a zero lane lines up and its share stays 0.
    static_assert(GenomeSnapshot::lane == 4);
    const size_t quads = (own.allValues().size() + 3) / 4;
    const float* a = own.allValues().data();
    const float* t = own.allTolerances().data();
    scratch.shares.resize(4 * quads);
    float* c = scratch.shares.data();
    const float* ownShares = own.allConcentrations().data();
    for (size_t q = 0; q < quads; ++q) store4(c + 4 * q, load4(ownShares + 4 * q));
    double gathered = staying;
    for (const SpectraIncomingEntry& entry : entries) {
        if (!(entry.amount > 0.0)) continue;
        if (!snapshot_.copied(entry.site)) return false;
        if (!snapshot_.has(entry.site, entry.population)) continue;
        const GenomeSnapshot::Genome source = snapshot_.at(entry.site, entry.population);
        if (!source.sameKind(own)) continue;
        const float w = weightOf(entry.amount, gathered);
        gathered += entry.amount;
        if (!source.sameLayout(own)) return false;
        const float* b = source.allValues().data();
        const float* cb = source.allConcentrations().data();
        Int4 aligned = {-1, -1, -1, -1};
        for (size_t q = 0; q < quads; ++q) {
            const Int4 distance = std::bit_cast<Int4>(load4(a + 4 * q) - load4(b + 4 * q)) & signless;
            aligned &= std::bit_cast<Float4>(distance) <= load4(t + 4 * q);
        }
        if (!allSet(aligned)) return false;
        // As GeneticSpectrumVector merges a list paired one to one with its
        // own, value by value: the same operations in the same order.
        if (std::isinf(w) && w > 0.0f) {
            for (size_t q = 0; q < quads; ++q) store4(c + 4 * q, load4(cb + 4 * q));
        } else {
            const float d = w + 1.0f;
            for (size_t q = 0; q < quads; ++q) store4(c + 4 * q, (load4(c + 4 * q) + w * load4(cb + 4 * q)) / d);
        }
    }
    // Every arrival lined up: the values stay, the concentrations go back gene by gene.
    for (int list = 0; list < 5; ++list) {
        for (GeneticSpectrumVector& gene : genome.genes(PopulationGenome::typeOfList(list))) {
            const size_t count = gene.alleleCount();
            float* shares = gene.mutableConcentrations().data();
            for (size_t i = 0; i < count; ++i) shares[i] = c[i];
            c += count;
        }
    }
    return true;
}

template <class Source>
void TransportStep::mergeArrival(PopulationGenome& genome, const Source& source, float weight,
                                 ApplyScratch& scratch) {
    for (int list = 0; list < 5; ++list) {
        GeneList& own = genome.genes(PopulationGenome::typeOfList(list));
        const size_t count = std::min(own.size(), source.geneCount(list));
        for (size_t g = 0; g < count; ++g) {
            if constexpr (std::is_same_v<Source, GenomeSnapshot::Genome>) {
                own[g].merge(source.values(list, g), source.concentrations(list, g), weight, scratch.values,
                             scratch.concentrations);
            } else {
                const GeneticSpectrumVector& gene = source.gene(list, g);
                std::span<const float> shares(gene.concentrations());
                if (shares.size() < gene.values().size()) {
                    // One concentration per value, as a merge reads them (0 for any missing).
                    scratch.padded.assign(gene.values().size(), 0.0f);
                    std::copy(shares.begin(), shares.end(), scratch.padded.begin());
                    shares = scratch.padded;
                }
                own[g].merge(gene.values(), shares, weight, scratch.values, scratch.concentrations);
            }
        }
    }
}

void TransportStep::applyMonomorph(PolymorphPopulation& u, const MonoPopBuffer& buffer, size_t index,
                                   ApplyScratch& scratch) {
    std::vector<Genotype>& records = u.genotypes();
    const GenotypeIds& ids = populations_.genotypes().table();
    // A genotype new to u is appended (and later arrivals of it join the
    // appended record).
    const auto arriveNew = [&](const GenotypeMove& arriving) {
        if (arriving.genotype < 0 || static_cast<size_t>(arriving.genotype) >= ids.size()) return;
        ids.copyAlleles(arriving.genotype, scratch.arriving);
        const int32_t found = positionOf(records, scratch.arriving);
        if (found >= 0) {
            records[static_cast<size_t>(found)].size += arriving.size;
        } else {
            records.push_back(scratch.arriving);
            records.back().size = arriving.size;
        }
    };
    double newSize = u.size();
    const MonoPopResult* result = buffer.result(index);
    if (result != nullptr && result->ready) {
        // The transport pass worked the moves out already.
        const size_t count = std::min(records.size(), result->sizes.size());
        for (size_t r = 0; r < count; ++r) records[r].size = result->sizes[r];
        for (const GenotypeMove& arriving : result->newGenotypes.view()) arriveNew(arriving);
        newSize = result->size;
    } else {
        // Departures name the genotype they leave; the list is the one the
        // transport pass saw.
        for (const GenotypeMove& leaving : buffer.outgoing(index)) {
            if (leaving.position >= 0 && static_cast<size_t>(leaving.position) < records.size()) {
                Genotype& record = records[static_cast<size_t>(leaving.position)];
                record.size = std::max(0.0, record.size - leaving.size);
            }
            newSize -= leaving.size;
        }
        // Arrivals join the genotype with their alleles.
        for (const GenotypeMove& arriving : buffer.incoming(index)) {
            if (arriving.position >= 0 && static_cast<size_t>(arriving.position) < records.size())
                records[static_cast<size_t>(arriving.position)].size += arriving.size;
            else if (arriving.position < 0)
                arriveNew(arriving);
            newSize += arriving.size;
        }
    }
    if (newSize <= MIN_POP_SIZE) {
        u.setSize(0.0);
        for (Genotype& record : records) record.size = 0.0;
        return;
    }
    u.setSize(newSize);
}
