#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class CellBuffer;
class Environment;
class Lattice3D;

// A site of the lattice with its six neighbours, as the transport sees them:
// sites, buffers and flat indices by direction code (1 -x, 2 +x, 3 -y, 4 +y,
// 5 -z, 6 +z; index 0 unused; null where there is no neighbour). A working
// value of one thread; nothing here is owned.
struct SiteNeighbourhood {
    size_t site = 0;  // flat index of the site
    std::array<Environment*, 7> neighbours{};
    std::array<CellBuffer*, 7> buffers{};
    std::array<size_t, 7> sites{};

    // Looks up the neighbours of (i, j, k).
    void fill(const Lattice3D& lattice, uint64_t i, uint64_t j, uint64_t k);
};
