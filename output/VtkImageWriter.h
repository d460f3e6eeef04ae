#pragma once
#include <cstdint>
#include <string>
#include <vector>

class StatisticsContext;

// Writes one snapshot of the lattice as a VTK XML image data file (.vti) that
// ParaView and the VTK readers open: one cell per site, cell (i, j, k) is the
// site (i+1, j+1, k+1) of the tables (its centre lies at those coordinates,
// one site per unit of length). One cell field per nonspecific and specific
// substrate (Float32 concentrations, named by the substrate) and per
// population template (Float64 sizes in individuals, named as in the
// biography files). Values are written in full (they read back exactly).
class VtkImageWriter {
public:
    // The field names of a snapshot in file order: the substrates, then the
    // templates. A name met before is made unique by " (2)", " (3)", ...
    static std::vector<std::string> fieldNames(const StatisticsContext& context);

    // Writes the snapshot of the context's live lattice to `path` (created or
    // emptied). False when the file could not be written completely; the
    // caller reports it.
    static bool write(const std::string& path, const StatisticsContext& context);
};
