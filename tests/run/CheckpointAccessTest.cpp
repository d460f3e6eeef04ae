// The save/restore pairs of the checkpoint: a world in the middle of a run,
// saved, rebuilt from the records and saved again, gives the same records
// (every field that the run made non-trivial survives the round trip), and
// the rebuilt objects are wired as the originals (sites, side lists).
#include <gtest/gtest.h>

#include <cereal/archives/portable_binary.hpp>

#include <sstream>
#include <string>

#include "base/Random.h"
#include "base/Settings.h"
#include "population/InfectedPolymorphPopulation.h"
#include "population/PhagePolymorphPopulation.h"
#include "population/PolymorphPopulation.h"
#include "run/CheckpointAccess.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {

// Two populations, held substrates, a cycle, a wave, phages that infect, a
// commanded gene transfer and random events, stopped after 12 generations.
const char* const kScript = R"(declare
DIMENSION = 2D: 2x2
VOLUME = 4e-6
DIFFUSION_RATE = 0.05
NONSPECIFIC = 2
SPECIFIC = 2
SUBSTRATES_NS = 1.0, 1.0
SUBSTRATES_SS = 0.2, 0.2
INFLOW_NS = 1.0, 1.0
FLOW = 0.05
MUT_PROBABILITY = 0.2
HOR_PROBABILITY = 0.2
GENE_LOSS_PROBABILITY = 0.2
POPULATION = 1
SIZE = 4e7
POP_NAME = A
INCREASER = LIEBIG
K_DEATH = 1e-10
GENE_N = 1; allele_values = 1.0, 2.0; allele_concentrations = 0.5, 0.5
GENE_S = 1; allele_values = 1.0; allele_concentrations = 1
GENE_P = 2; allele_values = 1.0; allele_concentrations = 1
end pop
POPULATION = 2
SIZE = 4e7
POP_NAME = B
INCREASER = LIEBIG
K_DEATH = 1e-10
GENE_N = 2; allele_values = 1.5, 2.5; allele_concentrations = 0.5, 0.5
GENE_S = 2; allele_values = 1.0; allele_concentrations = 1
GENE_P = 1; allele_values = 1.0; allele_concentrations = 1
end pop
end declare
BUFFER_ON = LOCATION:(1,2);N:2:1.5
SUB_CYCLE = LOCATION:(1,1);N:1;CONCENTRATION:0.5;DURATION:2;PERIOD:3
SUB_WAVE = START_LOCATION:(1,2);S:1;CONCENTRATION:0.2;DURATION:2;TYPE:REFLECTED
ADD_PHAGE = LOCATION:(2,2);P_SIZE:1e9;TYPE:1;VIRULENCE:0.3
HORIZONTAL_TRANSFER = LOCATION:(2,1);ACCEPTOR:1;DONOR:2;GENE_TYPE:S;SUB_NUM:2;P_SIZE:1e5
S_ITERATE = 12
)";

// The inner scope destroys the archive before out.str() is read, so everything the archive writes
// is in the string. Equal bytes mean equal records across every serialized field.
template <class Record>
std::string bytesOf(const Record& record) {
    std::ostringstream out;
    {
        cereal::PortableBinaryOutputArchive archive(out);
        archive(record);
    }
    return out.str();
}

class CheckpointAccessTest : public FreshWorldTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // The model type has to be set before loading so the script builds populations of that model.
    // The processor is a reset singleton, and the script's output is captured during the load,
    // which also runs the 12 iterations.
    Processor3D& runScript() {
        Settings::POP_MODEL_TYPE = GetParam();
        writeFile("world.txt", kScript);
        Processor3D& processor = Processor3D::resetInstance();
        CaptureStream out(std::cout);
        EXPECT_TRUE(processor.loadScript("world.txt"));
        return processor;
    }
};

}  // namespace

// The assertions first confirm that the run made infected populations, phages, more than eight
// populations, substrate patterns, waves and held substrates, so the round trip below covers each
// kind of record.
TEST_P(CheckpointAccessTest, TheWorldSurvivesSaveAndRestoreUnchanged) {
    Processor3D& processor = runScript();
    const Lattice3D& lattice = *processor.lattice;

    // The run made the kinds and parts that the records must carry.
    size_t infected = 0, phages = 0, populations = 0;
    for (uint64_t i = 0; i < lattice.nx(); ++i)
        for (uint64_t j = 0; j < lattice.ny(); ++j) {
            // The lattice is 2D, so every site sits at z = 0.
            const PopulationRegistry& registry = lattice.site(i, j, 0)->registry();
            populations += registry.size();
            infected += registry.infected().size();
            phages += registry.phages().size();
        }
    ASSERT_GT(infected, 0u);
    ASSERT_GT(phages, 0u);
    ASSERT_GT(populations, 8u);
    ASSERT_FALSE(lattice.nsPatterns().empty());
    ASSERT_FALSE(lattice.ssWaves().empty());
    ASSERT_FALSE(lattice.site(0, 1, 0)->nsHeld().empty());

    // Saving the restored lattice must give the same bytes as the first save, field for field.
    const LatticeRecord saved = CheckpointAccess::save(lattice);
    const std::unique_ptr<Lattice3D> rebuilt = CheckpointAccess::restore(saved);
    EXPECT_EQ(bytesOf(CheckpointAccess::save(*rebuilt)), bytesOf(saved));

    // Templates refer to sites, so they are saved through the original lattice's site index and
    // restored against the rebuilt lattice. Equal bytes after resaving with the rebuilt index show
    // that the site references map to the same positions.
    const auto sites = CheckpointAccess::siteIndex(&lattice);
    const RegistryRecord templates = CheckpointAccess::save(*processor.populationTemplates, sites);
    const auto rebuiltTemplates = CheckpointAccess::restore(templates, rebuilt.get());
    EXPECT_EQ(bytesOf(CheckpointAccess::save(*rebuiltTemplates, CheckpointAccess::siteIndex(rebuilt.get()))),
              bytesOf(templates));

    const SubstratesRecord prototype = CheckpointAccess::save(*processor.substratesPrototype);
    EXPECT_EQ(bytesOf(CheckpointAccess::save(CheckpointAccess::restore(prototype))), bytesOf(prototype));

    // Every rebuilt population lives in its own rebuilt site, has the class
    // of its kind and sits in the side list of its kind.
    for (uint64_t i = 0; i < rebuilt->nx(); ++i)
        for (uint64_t j = 0; j < rebuilt->ny(); ++j) {
            Environment* site = rebuilt->site(i, j, 0);
            const PopulationRegistry& registry = site->registry();
            EXPECT_EQ(registry.site(), site);
            size_t infectedHere = 0, phagesHere = 0;
            for (size_t p = 0; p < registry.size(); ++p) {
                const PolymorphPopulation& population = registry.at(p);
                EXPECT_EQ(population.site(), site);
                // Each population must know its own slot, and the registry must find it again by
                // code.
                EXPECT_EQ(population.registryIndex(), static_cast<int32_t>(p));
                EXPECT_EQ(registry.indexOf(population.code()) >= 0, true);
                // Kind 1 must be rebuilt as an infected population and kind 2 as a phage
                // population, each counted toward its side list below.
                if (population.kind() == 1) {
                    EXPECT_NE(dynamic_cast<const InfectedPolymorphPopulation*>(&population), nullptr);
                    ++infectedHere;
                }
                if (population.kind() == 2) {
                    EXPECT_NE(dynamic_cast<const PhagePolymorphPopulation*>(&population), nullptr);
                    ++phagesHere;
                }
            }
            // The side lists must hold exactly the populations of their kind at this site.
            EXPECT_EQ(registry.infected().size(), infectedHere);
            EXPECT_EQ(registry.phages().size(), phagesHere);
        }
}

// The saved records are restored into a freshly reset processor, with defaults reset and a
// different random seed. A round trip with equal bytes therefore shows that the restore overwrites
// all of that state.
TEST_P(CheckpointAccessTest, ProcessWideStateSurvivesSaveAndRestore) {
    Processor3D& processor = runScript();
    const ProcessorRecord parameters = CheckpointAccess::saveParameters(processor);
    const SettingsRecord settings = CheckpointAccess::saveSettings();
    const RunStateRecord run = CheckpointAccess::saveRunState();
    ASSERT_GT(settings.growthCounter, 1);
    // The script's run stops with the generation at 13.
    ASSERT_EQ(parameters.generation, 13);

    Processor3D& fresh = Processor3D::resetInstance();
    Settings::resetDefaults();
    Random::srand(99);
    CheckpointAccess::restoreParameters(parameters, fresh);
    CheckpointAccess::restoreSettings(settings);
    CheckpointAccess::restoreRunState(run);
    EXPECT_EQ(bytesOf(CheckpointAccess::saveParameters(fresh)), bytesOf(parameters));
    EXPECT_EQ(bytesOf(CheckpointAccess::saveSettings()), bytesOf(settings));
    EXPECT_EQ(bytesOf(CheckpointAccess::saveRunState()), bytesOf(run));
}

// Runs every test of the suite once with POP_MODEL_TYPE 1 and once with 2.
INSTANTIATE_TEST_SUITE_P(BothModels, CheckpointAccessTest, ::testing::Values(1, 2));
