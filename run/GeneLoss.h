#pragma once
#include <cstdint>
#include <string>

class Processor3D;

// Gene loss: a new population is made from a population's dominant genome
// without some of its genes, takes its size out of that population and joins
// the templates and the site (or merges with a population of the same code
// there). Made on demand by GENE_LOSS or at random during S_ITERATE (SGL).
class GeneLoss {
public:
    // The GENE_LOSS command (argument: LOCATION first, then POPULATION,
    // GENE_TYPE, SUB_NUM, COUNT, the share of the population that loses the
    // genes).
    static void command(Processor3D& processor, const std::string& argument);
    // A random gene loss at site (i, j, k) (SGL), continuing the random
    // sequence: population, then per gene class N, S, P its part draw and
    // stretch draws.
    static void stochastic(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
};
