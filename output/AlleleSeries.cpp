#include "output/AlleleSeries.h"

#include <algorithm>
#include <cstring>

#include "output/SeriesStorage.h"

AlleleTableView AlleleSeries::operator[](size_t k) const {
    if (k == stored_) return newest_.view();
    // The last run that starts at or before table k.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), k,
                                        [](size_t table, const Run& run) { return table < run.firstTable; });
    const Run& run = *(after - 1);
    const size_t concentrationsAt = run.concentrationsAt + (k - run.firstTable) * run.pairCount;
    const ConcentrationList concentrations = printed_
                                                 ? ConcentrationList(printedConcentrations_.data() + concentrationsAt)
                                                 : ConcentrationList(concentrations_.data() + concentrationsAt);
    return AlleleTableView(layoutValues_.data() + run.valuesAt, concentrations, layoutEnds_.data() + run.endsAt,
                           run.slotCount);
}

void AlleleSeries::startTable(size_t slotCount) {
    if (open_) storeNewest();
    newest_.clear(slotCount);
    open_ = true;
}

void AlleleSeries::appendTable(const AlleleTableView& table) {
    if (open_) storeNewest();
    store(table);
}

void AlleleSeries::storeNewest() {
    store(newest_.view());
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
        sameLayout =
            last.slotCount == slots && last.pairCount == pairs &&
            (slots == 0 ||
             std::memcmp(layoutEnds_.data() + last.endsAt, table.ends(), slots * sizeof(uint32_t)) == 0) &&
            (pairs == 0 || std::memcmp(layoutValues_.data() + last.valuesAt, table.values(), pairs * sizeof(float)) == 0);
    }
    if (!sameLayout) {
        const size_t concentrationsAt = printed_ ? printedConcentrations_.size() : concentrations_.size();
        runs_.push_back(Run{stored_, layoutValues_.size(), layoutEnds_.size(), concentrationsAt,
                            static_cast<uint32_t>(slots), static_cast<uint32_t>(pairs)});
        layoutValues_.insert(layoutValues_.end(), table.values(), table.values() + pairs);
        layoutEnds_.insert(layoutEnds_.end(), table.ends(), table.ends() + slots);
    }
    const ConcentrationList& concentrations = table.concentrations();
    if (printed_) {
        makeRoom(printedConcentrations_, pairs);
        if (const double* exact = concentrations.exact()) {
            for (size_t p = 0; p < pairs; ++p) printedConcentrations_.push_back(Decimal4::of(exact[p]));
        } else if (pairs > 0) {
            printedConcentrations_.insert(printedConcentrations_.end(), concentrations.printed(),
                                          concentrations.printed() + pairs);
        }
    } else {
        makeRoom(concentrations_, pairs);
        if (const double* exact = concentrations.exact())
            concentrations_.insert(concentrations_.end(), exact, exact + pairs);
        else
            for (size_t p = 0; p < pairs; ++p) concentrations_.push_back(concentrations[p]);
    }
    ++stored_;
}

template <typename T>
void AlleleSeries::makeRoom(std::vector<T>& list, size_t pairs) const {
    if (list.size() + pairs <= list.capacity() || expectedTables_ <= stored_) return;
    // Room for the rest of the period at this table's size, taken at once
    // (a period whose tables grow would otherwise double the list).
    list.reserve(list.size() + (expectedTables_ - stored_) * pairs);
}

void AlleleSeries::clear() {
    runs_.clear();
    emptySeriesList(layoutValues_);
    emptySeriesList(layoutEnds_);
    emptySeriesList(concentrations_);
    emptySeriesList(printedConcentrations_);
    stored_ = 0;
    open_ = false;
}
