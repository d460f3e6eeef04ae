#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/OutOfLattice.h"
#include "world/SubstratePattern.h"

// The spatial world: an nx * ny * nz grid of sites (i, j, k), zero-based, with
// no wrap-around. Owns its sites (each with its registry), the per-site
// transport buffers while a generation's transport step runs, and the lists of
// periodic substrate patterns and substrate waves. The dimension (1, 2 or 3)
// fixes the neighbourhood used by transport.
//
// Direction codes of the neighbour accessors, relative to the current position:
// 1 (i-1, j, k), 2 (i+1, j, k), 3 (i, j-1, k), 4 (i, j+1, k), 5 (i, j, k-1),
// 6 (i, j, k+1).
class Lattice3D {
public:
    // An nx * ny * nz lattice with empty site and buffer slots, current position
    // (0, 0, 0) and no patterns or waves. neighbourCount is 2 for dimension 1,
    // 4 for dimension 2 and 6 for any other value.
    Lattice3D(uint64_t nx, uint64_t ny, uint64_t nz, int32_t dimension);
    // Destroys the sites in i, j, k order (each frees its registry first).
    virtual ~Lattice3D();
    Lattice3D(const Lattice3D&) = delete;
    Lattice3D& operator=(const Lattice3D&) = delete;

    uint64_t nx() const { return nx_; }
    uint64_t ny() const { return ny_; }
    uint64_t nz() const { return nz_; }
    int32_t dimension() const { return dimension_; }
    // Number of face neighbours an interior site has (2, 4 or 6).
    int32_t neighbourCount() const { return neighbourCount_; }

    // True when (i, j, k) lies inside the grid.
    bool contains(uint64_t i, uint64_t j, uint64_t k) const { return i < nx_ && j < ny_ && k < nz_; }

    // The site at (i, j, k) (null until set-up stores it); throws OutOfLattice
    // outside the grid.
    Environment* site(uint64_t i, uint64_t j, uint64_t k) const;
    // Stores the site at (i, j, k), replacing (and freeing) any earlier one;
    // throws OutOfLattice outside the grid.
    void setSite(uint64_t i, uint64_t j, uint64_t k, std::unique_ptr<Environment> site);
    // True when any coordinate is 0 or its size minus one; throws OutOfLattice
    // outside the grid.
    bool isBoundary(uint64_t i, uint64_t j, uint64_t k) const;

    // The transport buffer at (i, j, k), or null; throws OutOfLattice outside.
    CellBuffer* buffer(uint64_t i, uint64_t j, uint64_t k) const;
    // Stores a buffer at (i, j, k), replacing (and freeing) any earlier one;
    // throws OutOfLattice outside the grid.
    void setBuffer(uint64_t i, uint64_t j, uint64_t k, std::unique_ptr<CellBuffer> buffer);
    // Takes the buffer out of (i, j, k), leaving the slot empty (the apply pass
    // frees it); throws OutOfLattice outside the grid.
    std::unique_ptr<CellBuffer> releaseBuffer(uint64_t i, uint64_t j, uint64_t k);

    // Sets the current position; throws OutOfLattice outside the grid (the
    // position is then unchanged).
    void setCurrentPosition(uint64_t i, uint64_t j, uint64_t k);
    uint64_t ci() const { return ci_; }
    uint64_t cj() const { return cj_; }
    uint64_t ck() const { return ck_; }
    // The site and buffer at the current position.
    // (null while empty, or on a lattice without sites).
    Environment* currentSite() const;
    CellBuffer* currentBuffer() const;

    // Neighbours of the current position by direction code (1..6). They throw
    // OutOfLattice when the neighbour lies outside the grid or the code is not
    // 1..6. The dimension does not restrict them: callers choose the codes.
    Environment* neighbour(int32_t direction) const;
    CellBuffer* neighbourBuffer(int32_t direction) const;
    // The same without exceptions, for the transport loops: false / null when
    // the neighbour does not exist. A null site or buffer slot of an existing
    // neighbour is also returned as null, so use hasNeighbour to tell them apart.
    bool hasNeighbour(int32_t direction) const;
    Environment* neighbourOrNull(int32_t direction) const;
    CellBuffer* neighbourBufferOrNull(int32_t direction) const;
    // The same relative to (i, j, k) instead of the current position, for
    // loops that visit sites on several threads (the current position is
    // neither read nor changed).
    Environment* neighbourOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction) const;
    CellBuffer* neighbourBufferOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction) const;

    // Installs a periodic substrate pattern at (i, j, k): class "N" or "S",
    // `start` the current generation, the substrate number counted from 1 (stored
    // reduced by one). A wrong class writes
    // "Error in addPeriodicSubstrate method! Wrong sub_type: " + class and a line
    // end; a site outside the grid writes
    // "Error in addPeriodicSubstrate method! Location (i, j, k) is outside the lattice"
    // and a line end. Returns whether the pattern was added.
    bool addPeriodicSubstrate(uint64_t i, uint64_t j, uint64_t k, const std::string& substrateClass, int32_t start,
                              int32_t substrateNumber, float amount, int32_t duration, int32_t period);
    // Starts a substrate wave at (i, j, k): class "N" or "S", the substrate number
    // counted from 1, the amount per generation, the generations spent at each
    // site, and the direction code (1 reflected, 2 periodic; -1 reflected moving
    // down). A wrong class writes "Error in addSubstrateWave method! Wrong sub_type: "
    // + class and a line end; a start outside the grid writes
    // "Error in addSubstrateWave method! Start location (i, j, k) is outside the lattice"
    // and a line end; another direction code writes
    // "Error in addSubstrateWave method! Wrong direction: " + code and a line end.
    // Returns whether the wave was added.
    bool addSubstrateWave(uint64_t i, uint64_t j, uint64_t k, const std::string& substrateClass,
                          int32_t substrateNumber, float amount, int32_t duration, int32_t direction);

    // Adds the amounts of every pattern of site (i, j, k) that is on in this
    // generation (nonspecific patterns first, then specific ones) and makes
    // (i, j, k) the current position. A site outside the grid is ignored.
    void applyPatterns(uint64_t i, uint64_t j, uint64_t k, int32_t generation);
    // Feeds every wave into its current site and moves it on when its time at
    // the site is over: nonspecific waves first, then specific ones, each list
    // in the order added. The generation does not enter the computation.
    void advanceWaves(int32_t generation);
    void advanceWaves();

    // The pattern and wave lists, in the order added.
    const std::vector<SubstratePattern>& nsPatterns() const { return nsPatterns_; }
    const std::vector<SubstratePattern>& ssPatterns() const { return ssPatterns_; }
    const std::vector<SubstrateWave>& nsWaves() const { return nsWaves_; }
    const std::vector<SubstrateWave>& ssWaves() const { return ssWaves_; }

    // Flat index of (i, j, k) in the site and buffer arrays: (i*ny + j)*nz + k.
    size_t indexOf(uint64_t i, uint64_t j, uint64_t k) const { return static_cast<size_t>((i * ny_ + j) * nz_ + k); }
    // The site / buffer of flat index `flat` (< nx*ny*nz, unchecked), for the
    // site loops of the transport.
    Environment* siteAt(size_t flat) const { return sites_[flat].get(); }
    CellBuffer* bufferAt(size_t flat) const { return buffers_[flat].get(); }

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    // Throws OutOfLattice unless (i, j, k) is inside the grid.
    void checkBounds(uint64_t i, uint64_t j, uint64_t k) const;
    // Flat index of the neighbour in `direction`, false when it does not exist.
    bool neighbourIndex(int32_t direction, size_t& index) const;
    bool neighbourIndexOf(uint64_t i, uint64_t j, uint64_t k, int32_t direction, size_t& index) const;
    // One wave step: feed the current site, count, move.
    void advanceWave(SubstrateWave& wave, bool nonspecific);

    std::vector<SubstratePattern> nsPatterns_;
    std::vector<SubstratePattern> ssPatterns_;
    std::vector<SubstrateWave> nsWaves_;
    std::vector<SubstrateWave> ssWaves_;
    std::vector<std::unique_ptr<Environment>> sites_;
    std::vector<std::unique_ptr<CellBuffer>> buffers_;
    int32_t dimension_;
    int32_t neighbourCount_;
    uint64_t nx_;
    uint64_t ny_;
    uint64_t nz_;
    uint64_t ci_ = 0;
    uint64_t cj_ = 0;
    uint64_t ck_ = 0;
};
