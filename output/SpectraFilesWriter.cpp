#include "output/OutputFiles.h"
#include "output/SpectraFilesWriter.h"

#include <algorithm>
#include <span>
#include <string>

#include "output/HistoryView.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"

SpectraFilesWriter::SpectraFilesWriter(const HistoryView& history, const StatisticsContext& context,
                                       OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

void SpectraFilesWriter::appendRecord(const SpectrumRecord& record, const std::string& path) {
    if (!files_.openAppend(file_, path)) return;
    // One walk over the snapshots builds both files' text: every snapshot's
    // concentrations, and its allele values when they differ from the
    // snapshot before (or it is the first).
    const SpectrumSeries& snapshots = record.snapshots;
    const size_t count = snapshots.size();
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(count);
    std::span<const float> previous;
    for (size_t k = 0; k < count; ++k) {
        const SpectrumSnapshotView snapshot = snapshots[k];
        const int64_t label = first + static_cast<int64_t>(k);
        text_.putInteger(label);
        for (float concentration : snapshot.concentrations) {
            text_.put('\t');
            text_.putGeneral(concentration);
        }
        text_.put('\n');
        const bool same = k > 0 && std::ranges::equal(snapshot.values, previous);
        previous = snapshot.values;
        if (same) continue;
        valuesText_.putInteger(label);
        for (float value : snapshot.values) {
            valuesText_.put('\t');
            valuesText_.putGeneral(value);
        }
        valuesText_.put('\n');
    }
    text_.writeTo(file_);
    files_.close(file_, path);

    valuesPath_.assign(path);
    if (valuesPath_.size() >= 4 && valuesPath_.compare(valuesPath_.size() - 4, 4, ".txt") == 0)
        valuesPath_.resize(valuesPath_.size() - 4);
    valuesPath_ += ".alleles.tsv";
    if (files_.openAppend(file_, valuesPath_)) {
        valuesText_.writeTo(file_);
        files_.close(file_, valuesPath_);
    }
    valuesText_.clear();
}

void SpectraFilesWriter::appendSiteSpectra() {
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                for (const SpectrumRecord& record : history_.spectraRecords(x, y, z))
                    appendRecord(record, StatisticsPaths::siteSpectrum(x, y, z, record.templateIndex, record.name));
                history_.spectraWritten(x, y, z);
            }
}

void SpectraFilesWriter::appendGlobalSpectra() {
    for (const SpectrumRecord& record : history_.globalSpectraRecords())
        appendRecord(record, StatisticsPaths::globalSpectrum(record.templateIndex, record.name));
}
