#pragma once
#include <cstdint>

// Gene penalty P of the penalty strategies: a Hill-type curve of the gene
// count g = (nN + nS + nP) / PENALTY_MAX_GENES, computed in single precision
// from PENALTY_K, PENALTY_N and PENALTY_MAX_LEVEL. 0 with no genes,
// PENALTY_MAX_LEVEL at g = 1.
float genePenalty(int32_t nN, int32_t nS, int32_t nP);
