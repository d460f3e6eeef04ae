#pragma once
#include <cstdint>
#include <ostream>

#include "output/GenotypeSnapshots.h"

class HistoryView;
class OutputFiles;
class PolymorphPopulation;
class StatisticsContext;
class TextBuffer;

// Writes the genotype snapshots of the genotype-list model at a swap: for
// every population of every site a new file
// "statistics/monomorph_population/" x.y.z ".monomorphPop" number "_on_"
// (generation - 1, six digits at least) "_generation.txt" with the
// population's genotypes in fixed-width columns.
class MonomorphWriter {
public:
    // A writer over the genotypes captured in the context (nothing owned).
    MonomorphWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files);

    // Writes one snapshot file per population of every site (nothing when
    // the context holds no captured genotypes).
    void write();
    // The snapshot of one population: "Population is dead, concentrations are
    // equal to 0" for a population of size 0, otherwise the two header lines,
    // one line per genotype and the closing "PopulationSize on " line.
    static void writeSnapshot(std::ostream& out, const PolymorphPopulation& population, int32_t generation);
    // The same from a population's genotypes captured at a swap.
    static void writeSnapshot(std::ostream& out, const GenotypeSnapshots& snapshots,
                              const GenotypeSnapshots::Population& population, int32_t generation);

private:
    // Appends the snapshot text to `text`: the allele values of the first
    // genotype with `precision` significant digits, everything after it with
    // 7. Returns the digits the text ended with.
    static int appendSnapshot(TextBuffer& text, const GenotypeSnapshots& snapshots,
                              const GenotypeSnapshots::Population& population, int32_t generation, int precision);

    const HistoryView& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
