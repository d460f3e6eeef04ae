#include "output/OutputFiles.h"
#include "output/SpectraFilesWriter.h"

#include <algorithm>
#include <fstream>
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
    std::ofstream out;
    if (!files_.openAppend(out, path)) return;
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(record.snapshots.size());
    TextBuffer text;
    for (size_t k = 0; k < record.snapshots.size(); ++k) {
        text.putInteger(first + static_cast<int64_t>(k));
        for (float concentration : record.snapshots[k].concentrations) {
            text.put('\t');
            text.putGeneral(concentration);
        }
        text.put('\n');
    }
    text.writeTo(out);
    files_.close(out, path);

    std::ofstream values;
    std::string valuesPath = path;
    if (valuesPath.size() >= 4 && valuesPath.compare(valuesPath.size() - 4, 4, ".txt") == 0)
        valuesPath.resize(valuesPath.size() - 4);
    valuesPath += ".alleles.tsv";
    if (!files_.openAppend(values, valuesPath)) return;
    for (size_t k = 0; k < record.snapshots.size(); ++k) {
        const std::span<const float> alleles = record.snapshots[k].values;
        if (k > 0 && std::ranges::equal(alleles, record.snapshots[k - 1].values)) continue;
        text.putInteger(first + static_cast<int64_t>(k));
        for (float value : alleles) {
            text.put('\t');
            text.putGeneral(value);
        }
        text.put('\n');
    }
    text.writeTo(values);
    files_.close(values, valuesPath);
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
