#include "output/SiteRecord.h"

std::span<double> SiteRecord::append(size_t populations, std::span<const float> nsConcentrations,
                                     std::span<const float> ssConcentrations) {
    const size_t first = sizes_.size();
    sizes_.resize(first + populations, 0.0);
    ns_.insert(ns_.end(), nsConcentrations.begin(), nsConcentrations.end());
    ss_.insert(ss_.end(), ssConcentrations.begin(), ssConcentrations.end());
    const Ends lengths{static_cast<uint32_t>(populations), static_cast<uint32_t>(nsConcentrations.size()),
                       static_cast<uint32_t>(ssConcentrations.size())};
    if (entries_ == 0) {
        lengths_ = lengths;
    } else if (uniform_ && !(lengths == lengths_)) {
        // From now on every generation keeps its ends.
        ends_.clear();
        for (size_t t = 0; t < entries_; ++t) ends_.push_back(ends(t));
        uniform_ = false;
    }
    if (!uniform_)
        ends_.push_back({static_cast<uint32_t>(sizes_.size()), static_cast<uint32_t>(ns_.size()),
                         static_cast<uint32_t>(ss_.size())});
    ++entries_;
    return std::span<double>(sizes_).subspan(first, populations);
}

void SiteRecord::reserve(size_t generations, size_t populations, size_t nsCount, size_t ssCount) {
    sizes_.reserve(generations * populations);
    ns_.reserve(generations * nsCount);
    ss_.reserve(generations * ssCount);
}

void SiteRecord::clear() {
    sizes_.clear();
    ns_.clear();
    ss_.clear();
    ends_.clear();
    uniform_ = true;
    entries_ = 0;
}

std::span<const double> SiteRecord::sizes(size_t t) const {
    if (t >= entries_) return {};
    const uint32_t begin = begins(t).sizes;
    return std::span<const double>(sizes_).subspan(begin, ends(t).sizes - begin);
}

std::span<const float> SiteRecord::ns(size_t t) const {
    if (t >= entries_) return {};
    const uint32_t begin = begins(t).ns;
    return std::span<const float>(ns_).subspan(begin, ends(t).ns - begin);
}

std::span<const float> SiteRecord::ss(size_t t) const {
    if (t >= entries_) return {};
    const uint32_t begin = begins(t).ss;
    return std::span<const float>(ss_).subspan(begin, ends(t).ss - begin);
}

double SiteRecord::sizeAt(size_t t, size_t p) const {
    const std::span<const double> entry = sizes(t);
    return p < entry.size() ? entry[p] : 0.0;
}
