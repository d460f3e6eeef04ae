#pragma once
#include <cstdint>
#include <string>

class PolymorphPopulation;
class Processor3D;

// Mutation: a share of a population moves from one allele value of a gene to
// another. Made on demand by the MUTATION command or at random during
// S_ITERATE; both change the gene's allele spectrum through the genome and
// write one line to the event history.
class Mutation {
public:
    // The mutation record of a population: the genome's gene (type, num)
    // takes the value `to` for the share `share` (the from value is only
    // reported). Returns the event text "Mutation: gene <num> (type <type>)
    // from <from> to <to> position were transfered <share*100>%".
    static std::string record(PolymorphPopulation& population, uint32_t type, uint32_t num, float from, float to,
                              float share);
    // Gene type code of a MUTATION GENE_TYPE text: "N" 0, "P" 2, "CH" 5,
    // any other text 1 (S). Case is ignored.
    static uint32_t geneType(const std::string& text);
    // Share of a random mutation: MUT_DENSITY * 10 / size as a float, held
    // within [0.000001, 1].
    static float stochasticShare(double size);

    // The MUTATION command (argument: LOCATION first, then POPULATION or POP,
    // GENE_TYPE, SUB_NUM, FROM, TO, COUNT). The declared population and the
    // site's population of its code both mutate when the latter has at least
    // 10 individuals; the event is written either way.
    static void command(Processor3D& processor, const std::string& argument);
    // A random mutation at site (i, j, k), continuing the random sequence:
    // population, gene type (N, S or P), gene, to value, from value. A site
    // without populations, or a drawn type without genes, is skipped without
    // an event (no further draws are made).
    static void stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
};
