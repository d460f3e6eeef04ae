#pragma once

class HistoryView;
class OutputFiles;
class StatisticsContext;

// Writes "dump.substr.txt" at a swap: per buffered generation the line
// "NS\t", the mean concentration of every nonspecific substrate over the
// lattice, "SS\t" and the same for the specific substrates, each value followed
// by a tab. A mean is the single-precision sum over the sites of
// V0 * concentration divided by the declared volume, V0 the volume of the site
// at (0, 0, 0). A site without entry t adds nothing to line t.
class SubstrateTotalsWriter {
public:
    // A writer over the history's buffers (nothing owned).
    SubstrateTotalsWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);
    // Appends one line per buffered generation.
    void append();

private:
    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
