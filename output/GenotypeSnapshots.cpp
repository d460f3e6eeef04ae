/*
 * Records populations' genotypes into flat lists so that snapshot files can be written from them
 * later. count tallies populations and rows, and reserveCounted then reserves room for them.
 * beginSite opens a site, and add appends populations to it by advancing the site's end index. add
 * reduces each genotype to the values it shows per gene type and turns those values into a shared
 * shape through shapeOf, which checks a likely guess before a hash index. Each population's list
 * of row shapes is stored again only when it differs from the last one at its registry position;
 * populationsOf, rowsOf and valuesOf read everything back.
 */
#include "output/GenotypeSnapshots.h"

#include <algorithm>
#include <cstring>

#include "output/GeneSlots.h"
#include "population/PolymorphPopulation.h"

namespace {
// A hash of a shape's counts and the bits of its values.
uint64_t hashOf(const std::array<uint16_t, 5>& counts, std::span<const float> values) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](uint64_t word) {
        hash ^= word;
        hash *= 0x100000001b3ull;
        hash ^= hash >> 29;
    };
    for (uint16_t count : counts) mix(count);
    for (float value : values) {
        uint32_t bits;
        // Copying the bits avoids aliasing a float as an integer; 0.0 and -0.0 hash apart, just as
        // memcmp in sameShape tells them apart.
        std::memcpy(&bits, &value, sizeof bits);
        mix(bits);
    }
    return hash;
}
}  // namespace

void GenotypeSnapshots::count(const PolymorphPopulation& population) {
    ++countedPopulations_;
    countedRows_ += population.genotypes().size();
}

void GenotypeSnapshots::reserveCounted(size_t sites) {
    siteEnds_.reserve(siteEnds_.size() + sites);
    populations_.reserve(populations_.size() + countedPopulations_);
    rowSizes_.reserve(rowSizes_.size() + countedRows_);
    // The tallies are reset so that the next reservation counts only populations added after this
    // one.
    countedPopulations_ = countedRows_ = 0;
}

void GenotypeSnapshots::beginSite() { siteEnds_.push_back(static_cast<uint32_t>(populations_.size())); }

bool GenotypeSnapshots::sameShape(const Shape& shape, const std::array<uint16_t, 5>& counts,
                                  std::span<const float> values) const {
    // Equal when the counts and the bits of every value are equal (the
    // values print the same).
    return shape.valueCounts == counts &&
           (values.empty() || std::memcmp(values_.data() + shape.firstValue, values.data(), values.size_bytes()) == 0);
}

uint32_t GenotypeSnapshots::shapeOf(const std::array<uint16_t, 5>& counts, std::span<const float> values,
                                    uint32_t likely) {
    // likely is the shape the same row had in the population last added at this registry position;
    // testing it first spares most rows the hash. UINT32_MAX always fails the bound test.
    if (likely < shapes_.size() && sameShape(shapes_[likely], counts, values)) return likely;
    const uint64_t hash = hashOf(counts, values);
    // An unknown hash takes the index the new shape will get. A known hash with different content
    // still appends a new shape, but the map entry keeps pointing to the first content.
    const auto [found, added] = shapeIndex_.try_emplace(hash, static_cast<uint32_t>(shapes_.size()));
    if (!added && sameShape(shapes_[found->second], counts, values)) return found->second;
    Shape shape;
    shape.firstValue = static_cast<uint32_t>(values_.size());
    shape.valueCounts = counts;
    values_.insert(values_.end(), values.begin(), values.end());
    shapes_.push_back(shape);
    return static_cast<uint32_t>(shapes_.size() - 1);
}

void GenotypeSnapshots::add(const PolymorphPopulation& population) {
    if (siteEnds_.empty()) beginSite();
    Population entry;
    entry.size = population.size();
    const GeneSlots slots = GeneSlots::of(population);
    for (size_t list = 0; list < 5; ++list)
        entry.slotCounts[list] = static_cast<uint32_t>(slots.countOf(static_cast<int>(list)));
    entry.firstRow = static_cast<uint32_t>(rowSizes_.size());
    // A negative registry index shares position 0's recent row shapes.
    const size_t position = population.registryIndex() < 0 ? 0 : static_cast<size_t>(population.registryIndex());
    if (recentShapes_.size() <= position) recentShapes_.resize(position + 1);
    Recent& recent = recentShapes_[position];
    shapesOfRows_.clear();
    for (const Genotype& genotype : population.genotypes()) {
        scratch_.clear();
        std::array<uint16_t, 5> counts{};
        for (size_t list = 0; list < 5; ++list) {
            const GenotypeAlleles::ConstList values = genotype.values[list];
            // Values beyond the population's slot count for a type are not shown; for example, 2
            // slots with 3 values gives 2 shown values.
            const size_t shown = std::min<size_t>(entry.slotCounts[list], values.size());
            scratch_.insert(scratch_.end(), values.begin(), values.begin() + static_cast<std::ptrdiff_t>(shown));
            counts[list] = static_cast<uint16_t>(shown);
        }
        const size_t row = shapesOfRows_.size();
        // Rows past the recent population's count get no guess.
        const uint32_t likely = row < recent.count ? rowShapes_[recent.firstShape + row] : UINT32_MAX;
        shapesOfRows_.push_back(shapeOf(counts, scratch_, likely));
        rowSizes_.push_back(genotype.size);
    }
    entry.rowCount = static_cast<uint32_t>(shapesOfRows_.size());
    // The row shapes of the last population at this position, when they are
    // the same; otherwise kept anew (and this population is the next one's
    // likely match).
    const bool same = recent.count == entry.rowCount &&
                      std::equal(shapesOfRows_.begin(), shapesOfRows_.end(), rowShapes_.begin() + recent.firstShape);
    if (!same) {
        recent.firstShape = static_cast<uint32_t>(rowShapes_.size());
        recent.count = entry.rowCount;
        rowShapes_.insert(rowShapes_.end(), shapesOfRows_.begin(), shapesOfRows_.end());
    }
    // The entry points at the recent list, whether it was reused or has just been appended.
    entry.firstShape = recent.firstShape;
    populations_.push_back(entry);
    // The back of siteEnds_ is the exclusive end of the current site in populations_.
    ++siteEnds_.back();
}

std::span<const GenotypeSnapshots::Population> GenotypeSnapshots::populationsOf(size_t site) const {
    if (site >= siteEnds_.size()) return {};
    // With siteEnds {2, 5}, site 1 spans populations 2 to 4.
    const uint32_t begin = site == 0 ? 0 : siteEnds_[site - 1];
    return std::span<const Population>(populations_).subspan(begin, siteEnds_[site] - begin);
}

GenotypeSnapshots::Rows GenotypeSnapshots::rowsOf(const Population& population) const {
    // Returns an empty view instead of pointers into lists that may hold nothing.
    if (population.rowCount == 0) return Rows();
    return Rows(rowSizes_.data() + population.firstRow, rowShapes_.data() + population.firstShape,
                population.rowCount);
}

std::span<const float> GenotypeSnapshots::valuesOf(const Row& row, size_t list) const {
    const Shape& shape = shapes_[row.shape];
    uint32_t begin = shape.firstValue;
    // Earlier types' values come first; with counts {2, 0, 3, ...}, list 2 starts at firstValue +
    // 2.
    for (size_t before = 0; before < list; ++before) begin += shape.valueCounts[before];
    return std::span<const float>(values_).subspan(begin, shape.valueCounts[list]);
}
