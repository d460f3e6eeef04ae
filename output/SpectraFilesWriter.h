#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/PrintedFloats.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"

class HistoryView;
class OutputFiles;
class SpectrumRecord;
class StatisticsContext;

// Writes the allele spectra of the spectra model at a swap: every site's gene
// spectra into "statistics/spectra/" and the whole-lattice spectra into
// "statistics/global_spectra/". A record of m snapshots appends m lines
// labelled generation - m ... generation - 1; a line is the label followed by
// "\t" and the concentration of every allele (no trailing tab). Beside every
// spectrum file, "<file>.alleles.tsv" names the allele values of its columns:
// a line "label\tv1\tv2..." (no trailing tab) for the first snapshot of every
// swap and for every snapshot whose allele values differ from the one before;
// the values hold from that generation until the next line.
class SpectraFilesWriter {
public:
    // A writer over the history's records (nothing owned).
    SpectraFilesWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Appends the snapshots of every site's records, sites in site order
    // (the last reader of a site's records: see HistoryView::spectraWritten).
    void appendSiteSpectra();
    // Appends the snapshots of the whole-lattice records.
    void appendGlobalSpectra();

private:
    // Appends the lines of one record to the file `path`, and its allele
    // values to `path` with ".txt" replaced by ".alleles.tsv".
    void appendRecord(const SpectrumRecord& record, const std::string& path);

    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
    // Reused from record to record: the texts of both files, the file and
    // the values path.
    TextBuffer text_;
    TextBuffer valuesText_;
    TextFile file_;
    std::string valuesPath_;
    // The texts of the concentrations printed lately, shared by every
    // column, gene and site of the swap.
    PrintedFloats printed_;
};
