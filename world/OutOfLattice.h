#pragma once
#include <cstdint>
#include <exception>

// Signalled when a lattice operation addresses a site outside the grid
// (site access, boundary test, current position, or a neighbour of the current
// site beyond the edge). It carries the value 0. The transport step catches it
// per neighbour access and turns it into the edge rule; it uses the
// non-throwing neighbour queries of Lattice3D on its hot path instead.
class OutOfLattice : public std::exception {
public:
    // The value the failure carries (always 0).
    int32_t value() const { return value_; }
    const char* what() const noexcept override { return "site outside the lattice"; }

private:
    int32_t value_ = 0;
};
