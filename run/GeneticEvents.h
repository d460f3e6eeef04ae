#pragma once
#include <cstdint>
#include <string>

class Processor3D;

// The genetic events of a run: the commands MUTATION, HORIZONTAL_TRANSFER,
// GENE_LOSS and ADD_PHAGE (each given the untrimmed argument text of its
// command line), and the stochastic mutation, transfer and loss that
// S_ITERATE draws for one site. Each reports its event to the history.
class GeneticEvents {
public:
    // MUTATION (MUT) command.
    static void mutationCommand(Processor3D& processor, const std::string& argument);
    // HORIZONTAL_TRANSFER (HOR_PER, HGT, HT) command.
    static void horizontalTransferCommand(Processor3D& processor, const std::string& argument);
    // GENE_LOSS command.
    static void geneLossCommand(Processor3D& processor, const std::string& argument);
    // ADD_PHAGE command.
    static void addPhageCommand(Processor3D& processor, const std::string& argument);
    // Random mutation at a site (draws continue the current random sequence).
    static void stochasticMutation(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
    // Random horizontal gene transfer at a site (SHGT).
    static void stochasticTransfer(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
    // Random gene loss at a site (SGL).
    static void stochasticGeneLoss(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k);
};
