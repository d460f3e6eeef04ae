#pragma once
#include <cstdint>
#include <optional>
#include <string>

class GeneticSpectrumVector;
class Processor3D;

// Horizontal gene transfer: a new population is made from an acceptor's
// dominant genome plus genes of a donor, takes its size out of the acceptor
// and joins the templates and the site (or merges with a population of the
// same code there). Made on demand by HORIZONTAL_TRANSFER (HOR_PER, HGT, HT)
// or at random during S_ITERATE (SHGT).
class HorizontalTransfer {
public:
    // Which allele of the donor's gene a single-gene transfer takes.
    struct AlleleChoice {
        // 1: the rank-th greatest value (1 the greatest; a rank outside
        // 1 .. count - 1 takes the smallest); 0: the value at ascending
        // position rank, clamped to the last.
        int32_t mode = 1;
        int64_t rank = 1;

        // The chosen value of a gene.
        float valueOf(const GeneticSpectrumVector& gene) const;
    };

    // Reads an ALLELE text: "GREATEST" (any case) followed by ":" and a rank,
    // the rank being the number after the last ":" (rank 1 when none is
    // given), or a plain position. Nothing when the number does not convert.
    static std::optional<AlleleChoice> parseAllele(const std::string& text);

    // The HORIZONTAL_TRANSFER command (argument: LOCATION first, then
    // ACCEPTOR, DONOR, GENE_TYPE, SUB_NUM, P_SIZE or POP_SIZE, ALLELE).
    static void command(Processor3D& processor, const std::string& argument);
    // A random transfer at site (i, j, k) (SHGT), continuing the random
    // sequence: acceptor, donor, then per gene class N, S, P its part draw,
    // stretch and allele draws.
    static void stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
};
