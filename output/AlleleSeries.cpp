#include "output/AlleleSeries.h"

#include <algorithm>
#include <cstring>

AlleleSeries::AlleleSeries(const AlleleSeries& other) { *this = other; }

AlleleSeries& AlleleSeries::operator=(const AlleleSeries& other) {
    if (this == &other) return *this;
    clear();
    printed_ = other.printed_;
    for (size_t k = 0; k < other.stored_; ++k) store(other[k]);
    if (other.open_) {
        newest_ = std::make_unique<AlleleTable>(*other.newest_);
        open_ = true;
    }
    return *this;
}

AlleleTableView AlleleSeries::operator[](size_t k) const {
    if (k == stored_) return newest_->view();
    // The last run that starts at or before table k.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), k,
                                        [](size_t table, const Run& run) { return table < run.firstTable; });
    const Run& run = *(after - 1);
    const std::byte* concentrations = chain_.locate(run.tables, k - run.firstTable);
    const ConcentrationList list = printed_ ? ConcentrationList(reinterpret_cast<const Decimal4*>(concentrations))
                                            : ConcentrationList(reinterpret_cast<const double*>(concentrations));
    return AlleleTableView(run.values, list, run.ends, run.slotCount);
}

void AlleleSeries::startTable(size_t slotCount) {
    if (open_) storeNewest();
    if (!newest_) newest_ = std::make_unique<AlleleTable>();
    newest_->clear(slotCount);
    open_ = true;
}

void AlleleSeries::appendTable(const AlleleTableView& table) {
    if (open_) storeNewest();
    store(table);
}

void AlleleSeries::storeNewest() {
    store(newest_->view());
    open_ = false;
}

void AlleleSeries::store(const AlleleTableView& table) {
    const size_t slots = table.slotCount();
    const size_t pairs = table.pairCount();
    bool sameLayout = false;
    if (!runs_.empty()) {
        const Run& last = runs_.back();
        // Compared bit for bit: equal values that print differently (0 and
        // -0) or a not-a-number never share a layout by accident.
        sameLayout = last.slotCount == slots && last.pairCount == pairs &&
                     (slots == 0 || std::memcmp(last.ends, table.ends(), slots * sizeof(uint32_t)) == 0) &&
                     (pairs == 0 || std::memcmp(last.values, table.values(), pairs * sizeof(float)) == 0);
    }
    Run run{};
    if (!sameLayout) {
        // The layout: the values, then the slot ends.
        std::byte* layout = chain_.append(pairs * sizeof(float) + slots * sizeof(uint32_t), alignof(uint32_t));
        if (pairs > 0) std::memcpy(layout, table.values(), pairs * sizeof(float));
        if (slots > 0) std::memcpy(layout + pairs * sizeof(float), table.ends(), slots * sizeof(uint32_t));
        run = Run{stored_, reinterpret_cast<const float*>(layout),
                  reinterpret_cast<const uint32_t*>(layout + pairs * sizeof(float)), BlockChain::Stretch{},
                  static_cast<uint32_t>(slots), static_cast<uint32_t>(pairs)};
    }
    const ConcentrationList& concentrations = table.concentrations();
    const size_t size = printed_ ? sizeof(Decimal4) : sizeof(double);
    BlockChain::Place place;
    std::byte* stored = chain_.append(pairs * size, size, &place);
    if (printed_) {
        Decimal4* out = reinterpret_cast<Decimal4*>(stored);
        if (const double* exact = concentrations.exact()) {
            for (size_t p = 0; p < pairs; ++p) out[p] = Decimal4::of(exact[p]);
        } else if (pairs > 0) {
            std::memcpy(out, concentrations.printed(), pairs * sizeof(Decimal4));
        }
    } else {
        double* out = reinterpret_cast<double*>(stored);
        for (size_t p = 0; p < pairs; ++p) out[p] = concentrations[p];
    }
    if (!sameLayout) {
        run.tables = chain_.stretchFrom(place, pairs * size);
        runs_.push_back(run);
    }
    ++stored_;
}

void AlleleSeries::clear() {
    runs_.clear();
    chain_.clear();
    stored_ = 0;
    open_ = false;
}
