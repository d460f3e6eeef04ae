/*
 * Stores a growing series of allele tables compactly in a BlockChain. store() groups consecutive
 * tables that have the same slot ends and allele values into a Run. A run keeps one copy of that
 * layout, then each table's concentrations as doubles, as Decimal4 forms, or as a 16-bit base
 * followed by 16-bit short forms. operator[] reuses the thread-local place left by the previous
 * read when table k comes next in the same block. Otherwise locateTable() finds the run by binary
 * search and asks the chain for the table's bytes. The open newest table stays outside the chain
 * until storeNewest().
 */
#include "output/AlleleSeries.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The printed forms of `count` (1 to 64) concentrations, and whether they
// fit the short form (see Decimal4::narrowAll). With the short form, forms
// holds the count 16-bit short forms packed (around `base`), else the count
// Decimal4 forms.
bool shortForms(const double* exact, size_t count, uint32_t* forms, int& base) {
    // Each Decimal4 is built in raw room, then narrowAll() tries to pack them all. On failure
    // `forms` gets the Decimal4 bytes; on success it gets the 16-bit forms, with `base` set by
    // narrowAll().
    static_assert(sizeof(Decimal4) == sizeof(uint32_t));
    // The room holds 64 forms, which bounds `count`; store() calls this only with pairs <= 64.
    alignas(Decimal4) std::byte room[64 * sizeof(Decimal4)];
    Decimal4* whole = reinterpret_cast<Decimal4*>(room);
    for (size_t p = 0; p < count; ++p) new (whole + p) Decimal4(Decimal4::of(exact[p]));
    uint16_t shortened[64];
    if (!Decimal4::narrowAll(whole, count, shortened, base)) {
        std::memcpy(forms, whole, count * sizeof(Decimal4));
        return false;
    }
    std::memcpy(forms, shortened, count * sizeof(uint16_t));
    return true;
}

}  // namespace

// A copy goes through copy assignment, which stores every table again in its own blocks.
AlleleSeries::AlleleSeries(const AlleleSeries& other) { *this = other; }

uint64_t AlleleSeries::nextHolding() {
    static std::atomic<uint64_t> named{0};
    // Numbers start at 1 and each call gives a different one, also across threads. They are only
    // compared for equality, so relaxed order is enough.
    return named.fetch_add(1, std::memory_order_relaxed) + 1;
}

AlleleSeries::AlleleSeries(AlleleSeries&& other) noexcept
    : runs_(std::move(other.runs_)),
      lastLayout_(std::exchange(other.lastLayout_, 0)),
      lastNarrow_(other.lastNarrow_),
      chain_(std::move(other.chain_)),
      stored_(std::exchange(other.stored_, 0)),
      newest_(std::move(other.newest_)),
      open_(std::exchange(other.open_, false)),
      printed_(other.printed_) {
    other.runs_.clear();
    // The moved-from series is now empty, so its new name makes earlier kept places for it miss.
    other.holding_ = nextHolding();
}

AlleleSeries& AlleleSeries::operator=(AlleleSeries&& other) noexcept {
    if (this == &other) return *this;
    runs_ = std::move(other.runs_);
    other.runs_.clear();
    lastLayout_ = std::exchange(other.lastLayout_, 0);
    lastNarrow_ = other.lastNarrow_;
    chain_ = std::move(other.chain_);
    stored_ = std::exchange(other.stored_, 0);
    newest_ = std::move(other.newest_);
    open_ = std::exchange(other.open_, false);
    printed_ = other.printed_;
    // Both series get new names. Places kept for this series pointed into blocks now gone, and
    // places kept for `other` into blocks it no longer holds.
    holding_ = nextHolding();
    other.holding_ = nextHolding();
    return *this;
}

AlleleSeries& AlleleSeries::operator=(const AlleleSeries& other) {
    if (this == &other) return *this;
    clear();
    printed_ = other.printed_;
    // Tables are stored again with no layout name, so runs are rebuilt by comparing layouts.
    // printed_ is copied first so the forms are chosen the same way.
    for (size_t k = 0; k < other.stored_; ++k) store(other[k]);
    if (other.open_) {
        newest_ = std::make_unique<AlleleTable>(*other.newest_);
        open_ = true;
    }
    return *this;
}

AlleleTableView AlleleSeries::locateTable(size_t k) const {
    // Index stored_ is the open table, which is not in the chain.
    if (k == stored_) return newest_->view();
    // The last run that starts at or before table k.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), k,
                                        [](size_t table, const Run& run) { return table < run.firstTable; });
    // Runs start at 0 and are ordered by firstTable, so for k < stored_ at least one run starts at
    // or before k.
    const size_t r = static_cast<size_t>(after - runs_.begin()) - 1;
    const Run& run = runs_[r];
    const size_t j = k - run.firstTable;
    const std::byte* concentrations = chain_.locate(run.tables, j);
    // The tables of the run after j in the same block (the run may end
    // sooner: a later table of another run is never read from here).
    const BlockChain::Stretch& stretch = run.tables;
    const size_t runEnd = r + 1 < runs_.size() ? runs_[r + 1].firstTable : stored_;
    size_t inBlock = 0;
    // Example: with inFirst = 3 and perBlock = 5, j = 1 leaves 1 follower, and j = 4 (second
    // block, tables 3 to 7) leaves 3. Tables of zero bytes (no pairs) count none, so each read of
    // them comes here.
    if (stretch.bytes > 0)
        inBlock = j < stretch.inFirst ? stretch.inFirst - 1 - j
                                      : stretch.perBlock - 1 - (j - stretch.inFirst) % stretch.perBlock;
    Kept& kept = keptPlace;
    kept.series = this;
    kept.holding = holding_;
    kept.table = k;
    kept.run = r;
    kept.at = concentrations;
    // Capped at the run's end, so the quick path in operator[] never reads into another run.
    kept.followers = std::min(inBlock, runEnd - 1 - k);
    return viewOf(run, concentrations);
}

void AlleleSeries::startTable(size_t slotCount) {
    if (open_) storeNewest();
    // The newest table is made once and cleared for every later table.
    if (!newest_) newest_ = std::make_unique<AlleleTable>();
    newest_->clear(slotCount);
    open_ = true;
}

void AlleleSeries::appendTable(const AlleleTableView& table, uint64_t layout) {
    if (open_) storeNewest();
    store(table, layout);
}

void AlleleSeries::storeNewest() {
    store(newest_->view());
    open_ = false;
}

void AlleleSeries::store(const AlleleTableView& table, uint64_t layout) {
    const size_t slots = table.slotCount();
    const size_t pairs = table.pairCount();
    // The usual table of a site: the layout of the last run, full doubles
    // to be kept printed, a few of them.
    constexpr size_t formsAtHand = 64;
    const double* exact = table.concentrations().exact();
    // The quick path: a named layout equal to the last one, with its forms in the same width, only
    // appends this table's concentrations to the chain and leaves runs_ as it is.
    if (printed_ && layout != 0 && layout == lastLayout_ && exact != nullptr && pairs > 0 && pairs <= formsAtHand &&
        !runs_.empty()) {
        uint32_t forms[formsAtHand];
        int base = 0;
        const bool narrow = shortForms(exact, pairs, forms, base);
        if (narrow == lastNarrow_) {
            // Example: 5 pairs take 2 + 5*2 = 12 bytes narrow, against 20 as Decimal4 forms.
            const size_t bytes = narrow ? sizeof(int16_t) + pairs * sizeof(uint16_t) : pairs * sizeof(Decimal4);
            std::byte* stored = chain_.append(bytes, narrow ? alignof(uint16_t) : alignof(Decimal4));
            if (narrow) {
                const int16_t shortBase = static_cast<int16_t>(base);
                std::memcpy(stored, &shortBase, sizeof shortBase);
                std::memcpy(stored + sizeof shortBase, forms, pairs * sizeof(uint16_t));
            } else {
                std::memcpy(stored, forms, bytes);
            }
            ++stored_;
            return;
        }
    }
    bool sameLayout = false;
    if (layout != 0 && layout == lastLayout_ && !runs_.empty()) {
        // Named like the last run's layout: the same values and ends.
        sameLayout = true;
    } else if (!runs_.empty()) {
        const Run& last = runs_.back();
        // Compared bit for bit: equal values that print differently (0 and
        // -0) or a not-a-number never share a layout by accident.
        sameLayout = last.slotCount == slots && last.pairCount == pairs &&
                     (slots == 0 || std::memcmp(last.ends, table.ends(), slots * sizeof(uint32_t)) == 0) &&
                     (pairs == 0 || std::memcmp(last.values, table.values(), pairs * sizeof(float)) == 0);
    }
    // The printed forms, and whether they share a window of exponents.
    const ConcentrationList& concentrations = table.concentrations();
    // (The room at hand is not cleared first: every form used is written.)
    alignas(Decimal4) std::byte formsRoom[formsAtHand * sizeof(Decimal4)];
    uint16_t shortRoom[formsAtHand];
    // Buffers for more than 64 pairs, kept per thread and only ever grown.
    thread_local std::vector<Decimal4> moreForms;
    thread_local std::vector<uint16_t> moreShort;
    Decimal4* forms = reinterpret_cast<Decimal4*>(formsRoom);
    uint16_t* shortened = shortRoom;
    bool narrow = false;
    int base = 0;
    if (printed_) {
        if (pairs > formsAtHand) {
            if (moreForms.size() < pairs) moreForms.resize(pairs);
            if (moreShort.size() < pairs) moreShort.resize(pairs);
            forms = moreForms.data();
            shortened = moreShort.data();
        }
        if (const double* exact = concentrations.exact())
            for (size_t p = 0; p < pairs; ++p) new (forms + p) Decimal4(Decimal4::of(exact[p]));
        else
            for (size_t p = 0; p < pairs; ++p) new (forms + p) Decimal4(concentrations.printedAt(p));
        // A table with no pairs is never narrow.
        narrow = pairs > 0 && Decimal4::narrowAll(forms, pairs, shortened, base);
    }
    const bool sameRun = sameLayout && lastNarrow_ == narrow;
    Run run{};
    if (sameLayout && !sameRun) {
        // The same layout in another form: its values are shared.
        const Run& last = runs_.back();
        // A new run only because the form changed: it points at the last run's layout, and no
        // layout bytes are added.
        run = Run{stored_, last.values, last.ends, BlockChain::Stretch{}, last.slotCount, last.pairCount, narrow};
    } else if (!sameLayout) {
        // The layout: the values, then the slot ends.
        std::byte* layout = chain_.append(pairs * sizeof(float) + slots * sizeof(uint32_t), alignof(uint32_t));
        if (pairs > 0) std::memcpy(layout, table.values(), pairs * sizeof(float));
        if (slots > 0) std::memcpy(layout + pairs * sizeof(float), table.ends(), slots * sizeof(uint32_t));
        run = Run{stored_,
                  reinterpret_cast<const float*>(layout),
                  reinterpret_cast<const uint32_t*>(layout + pairs * sizeof(float)),
                  BlockChain::Stretch{},
                  static_cast<uint32_t>(slots),
                  static_cast<uint32_t>(pairs),
                  narrow};
    }
    // `place` receives where this table's concentrations begin, and a new run's stretch starts
    // from there.
    BlockChain::Place place;
    size_t bytes = 0;
    if (narrow) {
        bytes = sizeof(int16_t) + pairs * sizeof(uint16_t);
        std::byte* stored = chain_.append(bytes, alignof(uint16_t), &place);
        const int16_t shortBase = static_cast<int16_t>(base);
        std::memcpy(stored, &shortBase, sizeof shortBase);
        std::memcpy(stored + sizeof shortBase, shortened, pairs * sizeof(uint16_t));
    } else if (printed_) {
        bytes = pairs * sizeof(Decimal4);
        std::byte* stored = chain_.append(bytes, alignof(Decimal4), &place);
        if (pairs > 0) std::memcpy(stored, forms, bytes);
    } else {
        // Without printed forms, full doubles are kept: copied whole, or read one by one from the
        // list.
        bytes = pairs * sizeof(double);
        double* out = reinterpret_cast<double*>(chain_.append(bytes, alignof(double), &place));
        if (const double* exact = concentrations.exact())
            std::memcpy(out, exact, bytes);
        else
            for (size_t p = 0; p < pairs; ++p) out[p] = concentrations[p];
    }
    // A table joining the last run leaves runs_ untouched. Otherwise the new run starts at this
    // table.
    if (!sameRun) {
        run.tables = chain_.stretchFrom(place, bytes);
        runs_.push_back(run);
        lastNarrow_ = narrow;
    }
    // Also set for unnamed tables (0), which the quick path never matches.
    lastLayout_ = layout;
    ++stored_;
}

void AlleleSeries::clear() {
    // A new name makes places kept by any thread miss. printed_ and the newest table object stay.
    holding_ = nextHolding();
    runs_.clear();
    lastLayout_ = 0;
    chain_.clear();
    stored_ = 0;
    open_ = false;
}
