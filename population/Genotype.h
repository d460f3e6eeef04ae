#pragma once
#include "population/GenotypeAlleles.h"

// One genotype of a population of the genotype-list model: how many
// individuals carry it and the allele value it carries for every gene, per
// gene type in the order N, S, P, I, CH (values[0] .. values[4]), each list in
// the genome's gene order. A value object owned by its population's list.
struct Genotype {
    // Number of individuals with this genotype.
    double size = 0.0;
    // Chosen allele value of every gene, per type list N, S, P, I, CH.
    GenotypeAlleles values;

    // True when all five allele-value lists equal the other's exactly.
    bool sameAlleles(const Genotype& other) const { return values == other.values; }
};
