#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "population/PopulationGenome.h"

class PolymorphPopulation;
class Processor3D;
class GeneticEventSite;

// The reading side of the genetic commands (MUTATION, HORIZONTAL_TRANSFER,
// GENE_LOSS, ADD_PHAGE): the items "KEY:value;..." of the argument with
// their first-item LOCATION rule, and the checked conversions of locations,
// numbers and declared population numbers. Every refusal writes one message
// naming the command and the offending text to std::cerr; the caller then
// does nothing. Holds a reference to the processor only.
class GeneticCommand {
public:
    // One item: key (trimmed, upper-cased) and value (trimmed).
    using Item = std::pair<std::string, std::string>;

    // `name` heads the messages, e.g. "MUTATION".
    GeneticCommand(Processor3D& processor, std::string name);

    // Cuts the argument into items (empty items are skipped). The first item
    // must be LOCATION: otherwise writes `locationMessage` and an end of line
    // and returns false. True when a first LOCATION item exists.
    bool read(const std::string& argument, const std::string& locationMessage);
    // The location value (the first item's value) and the items behind it.
    const std::string& locationValue() const { return locationValue_; }
    const std::vector<Item>& items() const { return items_; }

    // The 0-based site of a location text. A malformed text, or a site outside
    // the lattice, writes a message naming the location and gives nothing.
    std::optional<std::array<uint64_t, 3>> location(const std::string& text) const;

    // Whole-text conversions; a text that does not convert writes
    // "<name>: bad value of <key>: <reason>; nothing is done".
    std::optional<int32_t> integer(const Item& item) const;
    std::optional<float> real(const Item& item) const;
    // A ","-separated list of gene numbers counted from 1, returned counted
    // from 0; a number below 1 is refused like a bad value.
    std::optional<std::vector<uint32_t>> geneNumbers(const Item& item) const;

    // The template position of a declared population number (counted from
    // 1). A number below 1 or above the number of templates writes
    // "No population with such number: " + number and an end of line.
    std::optional<size_t> declaredPopulation(int32_t number) const;
    // The site's population of the same code as template `position`; when the
    // site has none writes "<name>: population <number> is not present in
    // cell (i,j,k); nothing is done" and gives null.
    PolymorphPopulation* sitePopulation(const GeneticEventSite& site, size_t position) const;

    // "<name>: no <key> given; nothing is done".
    void missing(const std::string& key) const;
    // "<name>: <text>; nothing is done".
    void refuse(const std::string& text) const;

    // Reads the GENE_TYPE and SUB_NUM items shared by the transfer and loss
    // commands: GENE_TYPE chooses `list` for the SUB_NUM items after it, and
    // SUB_NUM adds its gene numbers to that list of the request. Nothing
    // (after its message) for a bad SUB_NUM; otherwise whether the item was one
    // of the two.
    std::optional<bool> readGeneItem(const Item& item, int& list, GeneRequest& request) const;

    // Gene list position of a GENE_TYPE text of the transfer and loss
    // commands: "N" 0, "P" 2, any other text 1 (S). Case is ignored.
    static int transferList(const std::string& typeText);

private:
    Processor3D& processor_;
    std::string name_;
    std::string locationValue_;
    std::vector<Item> items_;
};
