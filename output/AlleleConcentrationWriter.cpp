#include "output/AlleleConcentrationWriter.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "output/Decimal4.h"
#include "output/GeneSlots.h"
#include "output/OutputFiles.h"
#include "output/StatisticsPaths.h"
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

// Reads the whole file `path` into `text` (emptied first; left empty when the
// file cannot be read).
void readWhole(const std::string& path, std::string& text) {
    text.clear();
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return;
    constexpr size_t chunk = 1 << 16;
    for (;;) {
        const size_t at = text.size();
        text.resize(at + chunk);
        const ssize_t got = ::read(descriptor, text.data() + at, chunk);
        if (got < 0 && errno == EINTR) {
            text.resize(at);
            continue;
        }
        text.resize(at + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) break;
    }
    ::close(descriptor);
}

// The text up to the first end of line (all of it when there is none).
std::string_view firstLineOf(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

const std::vector<AlleleTableView>& AlleleConcentrationWriter::viewsOf(const HistoryView::AlleleSeries& series) {
    if (viewsOf_ == &series && views_.size() == series.size()) return views_;
    views_.clear();
    for (size_t k = 0; k < series.size(); ++k) views_.push_back(series[k]);
    viewsOf_ = &series;
    return views_;
}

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
    HistoryView::HeaderMemory& headers = history_.alleleHeaders();
    if (!files_.openTruncate(file_, path)) {
        headers.erase(path);
        return;
    }
    HistoryView::HeaderMemory::Values& kept = headers[path];
    kept.clear();
    text_.clear();
    text_.put(headerToken);
    for (const AlleleTable::Pair& pair : table.slot(slot)) {
        text_.put('\t');
        text_.putGeneral(pair.value);
        kept.push_back(asPrinted(pair.value));
    }
    text_.put('\n');
    text_.writeTo(file_);
    files_.close(file_, path);
}

void AlleleConcentrationWriter::writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z) {
    writeSiteHeaders(x, y, z, context_.populationsAt(history_.siteIndex(x, y, z)));
}

void AlleleConcentrationWriter::writeSiteHeaders(uint64_t x, uint64_t y, uint64_t z,
                                                 std::span<const StatisticsContext::SitePopulation> populations) {
    const std::vector<HistoryView::AlleleSeries>& records = history_.monomorphRecords(x, y, z);
    bool directoryReady = false;
    for (size_t p = 0; p < populations.size() && p < records.size(); ++p) {
        if (records[p].empty()) continue;
        for (const auto& [s, name] : populations[p].slots()) {
            makeDirectoryOnce(directoryReady, StatisticsPaths::concentrationDirectory);
            writeHeader(StatisticsPaths::siteConcentration(x, y, z, static_cast<int64_t>(p), name), records[p].back(),
                        s);
        }
    }
}

void AlleleConcentrationWriter::writeGlobalHeaders() {
    const std::vector<HistoryView::AlleleSeries>& totals = history_.monomorphTotals();
    bool directoryReady = false;
    std::string name;
    for (size_t q = 0; q < context_.templateCount() && q < totals.size(); ++q) {
        if (totals[q].empty()) continue;
        const PolymorphPopulation& population = context_.templates->at(q);
        const GeneSlots slots = GeneSlots::of(population);
        for (size_t s = 0; s < slots.count(); ++s) {
            if (!slots.nameOf(population.genome(), s, name)) continue;
            makeDirectoryOnce(directoryReady, StatisticsPaths::globalConcentrationDirectory);
            writeHeader(StatisticsPaths::globalConcentration(static_cast<int64_t>(q), name), totals[q].back(), s);
        }
    }
}

double AlleleConcentrationWriter::Shares::of(size_t k, size_t m, double c) const {
    // The last table of a series belongs to the last buffered generation.
    const size_t rows = latticeSizes->size();
    if (k + rows < m) return 0.0;
    const std::vector<double>& row = (*latticeSizes)[rows - m + k];
    const double total = templateIndex < row.size() ? row[templateIndex] : 0.0;
    return total == 0.0 ? 0.0 : c / total;
}

bool AlleleConcentrationWriter::rewrite(const std::string& path, const std::vector<float>& header, size_t added,
                                        bool formerRead) {
    HistoryView::HeaderMemory& headers = history_.alleleHeaders();
    if (!formerRead) readWhole(path, formerText_);
    if (!files_.openTruncate(file_, path)) {
        headers.erase(path);
        return false;
    }
    HistoryView::HeaderMemory::Values& printed = headers[path];
    printed.clear();
    text_.put(headerToken);
    for (float value : header) {
        text_.put('\t');
        text_.putGeneral(value);
        printed.push_back(asPrinted(value));
    }
    text_.put('\n');
    // The former data lines: every line after the header (a last line
    // without an end of line counts when it is not empty).
    const std::string_view former(formerText_);
    size_t start = former.find('\n');
    while (start != std::string_view::npos && start + 1 < former.size()) {
        ++start;
        const size_t end = former.find('\n', start);
        text_.put(former.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        for (size_t a = 0; a < added; ++a) text_.put("\t0");
        text_.put('\n');
        start = end;
    }
    return true;
}

void AlleleConcentrationWriter::appendSeries(const std::string& path, const HistoryView::AlleleSeries& series,
                                             size_t slot, const Shares* shares) {
    if (series.empty()) return;
    // The header as it stands, widened by the newest table's new values. The
    // history keeps every header this run wrote; a file it does not know is
    // read (a file that cannot be read counts as empty).
    HistoryView::HeaderMemory& headers = history_.alleleHeaders();
    const HistoryView::HeaderMemory::Values* kept = headers.find(path);
    const bool known = kept != nullptr;
    if (known) {
        header_.assign(kept->begin(), kept->end());
    } else {
        readWhole(path, formerText_);
        header_ = parseHeader(std::string(firstLineOf(formerText_)));
    }
    const bool existing = known || !firstLineOf(formerText_).empty();
    const size_t former = header_.size();
    // A value is known when a header value (former or just added) is the
    // same allele: looked up in an allele table of the header's values, so
    // that thousands of alleles cost n log n.
    known_.clear(1);
    for (float value : header_) known_.add(0, value, 0.0);
    for (const AlleleTable::Pair& pair : series.back().slot(slot)) {
        const float printed = asPrinted(pair.value);
        if (known_.concentrationOf(0, printed)) continue;
        header_.push_back(printed);
        known_.add(0, printed, 0.0);
    }
    const size_t added = header_.size() - former;

    text_.clear();
    if (added > 0 || !existing) {
        // Rewrite: the widened header, then every former data line padded
        // with a 0 per added value.
        if (!rewrite(path, header_, added, !known)) return;
    } else if (!files_.openAppend(file_, path)) {
        return;
    }

    const size_t m = series.size();
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(m);
    // Per header allele of a table: the position of its first pair.
    struct Shown {
        float value;
        size_t position;
    };
    std::array<Shown, linearLimit> few{};
    // Where each header value is found in a table depends on the table's
    // values alone: tables whose values are the same (bit for bit) as the
    // table before share its positions, so they are only worked out again
    // when the values change.
    // Tables that share the series' stored copy of their values are the same
    // without a look at them.
    bool mapped = false;
    const float* mappedValues = nullptr;
    const std::vector<AlleleTableView>& tables = viewsOf(series);
    for (size_t k = 0; k < m; ++k) {
        const AlleleTableView& table = tables[k];
        const AllelePairs pairs = table.slot(slot);
        const float* const values =
            slot < table.slotCount() ? table.values() + (slot == 0 ? 0 : table.ends()[slot - 1]) : nullptr;
        const bool shared = mapped && pairs.size() == tableBits_.size() && values == mappedValues;
        bool same = shared || (mapped && pairs.size() == tableBits_.size());
        for (size_t p = 0; same && !shared && p < pairs.size(); ++p) {
            const float value = pairs.valueAt(p);
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            same = bits == tableBits_[p];
        }
        if (!same) {
            // The table's alleles as the header shows them: a short list
            // searched in order, or a table for look-ups in n log n when the
            // slot is large (holding each allele's position as its
            // concentration).
            const bool small = pairs.size() <= linearLimit;
            size_t fewCount = 0;
            tableBits_.resize(pairs.size());
            for (size_t p = 0; p < pairs.size(); ++p) {
                const float raw = pairs.valueAt(p);
                std::memcpy(&tableBits_[p], &raw, sizeof raw);
            }
            if (small) {
                for (size_t p = 0; p < pairs.size(); ++p) {
                    const float value = asPrinted(pairs.valueAt(p));
                    bool seen = false;
                    for (size_t i = 0; i < fewCount && !seen; ++i) seen = AlleleTable::sameAllele(few[i].value, value);
                    if (!seen) few[fewCount++] = {value, p};
                }
            } else {
                shown_.clear(1);
                for (size_t p = 0; p < pairs.size(); ++p) {
                    const float value = asPrinted(pairs.valueAt(p));
                    if (!shown_.concentrationOf(0, value)) shown_.add(0, value, static_cast<double>(p));
                }
            }
            positions_.resize(header_.size());
            for (size_t h = 0; h < header_.size(); ++h) {
                const float value = header_[h];
                int64_t position = -1;
                if (!small) {
                    if (const std::optional<double> found = shown_.concentrationOf(0, value))
                        position = static_cast<int64_t>(*found);
                } else {
                    for (size_t i = 0; i < fewCount && position < 0; ++i)
                        if (AlleleTable::sameAllele(few[i].value, value)) position = static_cast<int64_t>(few[i].position);
                }
                positions_[h] = position;
            }
            mapped = true;
        }
        mappedValues = values;
        const ConcentrationList& concentrations = pairs.concentrations();
        const bool asStored = shares == nullptr && concentrations.isPrinted();
        text_.putInteger(first + static_cast<int64_t>(k));
        if (asStored) {
            // Kept as printed: the texts themselves, the line's room taken
            // once.
            char* const start = text_.reserve(positions_.size() * (1 + Decimal4::maxLength) + 1);
            char* at = start;
            for (const int64_t position : positions_) {
                if (position < 0) {
                    std::memcpy(at, "\t0", 2);
                    at += 2;
                    continue;
                }
                *at++ = '\t';
                at += concentrations.printedAt(static_cast<size_t>(position)).write(at);
            }
            *at++ = '\n';
            text_.advance(static_cast<size_t>(at - start));
            continue;
        }
        for (const int64_t position : positions_) {
            if (position < 0) {
                text_.put("\t0");
                continue;
            }
            text_.put('\t');
            const size_t at = static_cast<size_t>(position);
            if (asStored) {
                // Kept as printed: the text itself.
                text_.putDecimal4(concentrations.printedAt(at));
            } else {
                const double concentration = concentrations[at];
                text_.putGeneral(shares == nullptr ? concentration : shares->of(k, m, concentration), 4);
            }
        }
        text_.put('\n');
    }
    text_.writeTo(file_);
    files_.close(file_, path);
}

void AlleleConcentrationWriter::appendSiteConcentrations() {
    bool directoryReady = false;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                const auto& populations = context_.populationsAt(history_.siteIndex(x, y, z));
                const std::vector<HistoryView::AlleleSeries>& records = history_.monomorphRecords(x, y, z);
                for (size_t p = 0; p < populations.size() && p < records.size(); ++p) {
                    if (records[p].empty()) continue;
                    for (const auto& [s, name] : populations[p].slots()) {
                        makeDirectoryOnce(directoryReady, StatisticsPaths::concentrationDirectory);
                        appendSeries(StatisticsPaths::siteConcentration(x, y, z, static_cast<int64_t>(p), name),
                                     records[p], s, nullptr);
                    }
                }
                // Written: the site's storage goes back to the recording.
                viewsOf_ = nullptr;
                history_.clearMonomorphRecords(x, y, z);
            }
}

void AlleleConcentrationWriter::appendGlobalShares(const HistoryView::SizeTable& latticeSizes) {
    const std::vector<HistoryView::AlleleSeries>& totals = history_.monomorphTotals();
    bool directoryReady = false;
    std::string name;
    for (size_t q = 0; q < context_.templateCount() && q < totals.size(); ++q) {
        if (totals[q].empty()) continue;
        const Shares shares{&latticeSizes, q};
        const PolymorphPopulation& population = context_.templates->at(q);
        const GeneSlots slots = GeneSlots::of(population);
        for (size_t s = 0; s < slots.count(); ++s) {
            if (!slots.nameOf(population.genome(), s, name)) continue;
            makeDirectoryOnce(directoryReady, StatisticsPaths::globalConcentrationDirectory);
            appendSeries(StatisticsPaths::globalConcentration(static_cast<int64_t>(q), name), totals[q], s, &shares);
        }
    }
    viewsOf_ = nullptr;
    history_.clearMonomorphTotals();
}
