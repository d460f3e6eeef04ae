#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "output/AlleleTable.h"
#include "output/HistoryView.h"
#include "output/StatisticsContext.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"

class OutputFiles;
class PolymorphPopulation;

// Writes the allele concentration tables of the genotype-list model: per site,
// population and gene slot under "statistics/monomorph_concentration/", and per
// template and gene slot over the whole lattice under
// "statistics/global_monomorph_concentration/". A file's first line is the
// header "Al.values:" followed by "\t" and every allele value known so far; a
// data line is a generation label followed by "\t" and the concentration of
// every header allele (4 significant digits, 0 when absent). The whole-lattice
// files hold shares of the template's total size. One writer serves many
// files: its text, file and look-up tables are reused from file to file.
class AlleleConcentrationWriter {
public:
    // A writer over the history's allele tables (nothing owned).
    AlleleConcentrationWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Creates (emptying) the site's files with the header of the newest table.
    void writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z);
    // The same with the site's populations as given (instead of as captured
    // in the context).
    void writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z,
                          std::span<const StatisticsContext::SitePopulation> populations);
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
    // The shares of one template's whole-lattice tables: concentration c of
    // table k of a series of m tables divided by the template's size in the
    // matching row of the swap's size table (0 when that size is 0 or the
    // table has no row).
    struct Shares {
        const HistoryView::SizeTable* latticeSizes;
        size_t templateIndex;
        double of(size_t k, size_t m, double c) const;
    };
    // Brings one file up to date: header widening and the lines of `series`,
    // whose concentrations are written as shares (null: as recorded, the
    // printed form itself when the series keeps one).
    void appendSeries(const std::string& path, const HistoryView::AlleleSeries& series, size_t slot,
                      const Shares* shares);
    // Rewrites the file with the widened header `header` (former values and
    // then `added` new ones); every former data line gets "\t0" per added
    // value. The text is left in text_ for the data lines; false when the
    // file cannot be opened (its kept header is forgotten).
    bool rewrite(const std::string& path, const std::vector<float>& header, size_t added, bool formerRead);
    // Creates the directory `path` the first time a file needs it (ready tells).
    void makeDirectoryOnce(bool& ready, const char* path);
    // The tables of `series`, oldest first, looked up once for all the
    // series' slots: kept until another series is asked for (or the series
    // is emptied, which forgets them).
    const std::vector<AlleleTableView>& viewsOf(const HistoryView::AlleleSeries& series);
    // Writes a file anew with the header of slot `slot` of `table`.
    void writeHeader(const std::string& path, const AlleleTableView& table, size_t slot);

    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
    // Reused from file to file: the file's text, the file, the file's former
    // text when it is read, the header under construction, and tables of the
    // header's values and of one table's values (their positions).
    TextBuffer text_;
    TextFile file_;
    std::string formerText_;
    std::vector<float> header_;
    AlleleTable known_;
    AlleleTable shown_;
    // The values (bit patterns) of the table last looked up and, per header
    // value, its position in that table (-1: absent).
    std::vector<uint32_t> tableBits_;
    std::vector<int64_t> positions_;
    // The tables of the series last asked for (see viewsOf).
    const HistoryView::AlleleSeries* viewsOf_ = nullptr;
    std::vector<AlleleTableView> views_;
};
