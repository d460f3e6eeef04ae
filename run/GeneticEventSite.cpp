/*
 * Wraps one lattice cell with the helpers every genetic event shares: locating the cell, reaching
 * its registry, logging and entering new populations. Each method reads the processor's lattice,
 * active box, templates, history and generation when it is called, so it sees their current state.
 * A new population goes in two steps, registerGenome with the templates and then addToSite. Both
 * steps refuse sizes below MIN_NEW_SIZE before touching anything.
 */
#include "run/GeneticEventSite.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "base/Settings.h"
#include "output/History3D.h"
#include "population/PolymorphPopulation.h"
#include "population/PopulationGenome.h"
#include "run/Processor3D.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

GeneticEventSite::GeneticEventSite(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k)
    : processor_(processor), coordinates_{i, j, k} {}

GeneticEventSite::GeneticEventSite(Processor3D& processor, const std::array<uint64_t, 3>& coordinates)
    : processor_(processor), coordinates_(coordinates) {}

std::string GeneticEventSite::locationText() const {
    std::ostringstream text;
    // Adds 1 to each 0-based coordinate, so the site (0,4,2) prints as "(1,5,3)".
    text << "(" << coordinates_[0] + 1 << "," << coordinates_[1] + 1 << "," << coordinates_[2] + 1 << ")";
    return text.str();
}

std::string GeneticEventSite::prefix() const { return "Cell: " + locationText() + "; "; }

bool GeneticEventSite::insideActiveBox() const {
    // The box holds lower bounds at 0..2 and exclusive upper bounds at 3..5; with box
    // {2,2,0,5,5,1}, (4,2,0) is inside and (5,2,0) is not.
    const auto& box = processor_.activeBox;
    for (size_t axis = 0; axis < 3; ++axis)
        if (coordinates_[axis] < box[axis] || coordinates_[axis] >= box[axis + 3]) return false;
    return true;
}

Environment& GeneticEventSite::site() const {
    // No bounds check here; the constructor's caller keeps the coordinates inside the lattice.
    return *processor_.lattice->site(coordinates_[0], coordinates_[1], coordinates_[2]);
}

PopulationRegistry& GeneticEventSite::registry() const { return site().registry(); }

void GeneticEventSite::logEvent(const std::string& text) const { logLine(prefix() + text); }

void GeneticEventSite::logLine(const std::string& line) const {
    // The line is written with the current generation to the history when there is one, and
    // otherwise straight to std::cerr.
    if (processor_.history)
        processor_.history->logEvent(line, processor_.generation);
    else
        std::cerr << "Iter " << processor_.generation << ":\t" << line << std::endl;
}

bool GeneticEventSite::registerGenome(const PopulationGenome& genome, double size,
                                      const PolymorphPopulation& prototype) const {
    // A small size gives false without touching the templates, the same answer as absorption by an
    // existing template.
    if (size < PopulationRegistry::MIN_NEW_SIZE) return false;
    // The processor's NS and SS counts are passed narrowed to 32 bits.
    return processor_.populationTemplates->addNewPopulation(
        genome, size, prototype, static_cast<uint32_t>(processor_.nsCount), static_cast<uint32_t>(processor_.ssCount));
}

bool GeneticEventSite::addToSite(const PopulationGenome& genome, double size,
                                 const PolymorphPopulation& prototype) const {
    if (size < PopulationRegistry::MIN_NEW_SIZE) return false;
    return registry().addNewPopulation(genome, size, prototype);
}

bool GeneticEventSite::belowMinimum(const PolymorphPopulation& population) {
    return population.size() < Settings::minPopulationSize;
}

void GeneticEventSite::subtractSize(PolymorphPopulation& population, double amount) {
    // Clamped at 0: a population of 30 asked to give up 50 is rescaled to 0.
    population.rescale(std::max(0.0, population.size() - amount));
}

std::string GeneticEventSite::geneCounts(const GeneRequest& request) {
    std::ostringstream text;
    // The lists are printed in the order N, S, P, i.e. numbers[0], [1] and [2].
    text << "(NS utilization - " << request.numbers[0].size() << " genes, SS utilization - "
         << request.numbers[1].size() << " genes, SS synthesis - " << request.numbers[2].size() << " genes)";
    return text.str();
}
