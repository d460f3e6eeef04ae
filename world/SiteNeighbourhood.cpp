#include "world/SiteNeighbourhood.h"

#include "world/Lattice3D.h"

void SiteNeighbourhood::fill(const Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k) {
    site = lattice.indexOf(i, j, k);
    // Flat indices of the neighbours by direction code (the lattice is laid
    // out (i * ny + j) * nz + k).
    const std::array<size_t, 3> steps{static_cast<size_t>(lattice.ny() * lattice.nz()),
                                      static_cast<size_t>(lattice.nz()), size_t{1}};
    for (int32_t d = 1; d <= 6; ++d) {
        neighbours[d] = lattice.neighbourOf(i, j, k, d);
        buffers[d] = neighbours[d] != nullptr ? lattice.neighbourBufferOf(i, j, k, d) : nullptr;
        sites[d] = 0;
        if (neighbours[d] == nullptr) continue;
        const size_t step = steps[static_cast<size_t>((d - 1) / 2)];
        sites[d] = d % 2 == 1 ? site - step : site + step;
    }
}
