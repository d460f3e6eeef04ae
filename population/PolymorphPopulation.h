#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "population/Genotype.h"
#include "population/PopulationGenome.h"
#include "population/_PolymorphPopulation.h"

class Environment;
class StrategyHolder;
class SynthesisStrategy;

// The per-population values a population is made with (everything besides
// its site, size and genome).
struct PopulationParameters {
    // Trophic strategy name (INCREASER); the strategy object is made from it.
    std::string trophicName;
    // Chemotactic motility (MOTILITY).
    double motility = 0.0;
    // Death coefficient as stored by the declarations (K_DEATH times the site count).
    float kDeath = 0.0f;
    // Share of the population moved by flow and diffusion (K_FLOW).
    float kFlow = 1.0f;
    // Production coefficient (CPROD).
    float cprod = 0.0f;
    // Per-individual store capacity for nonspecific substrates (CCONS_NSP).
    float cconsNsp = 0.0f;
    // Per-individual store capacity for specific substrates (CCONS_SP).
    float cconsSp = 0.0f;
    // Number of nonspecific and specific substrates of the world (sizes the
    // stores, demands and production).
    uint32_t nsCount = 0;
    uint32_t ssCount = 0;
};

// An ordinary population: one kind of organism in one site. It owns its
// genome, its strategy holder (trophic strategy and growth working lists), its
// synthesis strategy and its substrate bookkeeping; the registry of its site
// owns the population itself. The virtual operations keep one slot order in
// all population classes.
class PolymorphPopulation : public _PolymorphPopulation {
public:
    // A population of the given size and genome in a site (null for the
    // template registry). Makes the strategy holder from the trophic name
    // (printing "No such increaser: ..." when unknown), the synthesis strategy
    // from the genome's synthesisIndex, counts the N, S and P genes and, with
    // POP_MODEL_TYPE 1, builds the genotype list.
    PolymorphPopulation(Environment* site, double size, const PopulationGenome& genome,
                        const PopulationParameters& parameters);
    // A copy of another population with a new size: same genome, parameters
    // and site, new strategy objects, genotype sizes scaled to the new size;
    // stores, production and demand start empty, the flags cleared.
    PolymorphPopulation(const PolymorphPopulation& other, double size);
    ~PolymorphPopulation() override;
    PolymorphPopulation(const PolymorphPopulation&) = delete;
    PolymorphPopulation& operator=(const PolymorphPopulation&) = delete;

    // --- virtual operations, in slot order ---

    // The genome's production (P) gene list (valid while the genome is unchanged).
    virtual const GeneList& productionGenes() const;
    // Stores of taken-up molecules per specific substrate (population totals).
    virtual std::vector<double>& ssStore();
    // Stores of taken-up molecules per nonspecific substrate (population totals).
    virtual std::vector<double>& nsStore();
    // The production coefficient CPROD.
    virtual double productionCoefficient() const;
    // Number of individuals.
    virtual double size() const;
    // production[s] = value (numbers outside the specific substrates are ignored).
    virtual void setProduction(int32_t s, double value);
    // Demand of every used substrate (size * 5.4e-12 as float), added to the
    // site's demand totals.
    virtual void demand();
    // Takes up to `offered` molecules of specific substrate s, capped by the free
    // store capacity (CCONS_SP * size - ssStore[s]); returns the amount taken.
    virtual double takeSpecific(int32_t s, double offered);
    // The same for nonspecific substrate s with nsStore and CCONS_NSP.
    virtual double takeNonspecific(int32_t s, double offered);
    // Hands the production to the site, runs synthesis(), sets the
    // stores-released flag, and runs postSynthesisUpdate() when the
    // population has grown since its last post-synthesis update.
    virtual void synthesise();
    // One generation of genotype growth through the trophic strategy; sets the
    // grown flag and the relative growth. The site total is not used by any
    // formula.
    virtual void grow(double siteTotal);
    // The genotype growth alone, for every kind except phages.
    virtual void growIfNotPhage(double siteTotal);
    // Appends a phage subpopulation (phage populations only; here a message).
    virtual void appendSubpopulation(const GeneList& virulenceGenes, double addedSize);
    // Appends an infected subpopulation (infected populations only; here a message).
    virtual void appendSubpopulationWithSpectra(const PopulationGenome& otherGenome, double otherSize,
                                                const GeneList& virulenceGenes, double otherLastStepSize,
                                                float otherInfectionLevel);
    // Text form: "Polymorph:" and every gene with its alleles.
    virtual void print(std::ostream& out) const;
    // The genome (owned by the population).
    virtual PopulationGenome& genome();
    virtual const PopulationGenome& genome() const;
    // A copy of the genome.
    virtual PopulationGenome genomeCopy() const;
    // True unless one of the GENE_I genes has the number of the phage's first
    // virulence gene.
    virtual bool susceptibleTo(const GeneList& virulenceGenes) const;
    // Runs the synthesis strategy, which sets the production of the next generation.
    virtual void synthesis();
    // Shrinks the stores to 0.001, moves production of the population's own
    // S substrates into ssStore (up to the free capacity), clears the
    // stores-released and grown-this-generation flags.
    virtual void postSynthesisUpdate();
    // Population kind: 0 plain, 1 infected, 2 phage.
    virtual int32_t kind() const;

    // --- further virtual operations ---

    // A new population of the same class and values with another size (owned
    // by the caller); used by the registry and by transport.
    virtual std::unique_ptr<PolymorphPopulation> cloneWithSize(double size) const;
    // The population code: the genome's GenomeId (infected and phage
    // populations add the V mask of their virulence genes).
    virtual GenomeId code() const;

    // --- plain accessors ---

    // Sets the size alone (the genotype list is left as it is).
    void setSize(double size) { size_ = size; }
    // Sets the size and scales the genotype sizes to it (a list whose sizes are
    // all 0 is rebuilt from the genome); keeps the genotype list and the size
    // in step when individuals are removed or added from outside growth.
    void rescale(double size);
    // Read-only views of the stores, the production per specific substrate and
    // the demand per substrate (all sized by the world's substrate counts).
    const std::vector<double>& ssStore() const { return ssStore_; }
    const std::vector<double>& nsStore() const { return nsStore_; }
    const std::vector<double>& production() const { return production_; }
    const std::vector<float>& nsDemand() const { return nsDemand_; }
    const std::vector<float>& ssDemand() const { return ssDemand_; }
    // Used substrate numbers: the numbers of the N genes and of the S genes.
    const std::vector<int32_t>& usedNsSubstrates() const { return usedNs_; }
    const std::vector<int32_t>& usedSsSubstrates() const { return usedSs_; }

    // Position in the registry that owns the population (set by the registry).
    int32_t registryIndex() const { return registryIndex_; }
    void setRegistryIndex(int32_t index) { registryIndex_ = index; }
    // (new size - old size) / old size of the last growth.
    float relativeGrowth() const { return relativeGrowth_; }
    // Numbers of N, S and P genes, counted when the population was made.
    int32_t nsGenesCount() const { return nN_; }
    int32_t ssGenesCount() const { return nS_; }
    int32_t spGenesCount() const { return nP_; }
    // Death coefficient (K_DEATH as stored) and K_FLOW.
    float kDeath() const { return kDeath_; }
    float kFlow() const { return kFlow_; }
    // Chemotactic motility (MOTILITY).
    double motility() const { return motility_; }
    // Per-individual store capacities (CCONS_NSP, CCONS_SP).
    double cconsNsp() const { return cconsNsp_; }
    double cconsSp() const { return cconsSp_; }
    // All construction values of this population (for making a relative).
    PopulationParameters parameters() const;

    // The site that holds the population (not owned; null in the templates).
    Environment* site() const { return site_; }
    void setSite(Environment* site) { site_ = site; }

    // The strategy holder (owned).
    StrategyHolder& strategyHolder() { return *holder_; }
    const StrategyHolder& strategyHolder() const { return *holder_; }
    // The synthesis strategy (owned; null only while being set).
    const SynthesisStrategy* synthesisStrategy() const { return synthesisStrategy_.get(); }
    // The trophic strategy name.
    const std::string& trophicName() const { return trophicName_; }
    // Replaces the synthesis strategy by name ("" means "SIMPLE"), stores the
    // name and sets the genome's synthesisIndex.
    void setSynthesisStrategyByName(const std::string& name);
    // Name of the synthesis strategy (from the table, or as last set by name).
    const std::string& synthesisName() const { return synthesisName_; }

    // Set by synthesise, cleared by the post-synthesis update.
    bool storesReleased() const { return storesReleased_; }
    // Set by growth, cleared by the post-synthesis update.
    bool grownThisGeneration() const { return grown_; }

    // The genotype list (model 1).
    std::vector<Genotype>& genotypes() { return genotypes_; }
    const std::vector<Genotype>& genotypes() const { return genotypes_; }
    // Adds a genotype: to the record with the same alleles, or appended.
    void addGenotype(const Genotype& genotype);
    // Makes the genotype list follow a mutation of gene (type, num) to the
    // allele value `to` with share `share` (model 1; the genome's spectrum is
    // changed by the caller): every record hands share / (1 + share) of its
    // individuals to the record with that gene's allele replaced by `to`,
    // joining a record whose alleles are equal, the gene's within its
    // tolerance, or a new record carrying the gene's allele that matches `to`.
    // The size is unchanged.
    void mutateGenotypes(uint32_t type, uint32_t num, float to, float share);
    // Every combination of one allele per gene (N, S, P, I, CH, the last gene
    // fastest), each sized size times the product of its alleles' concentrations.
    static std::vector<Genotype> buildGenotypes(const PopulationGenome& genome, double size);

    // Bit set of the gene numbers of a gene list (bit num per gene, numbers 0..31).
    static uint32_t geneMask(const GeneList& genes);

    // The code line of "popCodes.txt" (without the "P<n>:\t" prefix).
    void writeCode(std::ostream& out) const;

protected:
    // Writes every gene of the genome with its alleles (shared by print()).
    void printGenes(std::ostream& out) const;

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    void countGenes();

    double size_;
    PopulationGenome genome_;
    int32_t registryIndex_ = -1;
    float relativeGrowth_ = 0.0f;
    int32_t nN_ = 0;
    int32_t nS_ = 0;
    int32_t nP_ = 0;
    float kDeath_;
    float kFlow_;
    double motility_;
    double cprod_;
    double cconsNsp_;
    double cconsSp_;
    std::vector<int32_t> usedNs_;
    std::vector<int32_t> usedSs_;
    std::vector<double> nsStore_;
    std::vector<double> ssStore_;
    std::vector<double> production_;
    std::vector<float> nsDemand_;
    std::vector<float> ssDemand_;
    Environment* site_;
    std::unique_ptr<StrategyHolder> holder_;
    std::unique_ptr<SynthesisStrategy> synthesisStrategy_;
    std::string trophicName_;
    std::string synthesisName_;
    bool storesReleased_ = false;
    bool grown_ = false;
    std::vector<Genotype> genotypes_;
};
