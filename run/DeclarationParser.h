#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "population/PopulationGenome.h"

class Processor3D;
struct ScriptLine;

// Reads the lines of the declaration block into the processor: the lattice
// shape, volume, diffusion, substrates (one-line keys or a SUBSTRATES block),
// flow, event probabilities, model constants, and the population and phage
// blocks. Every bad line is reported in the log with its file line number
// (ScriptMessages) and skipped.
class DeclarationParser {
public:
    // Works on the processor's members; does not own it.
    explicit DeclarationParser(Processor3D& processor);

    // Handles the line at index; a block leaves index on its end line.
    void parse(size_t& index);

    // Reads a flow text into the processor's flow vector ("Bad flow
    // instruction!" for a wrong field count). Shared with SET_FLOW.
    static void parseFlow(Processor3D& processor, const std::string& text);

private:
    // A substrate count (0 to the supported number; ConversionError otherwise).
    uint64_t readCount(const ScriptLine& line) const;
    void parseDimension(const std::string& value, size_t index);
    void parseInitialList(const ScriptLine& line, size_t index, bool nonspecific);
    void parseInflowList(const ScriptLine& line, size_t index);
    void completeMaskWithVolume();
    void buildPrototype();
    void buildPrototypeWithNames(const std::vector<std::string>& nsNames, const std::vector<std::string>& ssNames);
    void parseSubstratesBlock(size_t& index);
    void parseSubBlock(size_t& index, bool nonspecific, std::vector<std::string>& names);
    // Moves index past the block opened at index: onto its end line, or
    // before "end declare" or the next population line when one of them
    // comes first (a missing end line).
    void skipBlock(size_t& index, bool phage) const;
    void parsePopulationLine(const ScriptLine& line, size_t& index, bool phage);
    void parsePopulationBlock(size_t& index);
    void parsePhageBlock(size_t& index);
    // Adds a user-defined distribution entry of population or substrate list
    // position; returns true when the line was such an entry.
    static bool addUserDefinedEntry(const std::string& line, std::vector<std::string>& distributions,
                                    size_t position);
    // Reads a gene line into a gene; false (with a message) when it is unusable.
    bool parseGeneLine(const std::string& line, size_t index, uint32_t type, bool sortAlleles,
                       GeneticSpectrumVector& gene);

    // Reports a line that cannot be used and is skipped.
    void reportBadLine(size_t index, const std::string& why) const;

    Processor3D& processor_;
};
