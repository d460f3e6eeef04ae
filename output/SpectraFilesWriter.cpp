#include "output/OutputFiles.h"
#include "output/SpectraFilesWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "output/GeneralNumber.h"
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
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(snapshots.size());
    // The snapshots are read in order, a run of snapshots sharing one copy
    // of its allele values: a snapshot whose values are that very copy
    // equals the one before unless a value is not a number (which equals
    // nothing), found once per copy.
    std::span<const float> previous;
    bool previousEqualsItself = true;
    snapshots.forEach(0, [&](size_t k, const SpectrumSnapshotView& snapshot) {
        const int64_t label = first + static_cast<int64_t>(k);
        const std::span<const float> concentrations = snapshot.concentrations;
        // The line in place: the label, then every concentration after a
        // tab, its text copied when the value was printed lately.
        char* const start =
            text_.reserve(TextBuffer::integerRoom + concentrations.size() * (1 + generalRoom) + 1);
        char* at = start + TextBuffer::writeInteger(start, label);
        for (size_t c = 0; c < concentrations.size(); ++c) {
            *at++ = '\t';
            at += printed_.write(at, concentrations[c]);
        }
        *at++ = '\n';
        text_.advance(static_cast<size_t>(at - start));
        const std::span<const float> values = snapshot.values;
        const bool sameCopy = values.data() == previous.data() && values.size() == previous.size();
        const bool same = k > 0 && (sameCopy ? previousEqualsItself : std::ranges::equal(values, previous));
        if (!sameCopy) {
            previous = values;
            previousEqualsItself = std::ranges::none_of(values, [](float v) { return std::isnan(v); });
        }
        if (same) return;
        valuesText_.putInteger(label);
        for (float value : values) {
            valuesText_.put('\t');
            valuesText_.putGeneral(value);
        }
        valuesText_.put('\n');
    });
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
