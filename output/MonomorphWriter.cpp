#include "output/MonomorphWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "output/GeneralNumber.h"
#include "output/GenotypeSnapshots.h"
#include "output/HistoryView.h"
#include "output/OutputFiles.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

namespace {

// The width of a column of allele values.
constexpr size_t alleleWidth = 20;

// The columns of allele values written lately, in a thread's own table: a
// snapshot's rows repeat the few allele values of its population, site
// after site, so the text of a value at some digits (its 20-character
// field, left-aligned) is kept by a hash of its bits and the digits and
// copied when it comes again.
class AlleleColumns {
public:
    // Appends `value` with `precision` significant digits, left-aligned in
    // its column, as TextBuffer::putPaddedGeneral does.
    void put(TextBuffer& text, float value, int precision) {
        if (precision < 1 || precision > 9) {
            text.putPaddedGeneral(value, precision, alleleWidth, true);
            return;
        }
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        Slot& slot = slots_[((bits ^ static_cast<uint32_t>(precision)) * 2654435761u) >> (32 - slotBits)];
        if (slot.precision != precision || slot.bits != bits) {
            char field[generalRoom + alleleWidth];
            const size_t length = formatGeneral(field, value, precision);
            if (length > alleleWidth) {
                text.put(std::string_view(field, length));
                return;
            }
            std::memset(field + length, ' ', alleleWidth - length);
            std::memcpy(slot.field, field, alleleWidth);
            slot.bits = bits;
            slot.precision = precision;
        }
        text.put(std::string_view(slot.field, alleleWidth));
    }

private:
    struct Slot {
        uint32_t bits = 0;
        // 0: nothing kept.
        int32_t precision = 0;
        char field[alleleWidth] = {};
    };
    static constexpr int slotBits = 8;
    std::array<Slot, size_t{1} << slotBits> slots_{};
};

}  // namespace

MonomorphWriter::MonomorphWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

void MonomorphWriter::write() {
    const GenotypeSnapshots* snapshots = context_.genotypes();
    if (!snapshots) return;
    bool directoryReady = false;
    // One text and one file, reused from population to population.
    TextBuffer text;
    TextFile out;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                const auto populations = snapshots->populationsOf(history_.siteIndex(x, y, z));
                for (size_t p = 0; p < populations.size(); ++p) {
                    if (!directoryReady) {
                        files_.ensureDirectory(StatisticsPaths::snapshotDirectory);
                        directoryReady = true;
                    }
                    const std::string path =
                        StatisticsPaths::genotypeSnapshot(x, y, z, static_cast<int64_t>(p), context_.generation);
                    if (!files_.openTruncate(out, path)) continue;
                    // A new file starts with a stream's six digits.
                    appendSnapshot(text, *snapshots, populations[p], context_.generation, 6);
                    text.writeTo(out);
                    files_.close(out, path);
                }
            }
}

void MonomorphWriter::writeSnapshot(std::ostream& out, const PolymorphPopulation& population, int32_t generation) {
    GenotypeSnapshots one;
    one.add(population);
    writeSnapshot(out, one, one.populationsOf(0)[0], generation);
}


void MonomorphWriter::writeSnapshot(std::ostream& out, const GenotypeSnapshots& snapshots,
                                    const GenotypeSnapshots::Population& population, int32_t generation) {
    TextBuffer text;
    const int precision =
        appendSnapshot(text, snapshots, population, generation, static_cast<int>(out.precision()));
    text.writeTo(out);
    // The stream keeps the digits the text was written with.
    out.precision(precision);
}

int MonomorphWriter::appendSnapshot(TextBuffer& text, const GenotypeSnapshots& snapshots,
                                    const GenotypeSnapshots::Population& population, int32_t generation,
                                    int precision) {
    const double size = population.size;
    if (size == 0.0) {
        text.put("Population is dead, concentrations are equal to 0\n");
        return precision;
    }
    std::array<size_t, 5> widths{};
    size_t total = 0;
    for (size_t list = 0; list < 5; ++list) {
        widths[list] = 20 * std::max<size_t>(population.slotCounts[list], 1);
        total += widths[list];
    }
    // Header line 1: the left title, then the two right-hand titles.
    text.putPadded("Gene allelic values ", 25, true);
    text.putPadded("Concentration", total, false);
    text.putPadded("PartOfPopulationSize", 25, false);
    text.put('\n');
    // Header line 2: the type titles, left-aligned.
    const char* const titles[] = {"nSS util. genes", "SS util. genes", "SS prod. genes", "Immune genes",
                                  "Chemotaxis genes"};
    for (size_t list = 0; list < 5; ++list) text.putPadded(titles[list], widths[list], true);
    text.put('\n');

    thread_local AlleleColumns columns;
    // One row per genotype: allele values left-aligned in 20 characters, the
    // share and the size. The allele values of the first row have the
    // stream's digits (6), everything after it 7.
    for (const GenotypeSnapshots::Row& genotype : snapshots.rowsOf(population)) {
        for (size_t list = 0; list < 5; ++list) {
            if (population.slotCounts[list] == 0) {
                text.putPadded("No such genes", 20, true);
                continue;
            }
            for (float value : snapshots.valuesOf(genotype, list)) columns.put(text, value, precision);
        }
        precision = 7;
        text.put('\t');
        text.putGeneral(genotype.size / size, precision);
        text.putPaddedGeneral(genotype.size, precision, 25, false);
        text.put('\n');
    }
    text.put("\nPopulationSize on ");
    text.putInteger(generation);
    text.put(" generation is equal to ");
    text.putGeneral(size, precision);
    return precision;
}
