#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "run/CommandItems.h"

class Processor3D;

// Executes the lines of the command section: runs the iteration loops,
// hands genetic and phage commands to their handlers, and changes the
// environment (inflow, flow, held substrates, substrate cycles and waves,
// the KOLCH_SHINDYAL optimum). Bad commands are reported and skipped.
class CommandExecutor {
public:
    // Works on the processor; does not own it.
    explicit CommandExecutor(Processor3D& processor);

    // Executes the line at index.
    void execute(size_t& index);

    // Event texts of the environment commands (also used by tests).
    static std::string flowText(const std::array<float, 3>& flow);

private:
    void setNonspecificInflow(const std::string& argument);
    void setFlow(const std::string& argument);
    void holdSubstrate(const std::string& argument, bool on);
    // The items shared by SUB_CYCLE and SUB_WAVE, with their defaults.
    struct SubstratePulse {
        std::array<uint64_t, 3> site{0, 0, 0};
        std::string substrateClass;
        int32_t number = -1;
        float concentration = 0.0f;
        int32_t duration = 0;
        int32_t period = 1000000;
        int32_t direction = 1;
    };
    // Reads the items of SUB_CYCLE (wave false) or SUB_WAVE; nothing, after
    // its message, when the command is refused.
    std::optional<SubstratePulse> readPulse(const std::string& argument, bool wave);
    void substrateCycle(const std::string& argument);
    void substrateWave(const std::string& argument);
    // Reads a location and checks that it lies inside the lattice.
    std::optional<SiteLocation> siteInLattice(const std::string& text);
    void reportBadLine(const std::string& why) const;

    Processor3D& processor_;
    size_t index_ = 0;
};
