/*
 * Gives the statistics writers their view of the run and, through capture, freezes it. Until a
 * capture, the site queries read the live lattice. A capture copies each site's populations into
 * one flat list, copies the templates, stores the first site's volume and then drops the lattice,
 * so that only captured data answer. Within a capture, populations of the same code with equal
 * slot-name lists share one list.
 */
#include "output/StatisticsContext.h"

#include <optional>

#include "output/GeneSlots.h"
#include "output/GenotypeSnapshots.h"
#include "output/TemplateLookup.h"
#include "output/StatisticsSource.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

StatisticsContext StatisticsContext::fromProcessor() {
    StatisticsSource* source = StatisticsSource::current();
    // With no source registered, the context is empty: no lattice, no templates and generation 0.
    return source ? source->statisticsContext() : StatisticsContext{};
}

const Environment* StatisticsContext::siteAt(uint64_t x, uint64_t y, uint64_t z) const {
    if (!lattice || !lattice->contains(x, y, z)) return nullptr;
    return lattice->site(x, y, z);
}

const PopulationRegistry* StatisticsContext::registryAt(uint64_t x, uint64_t y, uint64_t z) const {
    const Environment* site = siteAt(x, y, z);
    return site ? &site->registry() : nullptr;
}

size_t StatisticsContext::templateCount() const { return templates ? templates->size() : 0; }

const StatisticsContext::SlotNames& StatisticsContext::SitePopulation::slots() const {
    // A population without a list reads as one with no named slots; the static empty list outlives
    // every caller.
    static const SlotNames none;
    return slotNames ? *slotNames : none;
}

std::vector<StatisticsContext::SitePopulation> StatisticsContext::sitePopulations(const PopulationRegistry& registry,
                                                                                  const TemplateLookup* lookup) {
    std::vector<SitePopulation> populations;
    appendSitePopulations(registry, lookup, nullptr, populations);
    return populations;
}

void StatisticsContext::appendSitePopulations(const PopulationRegistry& registry, const TemplateLookup* lookup,
                                              SlotNameTable* names, std::vector<SitePopulation>& out) {
    SlotNames slotNames;
    // One entry is added per population, in registry order, so index p of a site's span is
    // registry position p.
    for (size_t p = 0; p < registry.size(); ++p) {
        const PolymorphPopulation& population = registry.at(p);
        SitePopulation& captured = out.emplace_back();
        captured.code = population.code();
        if (lookup) captured.templateIndex = lookup->indexOf(captured.code);
        const GeneSlots slots = GeneSlots::of(population);
        slotNames.clear();
        for (size_t s = 0; s < slots.count(); ++s) {
            std::string name;
            if (slots.nameOf(population.genome(), s, name)) slotNames.emplace_back(s, std::move(name));
        }
        if (!names) {
            captured.slotNames = std::make_shared<const SlotNames>(std::move(slotNames));
            continue;
        }
        // For a new code, indexing creates an empty entry. A list already held under this code is
        // reused when it is equal. Only unmatched lists are added, so every list there is distinct
        // and at most one matches.
        std::vector<std::shared_ptr<const SlotNames>>& known = (*names)[captured.code];
        for (const auto& list : known)
            if (*list == slotNames) captured.slotNames = list;
        if (!captured.slotNames) {
            known.push_back(std::make_shared<const SlotNames>(slotNames));
            captured.slotNames = known.back();
        }
    }
}

void StatisticsContext::capture(uint64_t nx, uint64_t ny, uint64_t nz, bool withGenotypes) {
    // The volume is read from the live site before volumeCaptured_ is set; after that,
    // firstSiteVolume returns only the stored value.
    firstSiteVolume_ = firstSiteVolume();
    volumeCaptured_ = true;
    const size_t siteCount = static_cast<size_t>(nx * ny * nz);
    populations_.clear();
    siteEnds_.assign(siteCount, 0);
    SlotNameTable names;
    std::optional<TemplateLookup> lookup;
    if (templates) lookup.emplace(*templates);
    if (withGenotypes) genotypes_ = std::make_shared<GenotypeSnapshots>();
    // The lists take their exact room: what they will hold is counted first.
    size_t populationCount = 0;
    for (uint64_t x = 0; x < nx; ++x)
        for (uint64_t y = 0; y < ny; ++y)
            for (uint64_t z = 0; z < nz; ++z)
                if (const PopulationRegistry* registry = registryAt(x, y, z)) {
                    populationCount += registry->size();
                    if (genotypes_)
                        for (size_t p = 0; p < registry->size(); ++p) genotypes_->count(registry->at(p));
                }
    populations_.reserve(populationCount);
    if (genotypes_) genotypes_->reserveCounted(siteCount);
    for (uint64_t x = 0; x < nx; ++x)
        for (uint64_t y = 0; y < ny; ++y)
            for (uint64_t z = 0; z < nz; ++z) {
                const PopulationRegistry* registry = registryAt(x, y, z);
                if (genotypes_) genotypes_->beginSite();
                // Example: with ny = 3 and nz = 4, the site (1, 2, 3) has flat index (1*3+2)*4+3 =
                // 23.
                const size_t site = static_cast<size_t>((x * ny + y) * nz + z);
                if (registry) appendSitePopulations(*registry, lookup ? &*lookup : nullptr, &names, populations_);
                // Sites are visited in flat index order.
                siteEnds_[site] = static_cast<uint32_t>(populations_.size());
                if (!registry) continue;
                if (genotypes_)
                    for (size_t p = 0; p < registry->size(); ++p) genotypes_->add(registry->at(p));
            }
    // The templates are copied after the sites, and `templates` then points at the copy, so this
    // context no longer refers to the processor's templates. ownedTemplates_ keeps the copy alive
    // for this context and its copies.
    if (templates) {
        ownedTemplates_ = templates->copyWithSizes(templates->sizes());
        templates = ownedTemplates_.get();
    }
    // From here on, siteAt and registryAt return null.
    lattice = nullptr;
}

std::span<const StatisticsContext::SitePopulation> StatisticsContext::populationsAt(size_t site) const {
    if (site >= siteEnds_.size()) return {};
    // siteEnds_ holds cumulative ends: with ends [2, 2, 5], site 1 is empty and site 2 spans
    // entries 2 to 4.
    const uint32_t begin = site == 0 ? 0 : siteEnds_[site - 1];
    return std::span<const SitePopulation>(populations_).subspan(begin, siteEnds_[site] - begin);
}

float StatisticsContext::firstSiteVolume() const {
    if (volumeCaptured_) return firstSiteVolume_;
    const Environment* first = siteAt(0, 0, 0);
    return first ? first->volume() : 0.0f;
}
