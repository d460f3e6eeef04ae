#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CellBuffer;
class Environment;
class Lattice3D;
struct SiteNeighbourhood;

// The substrate part of the transport: flow (upwind advection along the
// global flow vector) and diffusion of every nonspecific and specific
// concentration of a site, written as the site's concentration changes into
// its buffer. Flows and the diffusion rate are taken scaled by the stability
// factor, in single precision. A nonspecific substrate whose upstream
// neighbour is missing takes its inflow concentration from the edge; a
// specific one only flows out there. Each site writes only its own buffer.
// The volumes and concentrations of every site are taken once per pass into
// one flat table laid out by site, from which a site reads its neighbours'.
class SubstrateTransport {
public:
    // The values of one transport pass: the global flow and the diffusion rate
    // D (unscaled), the stability factor, the neighbour count of the lattice
    // and the inflow concentrations of the nonspecific substrates (kept by
    // the caller for the whole pass).
    void configure(const std::array<float, 3>& flow, double diffusionRate, double scale, int32_t neighbourCount,
                   const std::vector<float>& nsInflow);
    // Takes the volume and the concentrations of every site (after the
    // holds and patterns of the pass), reading the sites on up to `threads`
    // threads.
    void take(const Lattice3D& lattice, int threads);
    // The concentration changes of one site into its buffer, from the values
    // taken.
    void transportSite(const SiteNeighbourhood& around, const Environment& site, CellBuffer& buffer) const;

    // The values taken of site s (flat index): volume and concentrations.
    float volume(size_t s) const { return sites_[s].volume; }
    std::span<const float> ns(size_t s) const { return {values_.data() + sites_[s].offset, sites_[s].nsCount}; }
    std::span<const float> ss(size_t s) const {
        return {values_.data() + sites_[s].offset + sites_[s].nsCount, sites_[s].ssCount};
    }

private:
    // Where a site's values lie in values_ (nonspecific, then specific).
    struct Site {
        float volume = 0.0f;
        uint32_t offset = 0;
        uint32_t nsCount = 0;
        uint32_t ssCount = 0;
    };

    std::array<float, 3> flow_{};  // flow * scale, single precision
    float diffusion_ = 0.0f;       // D * scale, single precision
    int32_t neighbourCount_ = 6;
    const std::vector<float>* nsInflow_ = nullptr;
    std::vector<Site> sites_;
    std::vector<float> values_;
};
