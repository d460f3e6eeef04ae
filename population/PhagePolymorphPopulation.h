#pragma once
#include "population/PolymorphPopulation.h"

// A phage population: virus particles of one kind in one site, described by
// their virulence genes (owned copies, gene type GENE_V). Phages neither take
// up nor produce substrates and do not grow; new phages come from bursting
// infected populations or from the phage commands.
class PhagePolymorphPopulation : public PolymorphPopulation {
public:
    // Name of the (non-existent) trophic strategy of every phage population.
    static constexpr const char* TROPHIC_NAME = "Virus increaser";

    // A phage population of the given size in a site (null for the
    // templates), with stores sized for the world's substrates.
    PhagePolymorphPopulation(Environment* site, const GeneList& virulenceGenes, double size, uint32_t nsCount,
                             uint32_t ssCount);
    // A copy with a new size.
    PhagePolymorphPopulation(const PhagePolymorphPopulation& other, double size);

    // Phages take up nothing and make nothing.
    void demand() override;
    double takeSpecific(int32_t s, double offered) override;
    double takeNonspecific(int32_t s, double offered) override;
    void synthesise() override;
    // The size stays while above 10 and becomes 0 otherwise.
    void grow(double siteTotal) override;
    // Adds phages of the same kind: each virulence gene merges the other's gene
    // at the same position with the ratio own size / added size, then the
    // added size is added.
    void appendSubpopulation(const GeneList& virulenceGenes, double addedSize) override;
    // "Phage:" and every virulence gene with its alleles.
    void print(std::ostream& out) const override;
    // Phages are never infected.
    bool susceptibleTo(const GeneList& virulenceGenes) const override;
    void synthesis() override;
    void postSynthesisUpdate() override;
    int32_t kind() const override;
    std::unique_ptr<PolymorphPopulation> cloneWithSize(double size) const override;
    // The phage genome's code with the V mask of the virulence genes.
    GenomeId code() const override;

    // The virulence genes.
    const GeneList& virulenceGenes() const { return virulenceGenes_; }
    // The code a phage population with these virulence genes carries.
    static GenomeId codeOf(const GeneList& virulenceGenes);

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    GeneList virulenceGenes_;
};
