#include "world/SiteNeighbourhood.h"

#include "world/Lattice3D.h"

void SiteNeighbourhood::fill(const Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) {
    site = lattice.indexOf(i, j, k);
    // Flat indices of the neighbours by direction code (the lattice is laid
    // out (i * ny + j) * nz + k); a neighbour exists when its coordinate
    // stays inside the grid.
    const uint64_t ny = lattice.ny();
    const uint64_t nz = lattice.nz();
    const bool inside = i < lattice.nx() && j < ny && k < nz;
    const std::array<size_t, 3> steps{static_cast<size_t>(ny * nz), static_cast<size_t>(nz), size_t{1}};
    const std::array<uint64_t, 3> at{i, j, k};
    const std::array<uint64_t, 3> sizes{lattice.nx(), ny, nz};
    for (int32_t d = 1; d <= 6; ++d) {
        const auto axis = static_cast<size_t>((d - 1) / 2);
        const bool down = d % 2 == 1;
        const bool there = inside && (down ? at[axis] > 0 : at[axis] + 1 < sizes[axis]);
        const size_t flat = there ? (down ? site - steps[axis] : site + steps[axis]) : 0;
        neighbours[d] = there ? lattice.siteAt(flat) : nullptr;
        buffers[d] = neighbours[d] != nullptr ? lattice.bufferAt(flat) : nullptr;
        sites[d] = neighbours[d] != nullptr ? flat : 0;
    }
}
