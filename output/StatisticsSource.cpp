/*
 * One file-scope pointer holds the registered source: setCurrent overwrites it and current reads
 * it.
 */
#include "output/StatisticsSource.h"

namespace {
StatisticsSource* registered = nullptr;
}  // namespace

StatisticsSource* StatisticsSource::current() { return registered; }

void StatisticsSource::setCurrent(StatisticsSource* source) { registered = source; }
