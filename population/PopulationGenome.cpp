/*
 * Keeps a genome as five gene lists (N, S, P, I, CH) together with a GenomeId that holds the
 * increaser and synthesis indices and one bit mask of gene numbers per list. The constructors fill
 * the lists and then build every mask in recomputeMasks. addGene, addGenes and deleteGenes change
 * a single mask by the gene's bit instead of rebuilding it. Lookups map a gene type to its list
 * and search it with findGene. The query functions return -2 for a type they do not accept and -1
 * for a missing gene. append merges another genome with an equal id, gene by gene, weighted by the
 * ratio of the two sizes.
 */
#include "population/PopulationGenome.h"

#include <algorithm>
#include <iostream>
#include <tuple>
#include <utility>

#include "strategies/IncreaserTable.h"
#include "strategies/SynthesisStrategies.h"

// Compares ids field by field: increaser index first, then synthesis index, then the N, S, P, I, V
// and CH masks. Each field is compared as a signed 32-bit value, so a not-found index stored as
// all bits set (-1) sorts before index 0.
bool GenomeId::operator<(const GenomeId& other) const {
    auto fields = [](const GenomeId& id) {
        return std::make_tuple(static_cast<int32_t>(id.increaserIndex), static_cast<int32_t>(id.synthesisIndex),
                               static_cast<int32_t>(id.geneMaskN), static_cast<int32_t>(id.geneMaskS),
                               static_cast<int32_t>(id.geneMaskP), static_cast<int32_t>(id.geneMaskI),
                               static_cast<int32_t>(id.geneMaskV), static_cast<int32_t>(id.geneMaskCH));
    };
    return fields(*this) < fields(other);
}

std::ostream& operator<<(std::ostream& out, const GenomeId& id) {
    // The S mask is printed under the label "c" and the P mask under "d", with the fields
    // separated by tabs.
    out << "[ts " << id.increaserIndex << "]\t[ss " << id.synthesisIndex << "]\t[n " << id.geneMaskN << "]\t[c "
        << id.geneMaskS << "]\t[d " << id.geneMaskP << "]\t[i " << id.geneMaskI << "]\t[v " << id.geneMaskV
        << "]\t[ch " << id.geneMaskCH << "]";
    return out;
}

PopulationGenome::PopulationGenome(const GeneList& n, const GeneList& s, const GeneList& p, const GeneList& i,
                                   const GeneList& ch, const std::string& increaserName,
                                   const std::string& synthesisName)
    : lists_{n, s, p, i, ch} {
    // Indices of names that are not found (-1) are kept as their 32-bit pattern.
    id_.increaserIndex =
        static_cast<uint32_t>(IncreaserTable::indexByName(increaserName.empty() ? "SYMBIOTIC" : increaserName));
    id_.synthesisIndex =
        static_cast<uint32_t>(SynthesisStrategies::indexByName(synthesisName.empty() ? "SIMPLE" : synthesisName));
    recomputeMasks();
}

// Takes both indices as they are, with no name lookup; dominantGenome uses this so that the copy
// keeps the same indices.
PopulationGenome::PopulationGenome(uint32_t increaserIndex, uint32_t synthesisIndex, const GeneList& n,
                                   const GeneList& s, const GeneList& p, const GeneList& i, const GeneList& ch)
    : lists_{n, s, p, i, ch} {
    id_.increaserIndex = increaserIndex;
    id_.synthesisIndex = synthesisIndex;
    recomputeMasks();
}

// Types 0 to 3 and GENE_CH are accepted; for any other type the lookups below return null or an
// error code.
bool PopulationGenome::isValidType(uint32_t type) { return type <= 3 || type == GENE_CH; }

// Numbers of 32 and above give no bit. Such genes stay in their lists but leave no trace in the
// masks. Example: num 5 gives 32.
uint32_t PopulationGenome::geneBit(uint32_t num) { return num < 32 ? (uint32_t{1} << num) : 0u; }

uint32_t& PopulationGenome::maskOfList(int list) {
    switch (list) {
        case 0: return id_.geneMaskN;
        case 1: return id_.geneMaskS;
        case 2: return id_.geneMaskP;
        case 3: return id_.geneMaskI;
        default: return id_.geneMaskCH;
    }
}

void PopulationGenome::recomputeMasks() {
    // The mask is the sum of the genes' bits (a number present twice carries
    // into the next bit, as a sum does); the V mask stays 0 in a genome.
    for (int list = 0; list < 5; ++list) {
        uint32_t mask = 0;
        // Example: numbers 0 and 3 give 1 + 8 = 9, while numbers 3 and 3 give 16, the same mask as
        // a single gene 4.
        for (const auto& gene : lists_[list]) mask += geneBit(gene.num());
        maskOfList(list) = mask;
    }
    id_.geneMaskV = 0;
}

size_t PopulationGenome::genesCount(uint32_t type) const { return lists_[listOf(type)].size(); }

const GeneticSpectrumVector& PopulationGenome::geneAt(uint32_t type, size_t position) const {
    // There is no isValidType check here, unlike findGene; at() throws std::out_of_range for a
    // position past the end of the list.
    return lists_[listOf(type)].at(position);
}

GeneticSpectrumVector& PopulationGenome::geneAt(uint32_t type, size_t position) {
    return lists_[listOf(type)].at(position);
}

const GeneticSpectrumVector* PopulationGenome::findGene(uint32_t type, uint32_t num) const {
    if (!isValidType(type)) return nullptr;
    for (const auto& gene : lists_[listOf(type)])
        if (gene.num() == num) return &gene;
    return nullptr;
}

GeneticSpectrumVector* PopulationGenome::findGene(uint32_t type, uint32_t num) {
    // Reuses the const search and returns a mutable pointer; this is possible because *this is
    // non-const in this overload.
    return const_cast<GeneticSpectrumVector*>(std::as_const(*this).findGene(type, num));
}

// Example: a valid type whose list lacks the gene number returns -1; an unaccepted type returns -2
// before any search.
int32_t PopulationGenome::getAllelesNumber(uint32_t type, uint32_t num) const {
    if (!isValidType(type)) return -2;
    const GeneticSpectrumVector* gene = findGene(type, num);
    if (gene == nullptr) return -1;
    return static_cast<int32_t>(gene->alleleCount());
}

// mode and index are passed to valueByRank without any check here.
float PopulationGenome::alleleValue(uint32_t type, uint32_t num, int32_t mode, int64_t index) const {
    if (!isValidType(type)) return -2.0f;
    const GeneticSpectrumVector* gene = findGene(type, num);
    if (gene == nullptr) return -1.0f;
    return gene->valueByRank(mode, index);
}

float PopulationGenome::dominantAlleleValue(uint32_t type, uint32_t num) const {
    // Types above GENE_P give -2 here, even when isValidType would accept them.
    if (type > GENE_P) return -2.0f;
    const GeneticSpectrumVector* gene = findGene(type, num);
    if (gene == nullptr) return -1.0f;
    return gene->dominantValue();
}

// Copies the numbers of partSize genes starting at position start. Example: with 4 genes, start 1
// and partSize 3 gives positions 1 to 3, while partSize 4 prints an error and returns an empty
// vector. A negative partSize returns an empty vector without any message.
std::vector<uint32_t> PopulationGenome::getGenesNumbers(uint32_t type, int64_t start, int64_t partSize) const {
    std::vector<uint32_t> numbers;
    if (!isValidType(type)) return numbers;
    const GeneList& list = lists_[listOf(type)];
    const int64_t count = static_cast<int64_t>(list.size());
    // A negative start is no position of the list either.
    if (start >= count || start < 0) {
        std::cerr << "PopulationGenome::getGenesNumbers: " << "start position " << start
                  << " greater than total number of genes " << count << std::endl;
        return numbers;
    }
    if (partSize > count - start) {
        std::cerr << "PopulationGenome::getGenesNumbers: " << "exceeding chromosome length: part size " << partSize
                  << " + start position " << start << " greater than total number of genes " << count << std::endl;
        return numbers;
    }
    for (int64_t position = start; position < start + partSize; ++position)
        numbers.push_back(list[static_cast<size_t>(position)].num());
    return numbers;
}

// Builds a genome with a single allele per gene, the dominant value, and keeps the same indices;
// the new genome's masks are rebuilt by its constructor.
PopulationGenome PopulationGenome::dominantGenome() const {
    std::array<GeneList, 5> lists;
    for (int list = 0; list < 5; ++list) {
        lists[list].reserve(lists_[list].size());
        // The constructor adds another "P" to the name of a production gene.
        for (const auto& gene : lists_[list])
            lists[list].emplace_back(gene.num(), gene.dominantValue(), gene.getType(), gene.getName());
    }
    return PopulationGenome(id_.increaserIndex, id_.synthesisIndex, lists[0], lists[1], lists[2], lists[3],
                            lists[4]);
}

// The from value is not used; the new allele value to is added with weight share through
// addAllele.
void PopulationGenome::mutateGene(uint32_t type, uint32_t num, float /*from*/, float to, float share) {
    // A bad type or a missing gene leaves the genome as it is.
    if (GeneticSpectrumVector* gene = findGene(type, num)) gene->addAllele(to, share);
}

// Adds one gene with a full spectrum of values and concentrations. An unaccepted type or a gene
// number that is already present prints a message and changes nothing.
void PopulationGenome::addGene(uint32_t type, uint32_t num, const std::vector<float>& values,
                               const std::vector<float>& concentrations) {
    if (!isValidType(type)) {
        std::cerr << "No such type of gene: type = " << type << std::endl;
        return;
    }
    if (findGene(type, num) != nullptr) {
        std::cerr << "Already has such gene: type = " << type << ", num = " << num + 1 << std::endl;
        return;
    }
    const int list = listOf(type);
    // Gene numbers are shown one-based in names and messages, so num 0 becomes "sub 1".
    std::string name = "Type " + std::to_string(type) + ", sub " + std::to_string(num + 1) + " (TRANSFERRED)";
    lists_[list].emplace_back(num, values, concentrations, type, std::move(name));
    maskOfList(list) += geneBit(num);
}

// Changes the request in place: numbers already in the genome are removed, so the request ends up
// holding only the genes that were added. Each added gene gets a single value.
void PopulationGenome::addGenes(GeneRequest& request) {
    for (int list = 0; list < 5; ++list) {
        std::vector<uint32_t>& numbers = request.numbers[list];
        std::vector<float>& values = request.values[list];
        // Numbers already in the genome leave the request; the caller reports what is left.
        for (size_t k = 0; k < numbers.size();) {
            if (findGene(typeOfList(list), numbers[k]) == nullptr) {
                ++k;
                continue;
            }
            std::cerr << "Already has such gene: type = " << list << ", num = " << numbers[k] + 1 << std::endl;
            numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(k));
            // Removing the value at the same position keeps values aligned with numbers for the
            // adding loop.
            if (k < values.size()) values.erase(values.begin() + static_cast<std::ptrdiff_t>(k));
        }
        for (size_t k = 0; k < numbers.size(); ++k) {
            const uint32_t num = numbers[k];
            // A number without a value (a malformed request) gets the value 0.
            const float value = k < values.size() ? values[k] : 0.0f;
            std::string name = "Type " + std::to_string(list) + ", sub " + std::to_string(num + 1) + " mult_transf";
            lists_[list].emplace_back(num, value, typeOfList(list), std::move(name));
            maskOfList(list) += geneBit(num);
        }
    }
}

// Deletes the first gene carrying each requested number. Numbers that are not found are removed
// from the request, so afterwards it lists only the deleted genes.
void PopulationGenome::deleteGenes(GeneRequest& request) {
    for (int list = 0; list < 5; ++list) {
        std::vector<uint32_t>& numbers = request.numbers[list];
        GeneList& genes = lists_[list];
        for (size_t k = 0; k < numbers.size();) {
            const uint32_t num = numbers[k];
            auto gene = genes.begin();
            while (gene != genes.end() && gene->num() != num) ++gene;
            if (gene != genes.end()) {
                std::cerr << "Deleting gene: type = " << list << ", num = " << num + 1 << std::endl;
                genes.erase(gene);
                // Subtracting the bit mirrors the addition made in addGene and addGenes.
                maskOfList(list) -= geneBit(num);
                ++k;
            } else {
                std::cerr << "Can't delete gene: type = " << list << ", num = " << num + 1 << " (not in genome)"
                          << std::endl;
                numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
    }
}

// Does nothing unless both ids are equal, which means the strategy indices and all masks must
// match.
void PopulationGenome::append(const PopulationGenome& other, double addedSize, double ownSize) {
    if (!(id_ == other.id_)) {
        std::cerr << "Can't append: genomes have different IDs (nothing is done)" << std::endl;
        return;
    }
    // The added individuals weigh by their share relative to the population
    // they join, as a mutation's share does: a small group joining a large
    // population shifts its spectrum a little. Two empty populations carry no
    // weight either way: they are mixed evenly.
    double ratio = addedSize / ownSize;
    if (ownSize == 0.0 && addedSize == 0.0) ratio = 1.0;
    // Example: own size 1000 and added size 100 give a weight of 0.1 for every merged gene.
    const float weight = static_cast<float>(ratio);
    for (int list = 0; list < 5; ++list) {
        GeneList& genes = lists_[list];
        const GeneList& added = other.lists_[list];
        // Equal ids give lists of equal length; the shorter bound guards a malformed genome.
        const size_t count = std::min(genes.size(), added.size());
        // Genes are paired by their position in each list, not by their number.
        for (size_t position = 0; position < count; ++position) genes[position].merge(added[position], weight);
    }
}

// The sum of the lengths of all five lists.
size_t PopulationGenome::totalGenes() const {
    size_t total = 0;
    for (const auto& list : lists_) total += list.size();
    return total;
}
