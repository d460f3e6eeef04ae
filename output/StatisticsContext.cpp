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

std::vector<StatisticsContext::SitePopulation> StatisticsContext::sitePopulations(const PopulationRegistry& registry,
                                                                                  const TemplateLookup* lookup) {
    std::vector<SitePopulation> populations(registry.size());
    for (size_t p = 0; p < registry.size(); ++p) {
        const PolymorphPopulation& population = registry.at(p);
        SitePopulation& captured = populations[p];
        captured.code = population.code();
        if (lookup) captured.templateIndex = lookup->indexOf(captured.code);
        const GeneSlots slots = GeneSlots::of(population);
        for (size_t s = 0; s < slots.count(); ++s) {
            std::string name;
            if (slots.nameOf(population.genome(), s, name)) captured.slots.emplace_back(s, std::move(name));
        }
    }
    return populations;
}

void StatisticsContext::capture(uint64_t nx, uint64_t ny, uint64_t nz, bool withGenotypes) {
    firstSiteVolume_ = firstSiteVolume();
    volumeCaptured_ = true;
    sites_.assign(static_cast<size_t>(nx * ny * nz), {});
    std::optional<TemplateLookup> lookup;
    if (templates) lookup.emplace(*templates);
    if (withGenotypes) {
        genotypes_ = std::make_shared<GenotypeSnapshots>();
        for (uint64_t x = 0; x < nx; ++x)
            for (uint64_t y = 0; y < ny; ++y)
                for (uint64_t z = 0; z < nz; ++z)
                    if (const PopulationRegistry* registry = registryAt(x, y, z))
                        for (size_t p = 0; p < registry->size(); ++p) genotypes_->count(registry->at(p));
        genotypes_->reserveCounted(static_cast<size_t>(nx * ny * nz));
    }
    for (uint64_t x = 0; x < nx; ++x)
        for (uint64_t y = 0; y < ny; ++y)
            for (uint64_t z = 0; z < nz; ++z) {
                const PopulationRegistry* registry = registryAt(x, y, z);
                if (genotypes_) genotypes_->beginSite();
                if (!registry) continue;
                sites_[static_cast<size_t>((x * ny + y) * nz + z)] = sitePopulations(*registry, lookup ? &*lookup : nullptr);
                if (genotypes_)
                    for (size_t p = 0; p < registry->size(); ++p) genotypes_->add(registry->at(p));
            }
    if (templates) {
        ownedTemplates_ = templates->copyWithSizes(templates->sizes());
        templates = ownedTemplates_.get();
    }
    lattice = nullptr;
}

const std::vector<StatisticsContext::SitePopulation>& StatisticsContext::populationsAt(size_t site) const {
    static const std::vector<SitePopulation> none;
    return site < sites_.size() ? sites_[site] : none;
}

float StatisticsContext::firstSiteVolume() const {
    if (volumeCaptured_) return firstSiteVolume_;
    const Environment* first = siteAt(0, 0, 0);
    return first ? first->volume() : 0.0f;
}
