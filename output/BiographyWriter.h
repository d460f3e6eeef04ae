#pragma once
#include <cstddef>
#include <string>

class History3D;
class OutputFiles;
class StatisticsContext;

// Writes the biographies under "statistics/biography/": one file per
// nonspecific substrate, per specific substrate and per template, one column
// per site. A substrate's file is named after the substrate; a template's
// after its POP_NAME, or "Pop", "Inf" or "Phage" (by its kind) followed by its
// index + 1.
class BiographyWriter {
public:
    // A writer over the history's buffers (nothing owned).
    BiographyWriter(const History3D& history, const StatisticsContext& context, OutputFiles& files);

    // Writes every biography file anew with its header line: the name, a tab,
    // then "(x, y, z)\t" for every site, then an end of line.
    void writeHeaders();
    // Appends one line per buffered generation to every biography file: the
    // generation label and a tab, then every site's value followed by a tab
    // (0 for a site without that substrate value or population).
    void append();

    // The biography name of template q. A template of an unknown kind writes
    // "Bad population type in printForEachSubstrateAndPopulationStatistics()\n"
    // to std::cerr and is named by q + 1 alone.
    static std::string templateName(const StatisticsContext& context, size_t q);

private:
    const History3D& history_;
    const StatisticsContext& context_;
    OutputFiles& files_;
};
