#pragma once
#include <cstddef>
#include <string>

class HistoryView;
class OutputFiles;
class StatisticsContext;

// Writes the biographies under "statistics/biography/": one file per
// nonspecific substrate, per specific substrate and per template, one column
// per site. A substrate's file is named after the substrate; a template's
// after its POP_NAME, or "Pop", "Inf" or "Phage" (by its kind) followed by its
// index + 1.
class BiographyWriter {
public:
    // A writer over the history's buffers (nothing owned).
    BiographyWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Writes every biography file anew with its header line: the name, a tab,
    // then "(x, y, z)\t" for every site, then an end of line.
    void writeHeaders();
    // Appends one line per buffered generation to every biography file: the
    // generation label and a tab, then every site's value followed by a tab
    // (0 for a site without that substrate value or population).
    void append();
    // Settles the files' names: a name taken by an earlier subject gets a
    // distinct file, which the log notes once (append does the same; a swap
    // calls this first so that the notice keeps its place in the log).
    void settleFileNames();

    // The biography name of template q. A template of an unknown kind writes
    // "Bad population type in printForEachSubstrateAndPopulationStatistics()\n"
    // to std::cerr and is named by q + 1 alone.
    static std::string templateName(const StatisticsContext& context, size_t q);

    // The number of values (sites times generations) append gathers before
    // it lays them out, 0 for the default (about a megabyte of them): tests
    // set it small to cross the ends of the gathered stretches.
    static void limitGathering(size_t values);

private:
    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
