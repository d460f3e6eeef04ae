/*
 * Writes the lattice-mean concentration of every substrate for each buffered generation to the
 * substrate totals file. append() adds up V0-weighted concentrations from every site record into
 * one row per generation, with the nonspecific substrates first and the specific ones after. It
 * then divides each sum by the context's volume and formats all rows into one TextBuffer, which is
 * handed to the file at once. The writer holds references only, so the history, context and files
 * must outlive it.
 */
#include "output/OutputFiles.h"
#include "output/SubstrateTotalsWriter.h"

#include <algorithm>
#include <span>
#include <vector>

#include "output/HistoryView.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"
#include "world/Environment.h"


SubstrateTotalsWriter::SubstrateTotalsWriter(const HistoryView& history, const StatisticsContext& context,
                                             OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

void SubstrateTotalsWriter::append() {
    const size_t n = history_.bufferedGenerations();
    const float v0 = context_.firstSiteVolume();
    const float volume = context_.volume;

    TextFile out;
    files_.openAppend(out, StatisticsPaths::substrateTotals);
    // The mean of every substrate over the lattice per generation: the sums
    // are taken in one pass over the sites (each site's generations lie
    // together), every sum adding its sites in lattice order.
    const size_t nsCount = context_.nsNames.size();
    const size_t ssCount = context_.ssNames.size();
    const size_t columns = nsCount + ssCount;
    std::vector<float> sums(n * columns, 0.0f);
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                const SiteRecord& record = history_.siteRecord(x, y, z);
                // A site with fewer than n entries adds nothing to the later rows, which keep
                // their starting zero.
                const size_t entries = std::min(n, record.entries());
                for (size_t t = 0; t < entries; ++t) {
                    float* row = sums.data() + t * columns;
                    const std::span<const float> ns = record.ns(t);
                    // Every site is weighted by the volume of site (0, 0, 0). A record with a
                    // shorter list counts the missing substrates as 0. Example: two sites with
                    // ns[0] of 1 and 3, V0 = 2 and a volume of 4 give a sum of 8 and a printed
                    // mean of 2.
                    for (size_t s = 0; s < nsCount; ++s) row[s] += v0 * (s < ns.size() ? ns[s] : 0.0f);
                    const std::span<const float> ss = record.ss(t);
                    for (size_t s = 0; s < ssCount; ++s) row[nsCount + s] += v0 * (s < ss.size() ? ss[s] : 0.0f);
                }
            }
    TextBuffer text;
    for (size_t t = 0; t < n; ++t) {
        const float* row = sums.data() + t * columns;
        text.put("NS\t");
        for (size_t s = 0; s < nsCount; ++s) {
            text.putGeneral(row[s] / volume);
            text.put('\t');
        }
        text.put("SS\t");
        for (size_t s = 0; s < ssCount; ++s) {
            text.putGeneral(row[nsCount + s] / volume);
            text.put('\t');
        }
        text.put('\n');
    }
    text.writeTo(out);
    files_.close(out, StatisticsPaths::substrateTotals);
}
