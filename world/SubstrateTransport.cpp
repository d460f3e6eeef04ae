#include "world/SubstrateTransport.h"

#include <algorithm>
#include <cmath>

#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/SiteNeighbourhood.h"

namespace {
// Direction code of the upstream neighbour on an axis (0 x, 1 y, 2 z): the
// neighbour at -1 for a flow component >= 0, at +1 for a negative one.
int32_t upstreamDirection(int axis, float component) { return 2 * axis + (component >= 0.0f ? 1 : 2); }
}  // namespace

void SubstrateTransport::configure(const std::array<float, 3>& flow, double diffusionRate, double scale,
                                   int32_t neighbourCount, const std::vector<float>& nsInflow) {
    for (int axis = 0; axis < 3; ++axis) flow_[axis] = static_cast<float>(static_cast<double>(flow[axis]) * scale);
    diffusion_ = static_cast<float>(diffusionRate * scale);
    neighbourCount_ = neighbourCount;
    nsInflow_ = &nsInflow;
}

void SubstrateTransport::transportSite(const SiteNeighbourhood& around, const Environment& site,
                                       CellBuffer& buffer) const {
    const float volume = site.volume();
    const float nc = static_cast<float>(neighbourCount_);
    const float diffusion = diffusion_;
    const bool flowing = std::fabs(flow_[0]) + std::fabs(flow_[1]) + std::fabs(flow_[2]) > 0.0f;

    // Upstream site per axis (null at the lattice edge); y and z only take
    // part when their component is nonzero, whatever the dimension.
    std::array<const Environment*, 3> upstream{};
    std::array<bool, 3> axisOn{};
    for (int axis = 0; axis < 3; ++axis) {
        axisOn[axis] = flowing && (axis == 0 || std::fabs(flow_[axis]) > 0.0f);
        if (axisOn[axis]) upstream[axis] = around.neighbours[upstreamDirection(axis, flow_[axis])];
    }

    // One substrate class: the site's concentrations, its deltas, whether the
    // class is nonspecific (edge inflow) and how to read a neighbour's values.
    const auto transportClass = [&](const std::vector<float>& here, std::vector<float>& delta, bool nonspecific,
                                    const std::vector<float>& (*concentrationsOf)(const Environment&)) {
        const size_t count = std::min(here.size(), delta.size());
        for (size_t s = 0; s < count; ++s) {
            const float c = here[s];
            float flowTerm = 0.0f;
            for (int axis = 0; axis < 3; ++axis) {
                if (!axisOn[axis]) continue;
                const float speed = std::fabs(flow_[axis]);
                if (const Environment* up = upstream[axis]) {
                    const std::vector<float>& there = concentrationsOf(*up);
                    const float cu = s < there.size() ? there[s] : 0.0f;
                    flowTerm += (cu * up->volume() - volume * c) * speed / volume;
                } else if (nonspecific) {
                    const float inflow = s < nsInflow_->size() ? (*nsInflow_)[s] : 0.0f;
                    flowTerm += (inflow - c) * speed;
                } else {
                    flowTerm -= speed * c;
                }
            }
            float diffusionTerm = 0.0f;
            if (diffusion > 0.0f) {
                diffusionTerm = -nc * diffusion * c;
                for (int32_t d = 1; d <= neighbourCount_; ++d) {
                    const Environment* n = around.neighbours[d];
                    if (n == nullptr) continue;
                    const std::vector<float>& there = concentrationsOf(*n);
                    const float cn = s < there.size() ? there[s] : 0.0f;
                    diffusionTerm += cn * diffusion * n->volume() / volume;
                }
            }
            delta[s] = flowTerm + diffusionTerm;
        }
    };
    transportClass(site.nsConcentrations(), buffer.nsDelta(), true,
                   [](const Environment& e) -> const std::vector<float>& { return e.nsConcentrations(); });
    transportClass(site.ssConcentrations(), buffer.ssDelta(), false,
                   [](const Environment& e) -> const std::vector<float>& { return e.ssConcentrations(); });
}
