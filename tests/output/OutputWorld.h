#pragma once
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "output/GeneticSpectrum.h"
#include "output/History3D.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

// A recorded list (a snapshot's values or concentrations) as a vector, to
// compare with expected lists.
inline std::vector<float> listOf(std::span<const float> list) { return {list.begin(), list.end()}; }

// A small world for the statistics tests: a fresh processor whose substrates,
// population templates and lattice are built directly, and its history.
class OutputWorldTest : public FreshWorldTest {
protected:
    void SetUp() override {
        FreshWorldTest::SetUp();
        processor_ = &Processor3D::resetInstance();
        processor_->generation = 1;
        processor_->volume = 1.0f;
    }

    void TearDown() override {
        Processor3D::resetInstance();
        FreshWorldTest::TearDown();
    }

    Processor3D& processor() { return *processor_; }
    PopulationRegistry& templates() { return *processor_->populationTemplates; }
    History3D& history() { return *processor_->history; }
    Environment& site(uint64_t x, uint64_t y, uint64_t z) { return *processor_->lattice->site(x, y, z); }

    // One gene.
    static GeneticSpectrumVector gene(uint32_t num, std::vector<float> values, std::vector<float> concentrations,
                                      uint32_t type, const std::string& name) {
        return GeneticSpectrumVector(num, std::move(values), std::move(concentrations), type, name);
    }

    // The substrate prototype: named substrates with their concentrations.
    void declareSubstrates(const std::vector<std::string>& nsNames, const std::vector<float>& nsInitial,
                           const std::vector<std::string>& ssNames, const std::vector<float>& ssInitial) {
        processor_->nsCount = nsNames.size();
        processor_->ssCount = ssNames.size();
        processor_->substratesPrototype = std::make_unique<SubstratesSet>(
            static_cast<uint32_t>(nsNames.size()), nsInitial, static_cast<uint32_t>(ssNames.size()), ssInitial,
            processor_->volume, nsNames, ssNames);
    }

    // A population template with the given gene lists (N, S, P, I, CH).
    PolymorphPopulation& declarePopulation(const GeneList& n, const GeneList& s, const GeneList& p, const GeneList& i,
                                           const GeneList& ch, double size = 100.0) {
        PopulationGenome genome(n, s, p, i, ch, "SYMBIOTIC", "SIMPLE");
        PolymorphPopulation* added = templates().addNewPopulation(
            "SYMBIOTIC", static_cast<uint32_t>(processor_->nsCount), static_cast<uint32_t>(processor_->ssCount),
            genome, size, 0.0, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, "");
        EXPECT_NE(added, nullptr);
        return *added;
    }

    // The lattice and the history; every site gets a copy of the templates
    // with the sizes `sizes(x, y, z)` (by template position).
    void buildLattice(uint64_t nx, uint64_t ny, uint64_t nz,
                      const std::function<std::vector<double>(uint64_t, uint64_t, uint64_t)>& sizes) {
        buildLatticeOf(nx, ny, nz,
                       [&](uint64_t x, uint64_t y, uint64_t z) { return templates().copyWithSizes(sizes(x, y, z)); });
    }

    // The lattice and the history with explicit site registries.
    void buildLatticeOf(uint64_t nx, uint64_t ny, uint64_t nz,
                        const std::function<std::unique_ptr<PopulationRegistry>(uint64_t, uint64_t, uint64_t)>& registry) {
        processor_->nx = static_cast<int32_t>(nx);
        processor_->ny = static_cast<int32_t>(ny);
        processor_->nz = static_cast<int32_t>(nz);
        processor_->lattice = std::make_unique<Lattice3D>(nx, ny, nz, 3);
        processor_->history = std::make_unique<History3D>(nx, ny, nz);
        const float volume = processor_->volume / static_cast<float>(nx * ny * nz);
        for (uint64_t x = 0; x < nx; ++x)
            for (uint64_t y = 0; y < ny; ++y)
                for (uint64_t z = 0; z < nz; ++z) {
                    auto environment = std::make_unique<Environment>(
                        registry(x, y, z), *processor_->substratesPrototype, std::array<float, 3>{0.0f, 0.0f, 0.0f},
                        std::vector<float>(processor_->nsCount, 0.0f), volume);
                    environment->substrates().setVolume(volume);
                    processor_->lattice->setSite(x, y, z, std::move(environment));
                }
    }

    // Replaces the site at (x, y, z) by a new one holding `registry`.
    void replaceSite(uint64_t x, uint64_t y, uint64_t z, std::unique_ptr<PopulationRegistry> registry) {
        const float volume = site(x, y, z).volume();
        auto environment = std::make_unique<Environment>(std::move(registry), *processor_->substratesPrototype,
                                                         std::array<float, 3>{0.0f, 0.0f, 0.0f},
                                                         std::vector<float>(processor_->nsCount, 0.0f), volume);
        processor_->lattice->setSite(x, y, z, std::move(environment));
    }

    // A registry holding copies of the given templates only, with the given sizes.
    std::unique_ptr<PopulationRegistry> registryOf(const std::vector<size_t>& templateIndices,
                                                   const std::vector<double>& sizes) {
        auto registry = std::make_unique<PopulationRegistry>();
        for (size_t i = 0; i < templateIndices.size(); ++i)
            registry->addNewPopulation(templates().at(templateIndices[i]), sizes[i]);
        return registry;
    }

    // Records every site as the apply pass does (site record, then the
    // model's genetic record).
    void recordAll() {
        for (uint64_t x = 0; x < processor_->lattice->nx(); ++x)
            for (uint64_t y = 0; y < processor_->lattice->ny(); ++y)
                for (uint64_t z = 0; z < processor_->lattice->nz(); ++z) {
                    history().recordSite(x, y, z, site(x, y, z));
                    if (Settings::POP_MODEL_TYPE == 2) {
                        history().recordSpectra(x, y, z, site(x, y, z).registry());
                    } else {
                        history().recordMonomorphs(x, y, z);
                    }
                }
    }

    // Records every site as set-up does.
    void recordSetUp() {
        for (uint64_t x = 0; x < processor_->lattice->nx(); ++x)
            for (uint64_t y = 0; y < processor_->lattice->ny(); ++y)
                for (uint64_t z = 0; z < processor_->lattice->nz(); ++z) {
                    history().resetSiteFiles(x, y, z);
                    history().recordSite(x, y, z, site(x, y, z));
                    if (Settings::POP_MODEL_TYPE == 2) {
                        history().recordInitialSpectra(x, y, z, site(x, y, z).registry());
                    } else {
                        history().recordMonomorphs(x, y, z);
                        history().writeAlleleHeaders(x, y, z);
                        history().writeGlobalAlleleHeaders();
                    }
                    history().writeBiographyHeaders();
                }
    }

    // A swap with standard output captured (returned).
    std::string swap() {
        CaptureStream out(std::cout);
        history().swapToDisk();
        return out.text();
    }

private:
    Processor3D* processor_ = nullptr;
};
