/*
 * Forwards each genetic command and each stochastic event to the class that implements it:
 * Mutation, HorizontalTransfer, GeneLoss or PhageCommand. It adds no checks, parsing or logging of
 * its own. Commands pass their argument text on unchanged, and stochastic events pass the 0-based
 * site unchanged.
 */
#include "run/GeneticEvents.h"

#include "run/GeneLoss.h"
#include "run/HorizontalTransfer.h"
#include "run/Mutation.h"
#include "run/PhageCommand.h"

void GeneticEvents::mutationCommand(Processor3D& processor, const std::string& argument) {
    Mutation::command(processor, argument);
}

void GeneticEvents::horizontalTransferCommand(Processor3D& processor, const std::string& argument) {
    HorizontalTransfer::command(processor, argument);
}

void GeneticEvents::geneLossCommand(Processor3D& processor, const std::string& argument) {
    GeneLoss::command(processor, argument);
}

void GeneticEvents::addPhageCommand(Processor3D& processor, const std::string& argument) {
    PhageCommand::addPhage(processor, argument);
}

void GeneticEvents::stochasticMutation(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    Mutation::stochastic(processor, i, j, k);
}

void GeneticEvents::stochasticTransfer(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    HorizontalTransfer::stochastic(processor, i, j, k);
}

void GeneticEvents::stochasticGeneLoss(Processor3D& processor, uint64_t i, uint64_t j, uint64_t k) {
    GeneLoss::stochastic(processor, i, j, k);
}
