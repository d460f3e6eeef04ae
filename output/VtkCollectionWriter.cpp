/*
 * Keeps the snapshots added so far and, on each add, rewrites the whole .pvd from them.
 */
#include "output/VtkCollectionWriter.h"

#include <fstream>

VtkCollectionWriter::VtkCollectionWriter(std::string path) : path_(std::move(path)) {}

bool VtkCollectionWriter::add(int32_t generation, const std::string& file) {
    // The entry is kept before writing, so a failed rewrite still lists it at the next successful
    // one.
    entries_.emplace_back(generation, file);
    std::ofstream out(path_, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return false;
    out << "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
           "  <Collection>\n";
    for (const auto& [step, name] : entries_)
        out << "    <DataSet timestep=\"" << step << "\" group=\"\" part=\"0\" file=\"" << name << "\"/>\n";
    out << "  </Collection>\n</VTKFile>\n";
    out.close();
    return !out.fail();
}
