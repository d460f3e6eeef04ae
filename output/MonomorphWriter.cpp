#include "output/OutputFiles.h"
#include "output/MonomorphWriter.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iomanip>

#include "output/GenotypeSnapshots.h"
#include "output/HistoryView.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

MonomorphWriter::MonomorphWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

void MonomorphWriter::write() {
    const GenotypeSnapshots* snapshots = context_.genotypes();
    if (!snapshots) return;
    bool directoryReady = false;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z) {
                const auto populations = snapshots->populationsOf(history_.siteIndex(x, y, z));
                for (size_t p = 0; p < populations.size(); ++p) {
                    if (!directoryReady) {
                        files_.ensureDirectory(StatisticsPaths::snapshotDirectory);
                        directoryReady = true;
                    }
                    std::ofstream out;
                    const std::string path =
                        StatisticsPaths::genotypeSnapshot(x, y, z, static_cast<int64_t>(p), context_.generation);
                    if (!files_.openTruncate(out, path)) continue;
                    writeSnapshot(out, *snapshots, populations[p], context_.generation);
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
    const double size = population.size;
    if (size == 0.0) {
        out << "Population is dead, concentrations are equal to 0" << '\n';
        return;
    }
    std::array<std::streamsize, 5> widths{};
    std::streamsize total = 0;
    for (int list = 0; list < 5; ++list) {
        widths[static_cast<size_t>(list)] =
            20 * static_cast<std::streamsize>(std::max<uint32_t>(population.slotCounts[static_cast<size_t>(list)], 1));
        total += widths[static_cast<size_t>(list)];
    }

    // Header line 1: left alignment, then both alignment flags set (which
    // pads on the left) for the two right-hand titles.
    out.setf(std::ios::left);
    out << std::setw(25) << "Gene allelic values ";
    out.setf(std::ios::right);
    out << std::setw(total) << "Concentration" << std::setw(25) << "PartOfPopulationSize" << '\n';

    // Header line 2: left alignment alone.
    out.setf(std::ios::left, std::ios::adjustfield);
    out << std::setw(widths[0]) << "nSS util. genes" << std::setw(widths[1]) << "SS util. genes"
        << std::setw(widths[2]) << "SS prod. genes" << std::setw(widths[3]) << "Immune genes"
        << std::setw(widths[4]) << "Chemotaxis genes" << '\n';

    // One row per genotype. The precision set after the first row's values
    // stays for the rest of the file.
    for (const GenotypeSnapshots::Row& genotype : snapshots.rowsOf(population)) {
        out.setf(std::ios::left);
        for (size_t list = 0; list < 5; ++list) {
            if (population.slotCounts[list] == 0) {
                out << std::setw(20) << "No such genes";
                continue;
            }
            for (float value : snapshots.valuesOf(genotype, list)) out << std::setw(20) << value;
        }
        out.precision(7);
        out.unsetf(std::ios::left);
        out << '\t' << genotype.size / size << std::setw(25) << genotype.size << '\n';
    }
    out << '\n' << "PopulationSize on " << generation << " generation is equal to " << size;
}
