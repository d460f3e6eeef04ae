#include "output/AlleleConcentrationWriter.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "output/Decimal4.h"
#include "output/GeneSlots.h"
#include "output/OutputFiles.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

namespace {

const char* const headerToken = "Al.values:";

// An allele value as a header shows it: six significant digits, read back.
// Headers are compared and looked up by this value, so an allele with more
// digits (1234.567 shows as 1234.57) stays one column across swaps.
float printedValue(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return std::strtof(text, nullptr);
}

// The same value through a small memory of recent answers: a swap asks for
// the same few allele values millions of times. Keyed by the bit pattern, so
// that every float (signed zeros, not-a-number) keeps its own answer.
float asPrinted(float value) {
    struct Entry {
        uint32_t bits;
        float printed;
        bool valid;
    };
    constexpr size_t size = 1024;  // 2^10 entries: the top 10 bits of the hash
    thread_local std::array<Entry, size> memory{};
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Multiplicative hashing: short decimal values (0.5, 1, 2, ...) differ only
    // in their high bits.
    Entry& entry = memory[(bits * 0x9E3779B1u) >> 22];
    if (!entry.valid || entry.bits != bits) entry = {bits, printedValue(value), true};
    return entry.printed;
}

// Pairs of one table as the header shows their values, the first pair of
// each allele only; looked up in order of appearance like AlleleTable does
// while a table is small, so small slots need neither a table nor an
// allocation per generation.
constexpr size_t linearLimit = 32;

}  // namespace

void AlleleConcentrationWriter::makeDirectoryOnce(bool& ready, const char* path) {
    if (ready) return;
    files_.ensureDirectory(path);
    ready = true;
}

AlleleConcentrationWriter::AlleleConcentrationWriter(const HistoryView& history, const StatisticsContext& context,
                                                     OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

std::vector<float> AlleleConcentrationWriter::parseHeader(const std::string& line) {
    std::vector<float> values;
    size_t start = line.find('\t');
    while (start != std::string::npos) {
        ++start;
        size_t end = line.find('\t', start);
        std::string field = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!field.empty() && field.back() == '\r') field.pop_back();
        char* parsed = nullptr;
        const float value = std::strtof(field.c_str(), &parsed);
        if (!field.empty() && parsed != field.c_str()) values.push_back(value);
        start = end;
    }
    return values;
}

void AlleleConcentrationWriter::writeHeader(const std::string& path, const AlleleTableView& table, size_t slot) {
    std::ofstream out;
    std::vector<float>& kept = history_.alleleHeaders()[path];
    kept.clear();
    if (!files_.openTruncate(out, path)) {
        history_.alleleHeaders().erase(path);
        return;
    }
    out << headerToken;
    for (const AlleleTable::Pair& pair : table.slot(slot)) {
        out << '\t' << pair.value;
        kept.push_back(asPrinted(pair.value));
    }
    out << '\n';
    files_.close(out, path);
}

void AlleleConcentrationWriter::forEachSlot(const PolymorphPopulation& population,
                                            const std::function<void(size_t, const std::string&)>& visit) {
    const GeneSlots slots = GeneSlots::of(population);
    for (size_t s = 0; s < slots.count(); ++s) {
        std::string name;
        if (slots.nameOf(population.genome(), s, name)) visit(s, name);
    }
}

void AlleleConcentrationWriter::forEachSitePopulation(
    uint64_t x, uint64_t y, uint64_t z,
    const std::function<void(size_t, const SlotNames&, const HistoryView::AlleleSeries&)>& visit) {
    const auto& populations = context_.populationsAt(history_.siteIndex(x, y, z));
    const std::vector<HistoryView::AlleleSeries>& records = history_.monomorphRecords(x, y, z);
    for (size_t p = 0; p < populations.size() && p < records.size(); ++p)
        if (!records[p].empty()) visit(p, populations[p].slots, records[p]);
}

void AlleleConcentrationWriter::writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z) {
    bool directoryReady = false;
    forEachSitePopulation(x, y, z, [&](size_t p, const SlotNames& slots, const HistoryView::AlleleSeries& series) {
        for (const auto& [s, name] : slots) {
            makeDirectoryOnce(directoryReady, StatisticsPaths::concentrationDirectory);
            writeHeader(StatisticsPaths::siteConcentration(x, y, z, static_cast<int64_t>(p), name), series.back(), s);
        }
    });
}

void AlleleConcentrationWriter::writeGlobalHeaders() {
    const std::vector<HistoryView::AlleleSeries>& totals = history_.monomorphTotals();
    bool directoryReady = false;
    for (size_t q = 0; q < context_.templateCount() && q < totals.size(); ++q) {
        if (totals[q].empty()) continue;
        forEachSlot(context_.templates->at(q), [&](size_t s, const std::string& name) {
            makeDirectoryOnce(directoryReady, StatisticsPaths::globalConcentrationDirectory);
            writeHeader(StatisticsPaths::globalConcentration(static_cast<int64_t>(q), name), totals[q].back(), s);
        });
    }
}

void AlleleConcentrationWriter::appendSeries(const std::string& path, const HistoryView::AlleleSeries& series,
                                             size_t slot, const Scale* scale) {
    if (series.empty()) return;
    // The header as it stands, widened by the newest table's new values. The
    // history keeps every header this run wrote; a file it does not know is
    // read (a file that cannot be read counts as empty).
    std::map<std::string, std::vector<float>>& headers = history_.alleleHeaders();
    auto kept = headers.find(path);
    std::ifstream in;
    std::string firstLine;
    std::vector<float> header;
    if (kept != headers.end()) {
        header = kept->second;
    } else {
        in.open(path);
        std::getline(in, firstLine);
        header = parseHeader(firstLine);
    }
    const bool existing = kept != headers.end() || !firstLine.empty();
    const size_t former = header.size();
    // A value is known when a header value (former or just added) is the
    // same allele: looked up in an allele table of the header's values, so
    // that thousands of alleles cost n log n.
    AlleleTable known(1);
    for (float value : header) known.add(0, value, 0.0);
    for (const AlleleTable::Pair& pair : series.back().slot(slot)) {
        const float printed = asPrinted(pair.value);
        if (known.concentrationOf(0, printed)) continue;
        header.push_back(printed);
        known.add(0, printed, 0.0);
    }
    const size_t added = header.size() - former;

    std::ofstream out;
    if (added > 0 || !existing) {
        // Rewrite: the widened header, then every former data line padded
        // with a 0 per added value.
        if (!in.is_open()) {
            in.open(path);
            std::getline(in, firstLine);
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
        in.close();
        headers.erase(path);
        if (!files_.openTruncate(out, path)) return;
        std::vector<float>& printed = headers[path];
        out << headerToken;
        for (float value : header) {
            out << '\t' << value;
            printed.push_back(asPrinted(value));
        }
        out << '\n';
        for (const std::string& line : lines) {
            out << line;
            for (size_t a = 0; a < added; ++a) out << "\t0";
            out << '\n';
        }
    } else {
        in.close();
        if (!files_.openAppend(out, path)) return;
    }

    out.precision(4);
    const size_t m = series.size();
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(m);
    // Per header allele of a table: the position of its first pair.
    struct Shown {
        float value;
        size_t position;
    };
    std::array<Shown, linearLimit> few{};
    TextBuffer text;
    for (size_t k = 0; k < m; ++k) {
        // The table's alleles as the header shows them: a short list searched
        // in order, or a table for look-ups in n log n when the slot is large
        // (holding each allele's position as its concentration).
        const AllelePairs pairs = series[k].slot(slot);
        const bool small = pairs.size() <= linearLimit;
        size_t fewCount = 0;
        std::optional<AlleleTable> printed;
        if (small) {
            for (size_t p = 0; p < pairs.size(); ++p) {
                const float value = asPrinted(pairs.valueAt(p));
                bool known = false;
                for (size_t i = 0; i < fewCount && !known; ++i) known = AlleleTable::sameAllele(few[i].value, value);
                if (!known) few[fewCount++] = {value, p};
            }
        } else {
            printed.emplace(1);
            for (size_t p = 0; p < pairs.size(); ++p) {
                const float value = asPrinted(pairs.valueAt(p));
                if (!printed->concentrationOf(0, value)) printed->add(0, value, static_cast<double>(p));
            }
        }
        auto positionOf = [&](float value) -> std::optional<size_t> {
            if (!small) {
                const std::optional<double> position = printed->concentrationOf(0, value);
                if (!position) return std::nullopt;
                return static_cast<size_t>(*position);
            }
            for (size_t i = 0; i < fewCount; ++i)
                if (AlleleTable::sameAllele(few[i].value, value)) return few[i].position;
            return std::nullopt;
        };
        const ConcentrationList& concentrations = pairs.concentrations();
        const bool asStored = scale == nullptr && concentrations.isPrinted();
        text.putInteger(first + static_cast<int64_t>(k));
        for (float value : header) {
            const std::optional<size_t> position = positionOf(value);
            if (!position) {
                text.put("\t0");
                continue;
            }
            text.put('\t');
            if (asStored) {
                // Kept as printed: the text itself.
                char number[Decimal4::maxLength];
                text.put(std::string_view(number, concentrations.printedAt(*position).write(number)));
            } else {
                const double concentration = concentrations[*position];
                text.putGeneral(scale == nullptr ? concentration : (*scale)(k, m, concentration), 4);
            }
        }
        text.put('\n');
    }
    text.writeTo(out);
    files_.close(out, path);
}

void AlleleConcentrationWriter::appendSiteConcentrations() {
    bool directoryReady = false;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                forEachSitePopulation(
                    x, y, z, [&](size_t p, const SlotNames& slots, const HistoryView::AlleleSeries& series) {
                        for (const auto& [s, name] : slots) {
                            makeDirectoryOnce(directoryReady, StatisticsPaths::concentrationDirectory);
                            appendSeries(StatisticsPaths::siteConcentration(x, y, z, static_cast<int64_t>(p), name),
                                         series, s, nullptr);
                        }
                    });
                // Written: the site's storage goes back to the recording.
                history_.clearMonomorphRecords(x, y, z);
            }
}

void AlleleConcentrationWriter::appendGlobalShares(const HistoryView::SizeTable& latticeSizes) {
    const std::vector<HistoryView::AlleleSeries>& totals = history_.monomorphTotals();
    const size_t rows = latticeSizes.size();
    bool directoryReady = false;
    for (size_t q = 0; q < context_.templateCount() && q < totals.size(); ++q) {
        if (totals[q].empty()) continue;
        // The last table of a series belongs to the last buffered generation.
        const Scale share = [&latticeSizes, rows, q](size_t k, size_t m, double c) {
            if (k + rows < m) return 0.0;
            const size_t row = rows - m + k;
            const double total = q < latticeSizes[row].size() ? latticeSizes[row][q] : 0.0;
            return total == 0.0 ? 0.0 : c / total;
        };
        forEachSlot(context_.templates->at(q), [&](size_t s, const std::string& name) {
            makeDirectoryOnce(directoryReady, StatisticsPaths::globalConcentrationDirectory);
            appendSeries(StatisticsPaths::globalConcentration(static_cast<int64_t>(q), name), totals[q], s, &share);
        });
    }
    history_.clearMonomorphTotals();
}
