#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "output/GeneticSpectrum.h"

// Gene type codes.
enum GeneType : uint32_t { GENE_N = 0, GENE_S = 1, GENE_P = 2, GENE_I = 3, GENE_V = 4, GENE_CH = 5 };

// The population code: strategy indices and one gene bit mask per type.
// Equal ids mean the same kind of population. Ordered lexicographically over
// the eight fields taken as signed 32-bit values.
struct GenomeId {
    uint32_t increaserIndex = 0;
    uint32_t synthesisIndex = 0;
    uint32_t geneMaskN = 0;
    uint32_t geneMaskS = 0;
    uint32_t geneMaskP = 0;
    uint32_t geneMaskI = 0;
    uint32_t geneMaskV = 0;
    uint32_t geneMaskCH = 0;

    bool operator==(const GenomeId& other) const = default;
    bool operator<(const GenomeId& other) const;
};

// Diagnostic print: "[ts a]\t[ss b]\t[n c]\t[c d]\t[d e]\t[i f]\t[v g]\t[ch h]".
std::ostream& operator<<(std::ostream& out, const GenomeId& id);

// One gene list: the genes of one type, in the order they were added.
using GeneList = std::vector<GeneticSpectrumVector>;

// A request naming genes per list position 0..4 (N, S, P, I, CH), with one
// allele value per number for additions. Genome operations trim it in place.
struct GeneRequest {
    std::array<std::vector<uint32_t>, 5> numbers;
    std::array<std::vector<float>, 5> values;
};

// The genome of a population: five gene lists (N, S, P, I, CH), the GenomeId
// and a name. Owns its genes; copied whole with its population.
class PopulationGenome {
public:
    PopulationGenome() = default;
    // From declarations: strategy names turned into indices by the tables
    // (empty names mean "SYMBIOTIC" and "SIMPLE").
    PopulationGenome(const GeneList& n, const GeneList& s, const GeneList& p, const GeneList& i, const GeneList& ch,
                     const std::string& increaserName, const std::string& synthesisName);
    // From indices.
    PopulationGenome(uint32_t increaserIndex, uint32_t synthesisIndex, const GeneList& n, const GeneList& s,
                     const GeneList& p, const GeneList& i, const GeneList& ch);

    // List position of a type code: 0..3 give 0..3, every other code 4 (CH).
    static int listOf(uint32_t type) { return type <= 3 ? static_cast<int>(type) : 4; }
    // True for the codes 0, 1, 2, 3 and 5.
    static bool isValidType(uint32_t type);
    // Gene type code of a list position: 0..3 give 0..3, 4 gives 5 (CH).
    static uint32_t typeOfList(int list) { return list == 4 ? GENE_CH : static_cast<uint32_t>(list); }
    // Mask bit of a gene number: 2 to the power num for num 0..31; a number
    // above 31 cannot be represented in a 32-bit mask and contributes 0.
    static uint32_t geneBit(uint32_t num);

    // Number of genes of a type (codes as listOf).
    size_t genesCount(uint32_t type) const;
    // Gene at a list position (codes as listOf); std::out_of_range past the end.
    const GeneticSpectrumVector& geneAt(uint32_t type, size_t position) const;
    GeneticSpectrumVector& geneAt(uint32_t type, size_t position);
    // The whole list of a type (codes as listOf).
    const GeneList& genes(uint32_t type) const { return lists_[static_cast<size_t>(listOf(type))]; }
    GeneList& genes(uint32_t type) { return lists_[static_cast<size_t>(listOf(type))]; }
    // First gene of that type and number, null when absent or a bad type.
    const GeneticSpectrumVector* findGene(uint32_t type, uint32_t num) const;
    GeneticSpectrumVector* findGene(uint32_t type, uint32_t num);
    // The P list.
    const GeneList& productionGenes() const { return lists_[2]; }

    // Allele count of a gene: -2 bad type, -1 missing gene.
    int32_t getAllelesNumber(uint32_t type, uint32_t num) const;
    // Allele value by index (mode 1 counts from the top): -2 bad type, -1 missing.
    float alleleValue(uint32_t type, uint32_t num, int32_t mode, int64_t index) const;
    // Dominant allele value (types 0, 1, 2 only): -2 other type, -1 missing.
    float dominantAlleleValue(uint32_t type, uint32_t num) const;
    // Gene numbers of the stretch [start, start+partSize) of a list, with
    // messages; a start outside the list (also a negative one) gives the
    // "start position" message, a stretch past the end the "exceeding" one.
    std::vector<uint32_t> getGenesNumbers(uint32_t type, int64_t start, int64_t partSize) const;
    // A new genome of single-allele genes carrying each gene's dominant value.
    PopulationGenome dominantGenome() const;
    // True when all eight GenomeId fields are equal.
    bool sameKind(const PopulationGenome& other) const { return id_ == other.id_; }

    // addAllele(to, share) on the gene; the from value is only reported. A
    // bad type or a missing gene changes nothing.
    void mutateGene(uint32_t type, uint32_t num, float from, float to, float share);
    // Appends one gene named "Type t, sub n (TRANSFERRED)", with messages.
    void addGene(uint32_t type, uint32_t num, const std::vector<float>& values,
                 const std::vector<float>& concentrations);
    // Appends single-allele genes "Type p, sub n mult_transf"; trims the request.
    void addGenes(GeneRequest& request);
    // Removes genes; trims the request of numbers not found.
    void deleteGenes(GeneRequest& request);
    // Merges a genome of the same id gene by gene (same list position) with
    // weight ownSize/addedSize; an added size of 0 gives the infinite-weight
    // limit of merge, and two sizes of 0 give weight 1.
    void append(const PopulationGenome& other, double addedSize, double ownSize);

    const GenomeId& id() const { return id_; }
    // Sets synthesisIndex (when the synthesis strategy is replaced by name).
    void setSynthesisIndex(uint32_t index) { id_.synthesisIndex = index; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Total number of genes over the five lists.
    size_t totalGenes() const;

    // Checkpoints save and restore the whole logical state.
    friend class CheckpointAccess;

private:
    void recomputeMasks();
    // The GenomeId mask of a list position (4 is the CH mask).
    uint32_t& maskOfList(int list);

    std::array<GeneList, 5> lists_;
    GenomeId id_;
    std::string name_;
};
