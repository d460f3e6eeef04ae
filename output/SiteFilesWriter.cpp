/*
 * Writes the per-site output in two passes. The spectra pass computes the whole-lattice sums from
 * every site record before any site spectra file is written. The substrate pass formats each
 * site's lines directly into a reserved region of the buffer, then marks the site's record as
 * written. One PrintedFloats cache serves the whole lattice, so values that repeat across sites
 * reuse their text.
 */
#include "output/OutputFiles.h"
#include "output/SiteFilesWriter.h"

#include <cstring>
#include <span>

#include "output/GlobalSpectraStats.h"
#include "output/PrintedFloats.h"
#include "output/SpectraFilesWriter.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"

SiteFilesWriter::SiteFilesWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

void SiteFilesWriter::appendSpectra(const HistoryView::SizeTable& latticeSizes) {
    // The sums first: the site files may give the sites' records back as
    // they are written.
    GlobalSpectraStats::calculate(history_, context_.templates, latticeSizes);
    SpectraFilesWriter spectra(history_, context_, files_);
    spectra.appendSiteSpectra();
    spectra.appendGlobalSpectra();
}

void SiteFilesWriter::appendSubstrateDumps() {
    TextBuffer text;
    TextFile out;
    PrintedFloats printed;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                const std::string path = StatisticsPaths::siteSubstrates(x, y, z);
                files_.openAppend(out, path);
                const SiteRecord& record = history_.siteRecord(x, y, z);
                for (size_t t = 0; t < record.entries(); ++t) {
                    // The line in place: "NS\t", every nonspecific value and
                    // a tab, "SS\t", every specific value and a tab.
                    const std::span<const float> ns = record.ns(t);
                    const std::span<const float> ss = record.ss(t);
                    // Room for the worst case: 7 for the two labels and the newline (3 + 3 + 1),
                    // plus generalRoom characters and a tab for each value. With 2 nonspecific and
                    // 3 specific values, that is 7 + 5 × (generalRoom + 1).
                    char* const start = text.reserve(7 + (ns.size() + ss.size()) * (generalRoom + 1));
                    char* at = start;
                    std::memcpy(at, "NS\t", 3);
                    at += 3;
                    for (float value : ns) {
                        at += printed.write(at, value);
                        *at++ = '\t';
                    }
                    std::memcpy(at, "SS\t", 3);
                    at += 3;
                    for (float value : ss) {
                        at += printed.write(at, value);
                        *at++ = '\t';
                    }
                    *at++ = '\n';
                    // Commits only the characters actually written, which is usually far fewer
                    // than were reserved.
                    text.advance(static_cast<size_t>(at - start));
                }
                text.writeTo(out);
                files_.close(out, path);
                // Comes after the file is closed, so the site's dump is complete before its record
                // is released.
                history_.siteRecordWritten(x, y, z);
            }
}
