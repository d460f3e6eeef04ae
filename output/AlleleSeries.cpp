#include "output/AlleleSeries.h"

#include <algorithm>
#include <cstring>

#include "output/SeriesStorage.h"

AlleleTableView AlleleSeries::operator[](size_t k) const {
    if (k == stored_) return newest_.view();
    const Stored& table = tables_[k];
    const Layout& layout = layouts_[table.layout];
    const ConcentrationList concentrations =
        printed_ ? ConcentrationList(printedConcentrations_.data() + table.concentrationsAt)
                 : ConcentrationList(concentrations_.data() + table.concentrationsAt);
    return AlleleTableView(layoutValues_.data() + layout.valuesAt, concentrations, layoutEnds_.data() + layout.endsAt,
                           layout.slotCount);
}

uint32_t AlleleSeries::layoutOf(const AlleleTableView& table) {
    const size_t slots = table.slotCount();
    const size_t pairs = table.pairCount();
    // Compared bit for bit: equal values that print differently (0 and -0)
    // or a not-a-number never share a layout by accident.
    auto same = [&](const Layout& layout) {
        return layout.slotCount == slots && layout.pairCount == pairs &&
               (slots == 0 ||
                std::memcmp(layoutEnds_.data() + layout.endsAt, table.ends(), slots * sizeof(uint32_t)) == 0) &&
               (pairs == 0 ||
                std::memcmp(layoutValues_.data() + layout.valuesAt, table.values(), pairs * sizeof(float)) == 0);
    };
    if (!layouts_.empty()) {
        if (same(layouts_[lastLayout_])) return lastLayout_;
        // The newest few layouts: genotype lists that reorder come back to
        // an earlier order.
        constexpr size_t searched = 16;
        const size_t stop = layouts_.size() > searched ? layouts_.size() - searched : 0;
        for (size_t l = layouts_.size(); l-- > stop;)
            if (l != lastLayout_ && same(layouts_[l])) return lastLayout_ = static_cast<uint32_t>(l);
    }
    layouts_.push_back(Layout{static_cast<uint32_t>(layoutValues_.size()), static_cast<uint32_t>(layoutEnds_.size()),
                              static_cast<uint32_t>(slots), static_cast<uint32_t>(pairs)});
    layoutValues_.insert(layoutValues_.end(), table.values(), table.values() + pairs);
    layoutEnds_.insert(layoutEnds_.end(), table.ends(), table.ends() + slots);
    return lastLayout_ = static_cast<uint32_t>(layouts_.size() - 1);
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
    const size_t pairs = table.pairCount();
    if (tables_.capacity() == 0 && expectedTables_ > 0) tables_.reserve(expectedTables_);
    const size_t concentrationsAt = printed_ ? printedConcentrations_.size() : concentrations_.size();
    tables_.push_back(Stored{layoutOf(table), static_cast<uint32_t>(concentrationsAt)});
    const ConcentrationList& concentrations = table.concentrations();
    if (printed_) {
        if (printedConcentrations_.capacity() == 0 && expectedTables_ > 0)
            printedConcentrations_.reserve(expectedTables_ * pairs);
        if (const double* exact = concentrations.exact()) {
            for (size_t p = 0; p < pairs; ++p) printedConcentrations_.push_back(Decimal4::of(exact[p]));
        } else if (pairs > 0) {
            printedConcentrations_.insert(printedConcentrations_.end(), concentrations.printed(),
                                          concentrations.printed() + pairs);
        }
    } else {
        if (concentrations_.capacity() == 0 && expectedTables_ > 0) concentrations_.reserve(expectedTables_ * pairs);
        if (const double* exact = concentrations.exact())
            concentrations_.insert(concentrations_.end(), exact, exact + pairs);
        else
            for (size_t p = 0; p < pairs; ++p) concentrations_.push_back(concentrations[p]);
    }
    ++stored_;
}

void AlleleSeries::clear() {
    layouts_.clear();
    lastLayout_ = 0;
    emptySeriesList(tables_);
    emptySeriesList(layoutValues_);
    emptySeriesList(layoutEnds_);
    emptySeriesList(concentrations_);
    emptySeriesList(printedConcentrations_);
    stored_ = 0;
    open_ = false;
}
