#include "growth/StrategyHolder.h"

#include <iostream>

#include "growth/GenotypeGrowth.h"
#include "population/PhagePolymorphPopulation.h"
#include "strategies/IncreaserTable.h"

StrategyHolder::StrategyHolder(std::string name) : name_(std::move(name)), increaser_(IncreaserTable::create(name_)) {
    // Phages grow by their own rule, never through a trophic strategy: their
    // holder has no strategy by design and nothing is reported.
    if (!increaser_ && name_ != PhagePolymorphPopulation::TROPHIC_NAME)
        std::cerr << "No such increaser: " << name_ << "\tno Processor has been created\n";
}

StrategyHolder::~StrategyHolder() = default;

StrategyHolder::WorkingLists& StrategyHolder::lists() {
    thread_local WorkingLists lists;
    return lists;
}

void StrategyHolder::grow(PolymorphPopulation& population) {
    if (!increaser_) return;
    GenotypeGrowth::grow(*this, population);
}
