/*
 * Writes one .vti snapshot. fieldNames() builds unique field names, then write() emits the XML
 * header with the lattice extent and one ASCII DataArray per field, walking every site once for
 * each field. Substrate values come from each site's concentration lists. Template values are the
 * size of the matching population in the site's registry.
 */
#include "output/VtkImageWriter.h"

#include <charconv>
#include <fstream>
#include <map>

#include "output/BiographyWriter.h"
#include "output/StatisticsContext.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
// Text for an XML attribute value.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each of the five XML special characters becomes its entity; for example, a&b becomes
        // a&amp;b.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Shortest text that reads back as the same value.
template <typename T>
void appendNumber(std::string& line, T value) {
    char buffer[64];
    // to_chars without a format gives the shortest text that parses back to the same float or
    // double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

// Size of the population of template q at a site: the first population of
// the site with the template's code, 0 when there is none.
double templateSize(const PopulationRegistry& registry, const PolymorphPopulation& templatePopulation) {
    const GenomeId code = templatePopulation.code();
    for (size_t p = 0; p < registry.size(); ++p)
        if (registry.at(p).code() == code) return registry.at(p).size();
    return 0.0;
}
}  // namespace

std::vector<std::string> VtkImageWriter::fieldNames(const StatisticsContext& context) {
    std::vector<std::string> names;
    for (const std::string& name : context.nsNames) names.push_back(name);
    for (const std::string& name : context.ssNames) names.push_back(name);
    for (size_t q = 0; q < context.templateCount(); ++q) names.push_back(BiographyWriter::templateName(context, q));
    std::map<std::string, int> seen;
    for (std::string& name : names) {
        // The first use of a name stays as it is and later uses get their count: two fields named
        // "glucose" become "glucose" and "glucose (2)".
        int count = ++seen[name];
        if (count > 1) name += " (" + std::to_string(count) + ")";
    }
    return names;
}

bool VtkImageWriter::write(const std::string& path, const StatisticsContext& context) {
    const Lattice3D* lattice = context.lattice;
    if (!lattice) return false;
    const uint64_t nx = lattice->nx(), ny = lattice->ny(), nz = lattice->nz();
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return false;
    // The extent counts points, so 0 to nx gives nx cells. With Origin 0.5 and Spacing 1, cell i
    // spans 0.5 + i to 1.5 + i and is centred on i + 1.
    const std::string extent = "0 " + std::to_string(nx) + " 0 " + std::to_string(ny) + " 0 " + std::to_string(nz);
    const std::vector<std::string> names = fieldNames(context);
    out << "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
           "  <ImageData WholeExtent=\""
        << extent << "\" Origin=\"0.5 0.5 0.5\" Spacing=\"1 1 1\">\n    <Piece Extent=\"" << extent
        << "\">\n      <PointData>\n      </PointData>\n      <CellData";
    // Scalars names the field a reader shows first; with no fields the attribute is left out.
    if (!names.empty()) out << " Scalars=\"" << xmlEscaped(names.front()) << "\"";
    out << ">\n";

    const size_t nsCount = context.nsNames.size();
    const size_t ssCount = context.ssNames.size();
    std::string line;
    // One array per field; VTK orders the cells with x fastest, then y, then z.
    for (size_t f = 0; f < names.size(); ++f) {
        const bool substrate = f < nsCount + ssCount;
        out << "        <DataArray type=\"" << (substrate ? "Float32" : "Float64") << "\" Name=\""
            << xmlEscaped(names[f]) << "\" format=\"ascii\">\n";
        for (uint64_t k = 0; k < nz; ++k) {
            for (uint64_t j = 0; j < ny; ++j) {
                // assign keeps the string's capacity, so each row reuses it. A row holds the nx
                // values of one (j, k).
                line.assign("         ");
                for (uint64_t i = 0; i < nx; ++i) {
                    const Environment& site = *lattice->site(i, j, k);
                    line += ' ';
                    if (f < nsCount) {
                        const auto& values = site.substrates().nsConcentrations();
                        // A site whose list is shorter than the declared substrates writes 0.
                        appendNumber(line, f < values.size() ? values[f] : 0.0f);
                    } else if (substrate) {
                        const auto& values = site.substrates().ssConcentrations();
                        const size_t s = f - nsCount;
                        appendNumber(line, s < values.size() ? values[s] : 0.0f);
                    } else {
                        const size_t q = f - nsCount - ssCount;
                        appendNumber(line, templateSize(site.registry(), context.templates->at(q)));
                    }
                }
                out << line << '\n';
            }
        }
        out << "        </DataArray>\n";
    }
    out << "      </CellData>\n    </Piece>\n  </ImageData>\n</VTKFile>\n";
    out.close();
    // Closing flushes the stream, so the fail test here also covers failures of the earlier
    // writes.
    return !out.fail();
}
