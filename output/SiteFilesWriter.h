#pragma once
#include "output/HistoryView.h"

class OutputFiles;
class StatisticsContext;

// Writes the per-site files of a swap: the site substrate dumps (both
// models) and, in the spectra model, the spectra of every site, summed into
// whole-lattice spectra that are written too.
class SiteFilesWriter {
public:
    // A writer over the history's buffers; appendSpectra fills and writes
    // the history's whole-lattice spectrum records (nothing owned).
    SiteFilesWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Appends to every site's "_dump.substr.txt" one line per buffered
    // generation of the site: "NS\t", its nonspecific concentrations, "SS\t",
    // its specific concentrations, each value followed by a tab. The last
    // writer to read the site records (see HistoryView::siteRecordWritten).
    void appendSubstrateDumps();
    // The whole-lattice spectra (summed into the history's records), every
    // site's spectra files, then the whole-lattice spectra files. `latticeSizes` is the
    // whole-lattice size table of this swap.
    void appendSpectra(const HistoryView::SizeTable& latticeSizes);

private:
    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
