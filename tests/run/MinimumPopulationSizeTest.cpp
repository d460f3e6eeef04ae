// MIN_POP_SIZE is the one minimum population size of a run: declared phages,
// ADD_PHAGE, new populations of the registry, transport and infection all
// use it.
#include <iostream>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "run/GeneticEvents.h"
#include "population/PhagePolymorphPopulation.h"
#include "run/Processor3D.h"
#include "support/TestSupport.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/TransportStep.h"

namespace {

class MinimumPopulationSizeTest : public FreshWorldTest {
protected:
    // One site with one population of `size` and a declared phage of
    // `phageSize`, under MIN_POP_SIZE = `minimum`.
    Processor3D& world(const std::string& minimum, const std::string& phageSize, const std::string& size = "1000") {
        Processor3D& p = Processor3D::resetInstance();
        p.scriptLines = {"declare",
                         "DIMENSION = 1D: 1",
                         "VOLUME = 1e-6",
                         "MIN_POP_SIZE = " + minimum,
                         "NONSPECIFIC = 1",
                         "SPECIFIC = 1",
                         "SUBSTRATES_NS = 0",
                         "SUBSTRATES_SS = 0",
                         "POPULATION = 1",
                         "SIZE = " + size,
                         "GENE_N = 1; allele_values = 1; allele_concentrations = 1",
                         "end pop",
                         "PHAGE = 2",
                         "SIZE = " + phageSize,
                         "GENE_V = 1; allele_values = 0.5; allele_concentrations = 1",
                         "end phage",
                         "end declare"};
        CaptureStream out(std::cout);
        p.run();
        return p;
    }
};

TEST_F(MinimumPopulationSizeTest, DeclaredAndAddedPhagesFollowTheSameMinimum) {
    struct Case {
        std::string minimum;
        std::string size;
        bool made;
        std::string message;
    };
    const Case cases[] = {
        {"20", "15", false,
         "Phage population 2 declared at line 13 was not created: its size 15 is below the minimum 20\n"},
        {"5", "7", true, ""},
        {"10", "15", true, ""},
        {"10", "9", false,
         "Phage population 2 declared at line 13 was not created: its size 9 is below the minimum 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("MIN_POP_SIZE " + c.minimum + ", phage " + c.size);
        Processor3D& p = world(c.minimum, c.size);
        const std::string log = readFile("log.txt");
        if (c.message.empty())
            EXPECT_EQ(log.find("was not created"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(p.populationTemplates->size(), c.made ? 2u : 1u);
        // ADD_PHAGE of another phage type with the same size: added exactly
        // when the declared one was made.
        const size_t before = p.lattice->site(0, 0, 0)->registry().size();
        GeneticEvents::addPhageCommand(p, "LOCATION:(1);P_SIZE:" + c.size + ";TYPE:3;VIRULENCE:0.3");
        EXPECT_EQ(p.lattice->site(0, 0, 0)->registry().size(), before + (c.made ? 1u : 0u));
        Processor3D::resetInstance();
    }
}

TEST_F(MinimumPopulationSizeTest, TransportAndInfectionEmptyPopulationsAtTheMinimum) {
    struct Case {
        double minimum;
        double size;
        double after;
    };
    // After the apply pass a population at or below the minimum is emptied.
    const Case cases[] = {{20.0, 15.0, 0.0}, {20.0, 20.0, 0.0}, {10.0, 15.0, 15.0}, {5.0, 7.0, 7.0}, {5.0, 5.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "minimum " << c.minimum << " size " << c.size);
        Processor3D& p = world(std::to_string(c.minimum), "1e6");
        Environment& site = *p.lattice->site(0, 0, 0);
        site.registry().at(0).rescale(c.size);
        TransportStep step;
        step.transport(*p.lattice, {0.0f, 0.0f, 0.0f}, 0.0, {0.0f}, 1);
        step.apply(*p.lattice, p.activeBox, nullptr);
        EXPECT_DOUBLE_EQ(site.registry().at(0).size(), c.after);
        Processor3D::resetInstance();
    }
    // Infection: 1e7 hosts meet 1e4 phages in 1e-6 litres: 1e7 * 1e4 / 1e-6 *
    // 2e-16 = 20 encounters make an infected population of 20 under the
    // minimum 10 and none under the minimum 30; the hosts lose 20 either way.
    for (const auto& [minimum, made] : {std::pair{"10", true}, std::pair{"30", false}}) {
        SCOPED_TRACE(std::string("minimum ") + minimum);
        Processor3D& p = world(minimum, "1e4", "1e7");
        PopulationRegistry& registry = p.lattice->site(0, 0, 0)->registry();
        const size_t before = registry.size();
        const auto infected = registry.infect();
        EXPECT_EQ(infected.size(), made ? 1u : 0u);
        EXPECT_EQ(registry.size(), before + (made ? 1u : 0u));
        EXPECT_NEAR(registry.at(0).size(), 1e7 - 20.0, 1e-6);
        Processor3D::resetInstance();
    }
}

}  // namespace
