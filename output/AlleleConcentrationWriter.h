#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "output/HistoryView.h"

class OutputFiles;
class PolymorphPopulation;
class StatisticsContext;

// Writes the allele concentration tables of the genotype-list model: per site,
// population and gene slot under "statistics/monomorph_concentration/", and per
// template and gene slot over the whole lattice under
// "statistics/global_monomorph_concentration/". A file's first line is the
// header "Al.values:" followed by "\t" and every allele value known so far; a
// data line is a generation label followed by "\t" and the concentration of
// every header allele (4 significant digits, 0 when absent). The whole-lattice
// files hold shares of the template's total size.
class AlleleConcentrationWriter {
public:
    // A writer over the history's allele tables (nothing owned).
    AlleleConcentrationWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Creates (emptying) the site's files with the header of the newest table.
    void writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z);
    // Creates (emptying) the whole-lattice files with the header of the newest
    // totals.
    void writeGlobalHeaders();
    // Widens every site file's header by the allele values of the newest table
    // that it lacks (former data lines get "\t0" per added value), appends one
    // line per buffered table, and empties the site tables.
    void appendSiteConcentrations();
    // The same for the whole-lattice files, dividing by the template's size in
    // the swap's whole-lattice size table (0 when that size is 0); empties the
    // whole-lattice tables.
    void appendGlobalShares(const HistoryView::SizeTable& latticeSizes);

    // The header values of a header line: the tab-separated values after the
    // token "Al.values:".
    static std::vector<float> parseHeader(const std::string& line);

private:
    // The value written for concentration c of table k of a series of m.
    using Scale = std::function<double(size_t k, size_t m, double c)>;
    // Brings one file up to date: header widening and the lines of `series`,
    // whose concentrations are written scaled by `scale` (null: as
    // recorded, the printed form itself when the series keeps one).
    void appendSeries(const std::string& path, const HistoryView::AlleleSeries& series, size_t slot,
                      const Scale* scale);
    // Creates the directory `path` the first time a file needs it (ready tells).
    void makeDirectoryOnce(bool& ready, const char* path);
    // Calls visit(slot, gene name) for every named gene slot of a population.
    static void forEachSlot(const PolymorphPopulation& population,
                            const std::function<void(size_t, const std::string&)>& visit);
    // The named gene slots of a population (slot number, gene name).
    using SlotNames = std::vector<std::pair<size_t, std::string>>;
    // Calls visit(population number, its named slots, its series) for every
    // population of the site (as captured in the context) that has recorded
    // tables.
    void forEachSitePopulation(
        uint64_t x, uint64_t y, uint64_t z,
        const std::function<void(size_t, const SlotNames&, const HistoryView::AlleleSeries&)>& visit);
    // Writes a file anew with the header of slot `slot` of `table`.
    void writeHeader(const std::string& path, const AlleleTableView& table, size_t slot);

    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
