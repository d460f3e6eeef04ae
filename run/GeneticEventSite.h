#pragma once
#include <array>
#include <cstdint>
#include <string>

class Environment;
class PolymorphPopulation;
class PopulationGenome;
class PopulationRegistry;
class Processor3D;
struct GeneRequest;

// The lattice site a genetic event acts on, with the services the events
// share: the "Cell: (i,j,k); " prefix of their history lines, the site's
// registry, and the two-step entry of a new population (first registered with
// the processor's templates, then added to the site). Holds references only;
// the processor owns the lattice and the history.
class GeneticEventSite {
public:
    // The site (i, j, k), 0-based, of the processor's lattice. The caller
    // makes sure the site lies inside the lattice.
    GeneticEventSite(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
    GeneticEventSite(Processor3D& processor, const std::array<uint64_t, 3>& coordinates);

    // "Cell: (i,j,k); " with the coordinates counted from 1.
    std::string prefix() const;
    // "(i,j,k)" counted from 1, for messages.
    std::string locationText() const;
    const std::array<uint64_t, 3>& coordinates() const { return coordinates_; }
    // True when the site lies inside the processor's active box.
    bool insideActiveBox() const;

    // The site and its registry (owned by the lattice).
    Environment& site() const;
    PopulationRegistry& registry() const;

    // Writes prefix() + text to the history with the current generation (the
    // history copies it to std::cerr); without a history only to std::cerr.
    void logEvent(const std::string& text) const;
    // Writes a complete event line (no prefix added) the same way.
    void logLine(const std::string& line) const;

    // Registers a new genome with the processor's templates; true when its
    // code was new there (a template was made), false when a template of that
    // code absorbed it or the size is below
    // PopulationRegistry::MIN_NEW_SIZE.
    bool registerGenome(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype) const;
    // Adds a new population to this site; a population of the same code
    // absorbs it. True when a new population was made; a size below
    // PopulationRegistry::MIN_NEW_SIZE adds nothing.
    bool addToSite(const PopulationGenome& genome, double size, const PolymorphPopulation& prototype) const;

    // True when `population` is below the run's minimum population size: the
    // random mutation, transfer and loss leave it alone (their draws are still
    // made, so that the random sequence of the other sites stays the same).
    static bool belowMinimum(const PolymorphPopulation& population);
    // Takes `amount` individuals out of a population; the size never drops
    // below 0 (the genotype list follows the size).
    static void subtractSize(PolymorphPopulation& population, double amount);
    // "(NS utilization - a genes, SS utilization - b genes, SS synthesis - c genes)"
    // with the counts of the request's lists N, S and P.
    static std::string geneCounts(const GeneRequest& request);

private:
    Processor3D& processor_;
    std::array<uint64_t, 3> coordinates_;
};
