#pragma once
#include <array>
#include <cstdint>
#include <vector>

class CellBuffer;
class Environment;
struct SiteNeighbourhood;

// The substrate part of the transport: flow (upwind advection along the
// global flow vector) and diffusion of every nonspecific and specific
// concentration of a site, written as the site's concentration changes into
// its buffer. Flows and the diffusion rate are taken scaled by the stability
// factor, in single precision. A nonspecific substrate whose upstream
// neighbour is missing takes its inflow concentration from the edge; a
// specific one only flows out there. Each site writes only its own buffer.
class SubstrateTransport {
public:
    // The values of one transport pass: the global flow and the diffusion rate
    // D (unscaled), the stability factor, the neighbour count of the lattice
    // and the inflow concentrations of the nonspecific substrates (kept by
    // the caller for the whole pass).
    void configure(const std::array<float, 3>& flow, double diffusionRate, double scale, int32_t neighbourCount,
                   const std::vector<float>& nsInflow);
    // The concentration changes of one site into its buffer.
    void transportSite(const SiteNeighbourhood& around, const Environment& site, CellBuffer& buffer) const;

private:
    std::array<float, 3> flow_{};  // flow * scale, single precision
    float diffusion_ = 0.0f;       // D * scale, single precision
    int32_t neighbourCount_ = 6;
    const std::vector<float>* nsInflow_ = nullptr;
};
