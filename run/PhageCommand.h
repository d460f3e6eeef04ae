#pragma once
#include <string>

class Processor3D;

// The ADD_PHAGE command: puts a phage population with one virulence gene of a
// single allele into a site (and into the templates), and reports it.
class PhageCommand {
public:
    // Argument: LOCATION first, then P_SIZE or POP_SIZE (the phage count),
    // TYPE (the virulence gene's number, counted from 1) and VIRULENCE (its
    // allele value). A size below 10 adds nothing; the event is written either way.
    static void addPhage(Processor3D& processor, const std::string& argument);
};
