#pragma once
#include <cstdint>
#include <vector>

#include "output/HistoryView.h"

class OutputFiles;
class StatisticsContext;

// Writes the population-size tables at a swap: one line per buffered
// generation in every site's "_popSize.txt" and in the whole-lattice
// "popSize.txt", one column per template. Sizes are placed in the column of
// their population's template; positions without a template, or beyond the
// site's current registry, are left out.
class PopulationSizeWriter {
public:
    // A writer over the history's buffers (nothing owned).
    PopulationSizeWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Appends the buffered generations to every table and returns the
    // whole-lattice size table (one row per buffered generation of the site at
    // (0, 0, 0), one column per template), which the whole-lattice allele
    // writers of the same swap divide by.
    HistoryView::SizeTable append();

private:
    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
