#pragma once
#include "population/PolymorphPopulation.h"

// A population that carries phages: the infected individuals of one
// population type together with the virulence genes of the phages they carry
// (owned copies), their size at the end of the last step and the infection
// level (the share of the population that is infected; it alternates between
// 0 and 0.1 and makes the infected share burst into new phages).
class InfectedPolymorphPopulation : public PolymorphPopulation {
public:
    // Level of a population whose infection is active.
    static constexpr float ACTIVE_LEVEL = 0.1f;

    // The infected share of `host`: the host's genome and values with the
    // given size, the phage's virulence genes, the last-step size equal to the
    // size, and the infection level ACTIVE_LEVEL when phageAmount is above 0
    // (0 otherwise). Lives in the host's site until a registry sets its own.
    InfectedPolymorphPopulation(const PolymorphPopulation& host, double size, const GeneList& virulenceGenes,
                                double phageAmount);
    // A copy of another infected population with a new size (last-step size
    // equal to it, same level and virulence genes).
    InfectedPolymorphPopulation(const InfectedPolymorphPopulation& other, double size);

    // Grows as a plain population, then lets the infected share burst: it dies
    // and releases phages into the site's registry; reseeds the random
    // generator and reactivates the infection with probability 1/10.
    void grow(double siteTotal) override;
    // Deprecated: only prints "InfectedPolymorphPopulation::appendSubpopulation
    // (line 119): deprecated method\n".
    void appendSubpopulation(const GeneList& virulenceGenes, double addedSize) override;
    // Absorbs more infected individuals: merges the genome and the virulence
    // genes, adds the size, sums the last-step sizes and averages the levels.
    void appendSubpopulationWithSpectra(const PopulationGenome& otherGenome, double otherSize,
                                        const GeneList& virulenceGenes, double otherLastStepSize,
                                        float otherInfectionLevel) override;
    // "Infected:" and every gene with its alleles.
    void print(std::ostream& out) const override;
    // Infected populations are never infected again.
    bool susceptibleTo(const GeneList& virulenceGenes) const override;
    int32_t kind() const override;
    std::unique_ptr<PolymorphPopulation> cloneWithSize(double size) const override;
    // The host type's code with the V mask of the carried phages.
    GenomeId code() const override;

    // The virulence genes of the carried phages.
    const GeneList& virulenceGenes() const { return virulenceGenes_; }
    // Size at the end of the last step.
    double lastStepSize() const { return lastStepSize_; }
    // Share of the population that is infected (0 or ACTIVE_LEVEL as a rule).
    float infectionLevel() const { return infectionLevel_; }
    void setInfectionLevel(float level) { infectionLevel_ = level; }

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    GeneList virulenceGenes_;
    double lastStepSize_;
    float infectionLevel_;
};
