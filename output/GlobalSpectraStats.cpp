#include "output/OutputFiles.h"
#include "output/GlobalSpectraStats.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <tuple>

#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

namespace {

// Adds `amount` to the allele of value v (within the tolerance), or inserts
// the allele keeping the values ascending. The values well below v (by more
// than four tolerances) can neither match nor end the search: the walk starts
// after them, found by bisection, so that a spectrum of n alleles costs
// log n per added allele instead of n.
void addAllele(SpectrumSnapshot& snapshot, float value, double amount, float tolerance, size_t hint) {
    std::vector<float>& values = snapshot.values;
    std::vector<float>& concentrations = snapshot.concentrations;
    // The usual case first: the allele at the hinted position matches, and
    // the one before it lies below v out of the tolerance (so does every one
    // before it): the walk below would find that match first.
    if (hint < values.size() && std::fabs(values[hint] - value) <= tolerance &&
        (hint == 0 || (values[hint - 1] <= value && !(std::fabs(values[hint - 1] - value) <= tolerance)))) {
        concentrations[hint] = static_cast<float>(static_cast<double>(concentrations[hint]) + amount);
        return;
    }
    size_t position = 0;
    if (tolerance >= 0.0f && std::isfinite(tolerance) && std::isfinite(value))
        position = static_cast<size_t>(std::lower_bound(values.begin(), values.end(), value - 4.0f * tolerance) -
                                       values.begin());
    for (; position < values.size(); ++position) {
        if (std::fabs(values[position] - value) <= tolerance) {
            concentrations[position] = static_cast<float>(static_cast<double>(concentrations[position]) + amount);
            return;
        }
        if (values[position] > value) break;
    }
    const auto at = static_cast<std::ptrdiff_t>(position);
    values.insert(values.begin() + at, value);
    concentrations.insert(concentrations.begin() + at, static_cast<float>(amount));
}

}  // namespace

void GlobalSpectraStats::calculate(const HistoryView& history, PopulationRegistry* templates,
                                   const HistoryView::SizeTable& latticeSizes) {
    const size_t rows = latticeSizes.size();
    if (rows == 0 || !templates) return;
    std::vector<SpectrumRecord>& global = history.globalSpectraRecords();

    // One whole-lattice record per template gene, in the order the genes are
    // first met (site order, then record order).
    using Key = std::tuple<int32_t, int32_t, int32_t>;
    std::map<Key, size_t> recordOf;
    // The sums are built as lists, one per record and generation, and stored
    // into the records at the end.
    std::vector<std::vector<SpectrumSnapshot>> sums(global.size());
    for (size_t i = 0; i < global.size(); ++i) {
        recordOf.emplace(Key{global[i].templateIndex, global[i].geneType, global[i].geneIndex}, i);
        for (size_t k = 0; k < global[i].snapshots.size(); ++k) {
            const SpectrumSnapshotView snapshot = global[i].snapshots[k];
            sums[i].push_back(SpectrumSnapshot{{snapshot.values.begin(), snapshot.values.end()},
                                               {snapshot.concentrations.begin(), snapshot.concentrations.end()}});
        }
    }

    auto hasTemplate = [&](const SpectrumRecord& record) {
        return record.templateIndex >= 0 && static_cast<size_t>(record.templateIndex) < templates->size() &&
               !record.snapshots.empty();
    };

    for (uint64_t x = 0; x < history.nx(); ++x)
        for (uint64_t y = 0; y < history.ny(); ++y)
            for (uint64_t z = 0; z < history.nz(); ++z)
                for (const SpectrumRecord& record : history.spectraRecords(x, y, z)) {
                    if (!hasTemplate(record)) continue;
                    const Key key{record.templateIndex, record.geneType, record.geneIndex};
                    if (recordOf.count(key)) continue;
                    SpectrumRecord sum;
                    sum.popIndex = record.popIndex;
                    sum.templateIndex = record.templateIndex;
                    sum.geneType = record.geneType;
                    sum.geneIndex = record.geneIndex;
                    sum.name = record.name;
                    sum.tolerance = record.tolerance;
                    const std::span<const float> values = record.snapshots.front().values;
                    sums.emplace_back(rows, SpectrumSnapshot{std::vector<float>(values.begin(), values.end()),
                                                             std::vector<float>(values.size(), 0.0f)});
                    recordOf.emplace(key, global.size());
                    global.push_back(std::move(sum));

                    GeneList& genes = templates->at(static_cast<size_t>(record.templateIndex))
                                          .genome()
                                          .genes(static_cast<uint32_t>(record.geneType));
                    if (record.geneIndex >= 0 && static_cast<size_t>(record.geneIndex) < genes.size())
                        genes[static_cast<size_t>(record.geneIndex)].setMinValue(aggregationMark);
                }

    // A site's population sizes of every buffered generation, looked up
    // once for all its records.
    std::vector<std::span<const double>> siteSizes(rows);
    for (uint64_t x = 0; x < history.nx(); ++x)
        for (uint64_t y = 0; y < history.ny(); ++y)
            for (uint64_t z = 0; z < history.nz(); ++z) {
                const SiteRecord& site = history.siteRecord(x, y, z);
                bool sizesKnown = false;
                for (const SpectrumRecord& record : history.spectraRecords(x, y, z)) {
                    if (!hasTemplate(record)) continue;
                    if (!sizesKnown) {
                        for (size_t t = 0; t < rows; ++t) siteSizes[t] = site.sizes(t);
                        sizesKnown = true;
                    }
                    const size_t i = recordOf.at(Key{record.templateIndex, record.geneType, record.geneIndex});
                    const float tolerance = global[i].tolerance;
                    const size_t q = static_cast<size_t>(record.templateIndex);
                    const size_t p = static_cast<size_t>(record.popIndex);
                    const size_t m = record.snapshots.size();
                    std::vector<SpectrumSnapshot>& recordSums = sums[i];
                    // The last snapshot belongs to the last buffered generation.
                    record.snapshots.forEach(m > rows ? m - rows : 0, [&](size_t k, const SpectrumSnapshotView& snapshot) {
                        const size_t t = rows - m + k;
                        const double total = q < latticeSizes[t].size() ? latticeSizes[t][q] : 0.0;
                        if (total == 0.0) return;
                        const std::span<const double> sizes = siteSizes[t];
                        const double size = p < sizes.size() ? sizes[p] : 0.0;
                        if (size == 0.0) return;
                        SpectrumSnapshot& sum = recordSums[t];
                        const size_t count = std::min(snapshot.values.size(), snapshot.concentrations.size());
                        // addAllele's usual case (the allele at the same
                        // position matches) read through locals, which only
                        // an insertion changes.
                        const float* sumValues = sum.values.data();
                        float* sumConcentrations = sum.concentrations.data();
                        size_t sumSize = sum.values.size();
                        for (size_t b = 0; b < count; ++b) {
                            const double amount = static_cast<double>(snapshot.concentrations[b]) * size / total;
                            const float value = snapshot.values[b];
                            if (b < sumSize && std::fabs(sumValues[b] - value) <= tolerance &&
                                (b == 0 || (sumValues[b - 1] <= value &&
                                            !(std::fabs(sumValues[b - 1] - value) <= tolerance)))) {
                                sumConcentrations[b] =
                                    static_cast<float>(static_cast<double>(sumConcentrations[b]) + amount);
                                continue;
                            }
                            addAllele(sum, value, amount, tolerance, b);
                            sumValues = sum.values.data();
                            sumConcentrations = sum.concentrations.data();
                            sumSize = sum.values.size();
                        }
                    });
                }
                // Read for the last time here (see HistoryView::siteRecordWritten).
                history.siteRecordWritten(x, y, z);
            }

    for (size_t i = 0; i < global.size(); ++i) {
        global[i].snapshots.clear();
        for (const SpectrumSnapshot& sum : sums[i]) global[i].addSnapshot(sum);
    }
}
