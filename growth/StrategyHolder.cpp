/*
 * Builds a population's trophic strategy from its name through IncreaserTable, then records from
 * the object's dynamic type whether it is the Liebig strategy and whether it is one of the
 * built-in self-contained kinds. Growth passes the holder and population on to GenotypeGrowth.
 * GenotypeGrowth's scratch lives in thread-local working lists shared by every holder on a thread,
 * and alleleSums reads what the last growth on the calling thread left there.
 */
#include "growth/StrategyHolder.h"

#include <iostream>
#include <typeinfo>

#include "growth/GenotypeGrowth.h"
#include "population/PhagePolymorphPopulation.h"
#include "strategies/IncreaserTable.h"
#include "strategies/InhibitoryIncreaser.h"
#include "strategies/LiebigIncreaserPenalty.h"
#include "strategies/RubelIncreaserPenalty.h"
#include "strategies/SemiInhibitoryIncreaser.h"
#include "strategies/SymbioticIncreaser.h"

namespace {
// The built-in trophic strategies that compute from their arguments alone.
bool selfContained(const Increaser& increaser) {
    // typeid of a polymorphic reference gives the dynamic type, so a subclass of a listed strategy
    // does not count as self-contained.
    const std::type_info& type = typeid(increaser);
    return type == typeid(LiebigIncreaser) || type == typeid(LiebigIncreaserPenalty) ||
           type == typeid(RubelIncreaserPenalty) || type == typeid(InhibitoryIncreaser) ||
           type == typeid(SemiInhibitoryIncreaser) || type == typeid(SymbioticIncreaser);
}
}  // namespace

StrategyHolder::StrategyHolder(std::string name) : name_(std::move(name)), increaser_(IncreaserTable::create(name_)) {
    // Phages grow by their own rule, never through a trophic strategy: their
    // holder has no strategy by design and nothing is reported.
    if (!increaser_ && name_ != PhagePolymorphPopulation::TROPHIC_NAME)
        std::cerr << "No such increaser: " << name_ << "\tno Processor has been created\n";
    // Without a strategy, liebig_ stays false and selfContained_ keeps its default true.
    if (increaser_) {
        const Increaser& increaser = *increaser_;
        liebig_ = typeid(increaser) == typeid(LiebigIncreaser);
        selfContained_ = selfContained(increaser);
    }
}

StrategyHolder::~StrategyHolder() = default;

StrategyHolder::WorkingLists& StrategyHolder::lists() {
    // One set per thread: concurrent growths on different threads never share scratch.
    thread_local WorkingLists lists;
    return lists;
}

std::span<const double> StrategyHolder::alleleSums(size_t g) const {
    const WorkingLists& working = lists();
    // A gene past the last walk, or no growth yet on this thread, gives an empty span.
    if (g >= working.walk.size()) return {};
    return std::span<const double>(working.alleleSums).subspan(working.walk[g].first, working.walk[g].count);
}

void StrategyHolder::grow(PolymorphPopulation& population) {
    if (!increaser_) return;
    GenotypeGrowth::grow(*this, population);
}
