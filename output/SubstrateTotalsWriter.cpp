#include "output/OutputFiles.h"
#include "output/SubstrateTotalsWriter.h"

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
    TextBuffer text;
    // One class of substrates: the mean of every substrate over the lattice.
    auto writeMeans = [&](size_t t, size_t count, bool nonspecific) {
        for (size_t s = 0; s < count; ++s) {
            float sum = 0.0f;
            for (uint64_t x = 0; x < history_.nx(); ++x) {
                for (uint64_t y = 0; y < history_.ny(); ++y) {
                    for (uint64_t z = 0; z < history_.nz(); ++z) {
                        const SiteRecord& record = history_.siteRecord(x, y, z);
                        if (t >= record.entries()) continue;
                        const std::span<const float> values = nonspecific ? record.ns(t) : record.ss(t);
                        sum += v0 * (s < values.size() ? values[s] : 0.0f);
                    }
                }
            }
            text.putGeneral(sum / volume);
            text.put('\t');
        }
    };
    for (size_t t = 0; t < n; ++t) {
        text.put("NS\t");
        writeMeans(t, context_.nsNames.size(), true);
        text.put("SS\t");
        writeMeans(t, context_.ssNames.size(), false);
        text.put('\n');
    }
    text.writeTo(out);
    files_.close(out, StatisticsPaths::substrateTotals);
}
