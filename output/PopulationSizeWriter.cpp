/*
 * Walks every site in x, y, z order and turns each buffered size entry into a row indexed by
 * template. It appends that row to the site's own table and adds it into a whole-lattice table,
 * which is written last and returned. One TextBuffer and one TextFile are reused for all sites,
 * and each site file is opened for append and closed before the next site is read.
 */
#include "output/OutputFiles.h"
#include "output/PopulationSizeWriter.h"

#include <algorithm>
#include <optional>

#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"
#include "output/TemplateLookup.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

PopulationSizeWriter::PopulationSizeWriter(const HistoryView& history, const StatisticsContext& context,
                                           OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

HistoryView::SizeTable PopulationSizeWriter::append() {
    const size_t n = history_.bufferedGenerations();
    const size_t templateCount = context_.templateCount();
    // One row per buffered generation. A site entry at or beyond n still goes to the site's own
    // file but is not summed (see the t < n test below).
    HistoryView::SizeTable lattice(n, std::vector<double>(templateCount, 0.0));
    std::vector<double> row(templateCount, 0.0);
    TextBuffer text;
    TextFile out;
    for (uint64_t x = 0; x < history_.nx(); ++x) {
        for (uint64_t y = 0; y < history_.ny(); ++y) {
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                // The template of every position of the site's registry at the swap.
                const auto& populations = context_.populationsAt(history_.siteIndex(x, y, z));
                const std::string path = StatisticsPaths::sitePopulationSizes(x, y, z);
                files_.openAppend(out, path);
                const SiteRecord& record = history_.siteRecord(x, y, z);
                for (size_t t = 0; t < record.entries(); ++t) {
                    // Cleared for each entry, so a template that no position maps to prints 0
                    // rather than the previous entry's value.
                    std::fill(row.begin(), row.end(), 0.0);
                    const std::span<const double> entry = record.sizes(t);
                    // Bounded by both lengths, since an entry may hold more or fewer sizes than
                    // the registry has positions. When two positions share a template, the later
                    // position overwrites the earlier one rather than adding to it.
                    for (size_t p = 0; p < entry.size() && p < populations.size(); ++p) {
                        const int32_t q = populations[p].templateIndex;
                        if (q >= 0 && static_cast<size_t>(q) < templateCount) row[static_cast<size_t>(q)] = entry[p];
                    }
                    for (size_t q = 0; q < templateCount; ++q) {
                        if (t < n) lattice[t][q] += row[q];
                        text.putGeneral(row[q]);
                        text.put('\t');
                    }
                    text.put('\n');
                }
                // The buffer goes out once per site, after all of that site's lines are formatted.
                text.writeTo(out);
                files_.close(out, path);
            }
        }
    }

    // Written only after the site loop, because each total needs every site's row.
    files_.openAppend(out, StatisticsPaths::populationSizes);
    for (const std::vector<double>& totals : lattice) {
        for (double value : totals) {
            text.putGeneral(value);
            text.put('\t');
        }
        text.put('\n');
    }
    text.writeTo(out);
    files_.close(out, StatisticsPaths::populationSizes);
    return lattice;
}
