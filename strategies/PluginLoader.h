#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "strategies/Increaser.h"
#include "strategies/StrategyTable.h"
#include "strategies/SynthesisStrategy.h"

// Loads the strategy plug-ins of the current directory into the strategy
// tables. Trophic plug-ins live in "plugin/trophic", synthesis plug-ins in
// "plugin/synthesis"; every file there ending in ".so" (or ".dll") is loaded,
// in file-name order, and adds the strategy named by its PluginName export
// with its factory export. "Processing file:" lines go to std::cout, every
// failure of a library to std::cerr; a failing library is skipped and a
// missing folder is silently no plug-ins. Loaded libraries stay loaded for
// the whole process (see DynamicLibrary).
class PluginLoader {
public:
    // Folder of the trophic plug-ins, relative to the current directory.
    static std::filesystem::path trophicFolder();
    // Folder of the synthesis plug-ins, relative to the current directory.
    static std::filesystem::path synthesisFolder();

    // Adds the trophic plug-ins (IncreaserFactory) to a table; names already
    // in the table keep their entry. The table owns the factories; objects
    // they make are owned by the caller of the factory.
    static void loadTrophic(StrategyTable<Increaser>& table);
    // Adds the synthesis plug-ins (SynthesisStrategyFactory) to a table, as
    // loadTrophic does.
    static void loadSynthesis(StrategyTable<SynthesisStrategy>& table);

    // The strategy names a script asks for (INCREASER and SYNTHESIZER values,
    // upper-cased) that the tables do not hold.
    static std::vector<std::string> unknownStrategies(const std::vector<std::string>& scriptLines);
    // Plug-ins are loaded only for a script that names a strategy that is not
    // built in: then both tables are rebuilt with their plug-ins (trophic
    // first), before any population exists, and true is returned. A script
    // that names only built-in strategies loads no library.
    static bool loadForScript(const std::vector<std::string>& scriptLines);
};
