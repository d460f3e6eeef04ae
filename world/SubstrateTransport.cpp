#include "world/SubstrateTransport.h"

#include <algorithm>
#include <cmath>

#include "world/CellBuffer.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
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

void SubstrateTransport::take(const Lattice3D& lattice, int threads) {
    const size_t siteCount = static_cast<size_t>(lattice.nx() * lattice.ny() * lattice.nz());
    const auto sites = static_cast<int64_t>(siteCount);
    // The values of every site whose counts are those its place was made
    // for, on any thread; false when some site's are not (left alone).
    const auto copyAll = [&] {
        bool placed = true;
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads) if (threads > 1) reduction(&& : placed)
        for (int64_t flat = 0; flat < sites; ++flat) {
            Site& place = sites_[static_cast<size_t>(flat)];
            const Environment* site = lattice.siteAt(static_cast<size_t>(flat));
            const size_t ns = site != nullptr ? site->nsConcentrations().size() : 0;
            const size_t ss = site != nullptr ? site->ssConcentrations().size() : 0;
            if (ns != place.nsCount || ss != place.ssCount) {
                placed = false;
                continue;
            }
            place.volume = site != nullptr ? site->volume() : 0.0f;
            if (ns + ss == 0) continue;
            float* out = values_.data() + place.offset;
            out = std::copy(site->nsConcentrations().begin(), site->nsConcentrations().end(), out);
            std::copy(site->ssConcentrations().begin(), site->ssConcentrations().end(), out);
        }
        return placed;
    };
    // The counts are mostly the last pass's: the values are first copied to
    // the places those give. Otherwise every site's counts are read on any
    // thread, their places summed in site order from the table alone, and the
    // values copied again.
    if (sites_.size() == siteCount && copyAll()) return;
    sites_.resize(siteCount);
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads) if (threads > 1)
    for (int64_t flat = 0; flat < sites; ++flat) {
        Site& place = sites_[static_cast<size_t>(flat)];
        place = Site{};
        const Environment* site = lattice.siteAt(static_cast<size_t>(flat));
        if (site == nullptr) continue;
        place.nsCount = static_cast<uint32_t>(site->nsConcentrations().size());
        place.ssCount = static_cast<uint32_t>(site->ssConcentrations().size());
    }
    size_t count = 0;
    for (Site& place : sites_) {
        place.offset = static_cast<uint32_t>(count);
        count += place.nsCount + place.ssCount;
    }
    values_.resize(count);
    copyAll();
}

void SubstrateTransport::transportSite(const SiteNeighbourhood& around, const Environment& site,
                                       CellBuffer& buffer) const {
    (void)site;  // its values as taken before the pass
    const size_t here = around.site;
    const float volume = sites_[here].volume;
    const float nc = static_cast<float>(neighbourCount_);
    const float diffusion = diffusion_;
    const bool flowing = std::fabs(flow_[0]) + std::fabs(flow_[1]) + std::fabs(flow_[2]) > 0.0f;

    // Upstream site per axis (none at the lattice edge); y and z only take
    // part when their component is nonzero, whatever the dimension.
    std::array<bool, 3> upstreamThere{};
    std::array<size_t, 3> upstream{};
    std::array<bool, 3> axisOn{};
    for (int axis = 0; axis < 3; ++axis) {
        axisOn[axis] = flowing && (axis == 0 || std::fabs(flow_[axis]) > 0.0f);
        if (!axisOn[axis]) continue;
        const int32_t direction = upstreamDirection(axis, flow_[axis]);
        upstreamThere[axis] = around.neighbours[direction] != nullptr;
        upstream[axis] = around.sites[direction];
    }

    // One substrate class: its deltas and whether the class is nonspecific
    // (edge inflow; its values come first in a site's values, the specific
    // ones after them).
    const auto transportClass = [&](std::vector<float>& delta, bool nonspecific) {
        const auto valuesOf = [this, nonspecific](size_t at) { return nonspecific ? ns(at) : ss(at); };
        const std::span<const float> own = valuesOf(here);
        const size_t count = std::min(own.size(), delta.size());
        for (size_t s = 0; s < count; ++s) {
            const float c = own[s];
            float flowTerm = 0.0f;
            for (int axis = 0; axis < 3; ++axis) {
                if (!axisOn[axis]) continue;
                const float speed = std::fabs(flow_[axis]);
                if (upstreamThere[axis]) {
                    const size_t up = upstream[axis];
                    const std::span<const float> there = valuesOf(up);
                    const float cu = s < there.size() ? there[s] : 0.0f;
                    flowTerm += (cu * sites_[up].volume - volume * c) * speed / volume;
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
                    if (around.neighbours[d] == nullptr) continue;
                    const size_t n = around.sites[d];
                    const std::span<const float> there = valuesOf(n);
                    const float cn = s < there.size() ? there[s] : 0.0f;
                    diffusionTerm += cn * diffusion * sites_[n].volume / volume;
                }
            }
            delta[s] = flowTerm + diffusionTerm;
        }
    };
    transportClass(buffer.nsDelta(), true);
    transportClass(buffer.ssDelta(), false);
}
