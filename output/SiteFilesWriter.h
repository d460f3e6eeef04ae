#pragma once
#include "output/HistoryView.h"

class OutputFiles;
class StatisticsContext;

// Writes the per-site files of a swap. Mode 1 (genotype-list model) writes the
// site substrate dumps; mode 3 (spectra model) writes the dumps, then the
// spectra of every site, sums them into whole-lattice spectra and writes
// those.
class SiteFilesWriter {
public:
    // A writer over the history's buffers; mode 3 fills and writes the
    // history's whole-lattice spectrum records (nothing owned).
    SiteFilesWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Writes the files of the mode. `latticeSizes` is the whole-lattice size
    // table of this swap (used by mode 3).
    void append(int mode, const HistoryView::SizeTable& latticeSizes);
    // Appends to every site's "_dump.substr.txt" one line per buffered
    // generation of the site: "NS\t", its nonspecific concentrations, "SS\t",
    // its specific concentrations, each value followed by a tab.
    void appendSubstrateDumps();
    // The spectra part of mode 3: every site's spectra files, then the
    // whole-lattice spectra (summed into the history's records) and their
    // files.
    void appendSpectra(const HistoryView::SizeTable& latticeSizes);

private:
    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
