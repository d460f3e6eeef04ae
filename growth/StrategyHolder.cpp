#include "growth/StrategyHolder.h"

#include <iostream>

#include "growth/GenotypeGrowth.h"
#include "strategies/IncreaserTable.h"

StrategyHolder::StrategyHolder(std::string name) : name_(std::move(name)), increaser_(IncreaserTable::create(name_)) {
    if (!increaser_) std::cerr << "No such increaser: " << name_ << "\tno Processor has been created\n";
}

StrategyHolder::~StrategyHolder() = default;

void StrategyHolder::grow(PolymorphPopulation& population) {
    if (!increaser_) return;
    GenotypeGrowth::grow(*this, population);
}
