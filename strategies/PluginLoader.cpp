#include "strategies/PluginLoader.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "include/microcosm/plugin.h"
#include "strategies/DynamicLibrary.h"

namespace fs = std::filesystem;

namespace {

// What differs between the two kinds of plug-ins.
template <typename Base, typename FactoryFunction>
struct PluginKind {
    const char* factoryExport;  // name of the factory export
    const char* missingFactory;  // second line of the missing-factory message
    const char* alreadyAdded;    // message for a name already in the table
};

// Files of a folder that are plug-in candidates by their ending, sorted by
// file name so that runs load them in a repeatable order. A folder that is
// missing, not a folder or not readable gives none.
std::vector<fs::path> pluginFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(fs::status(folder, ec)) || ec) return files;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string extension = it->path().extension().string();
        // Exactly these endings: ".SO" or ".Dll" are not plug-ins.
        if (extension == ".so" || extension == ".dll") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

// Loads every plug-in of a folder into a table.
template <typename Base, typename FactoryFunction>
void loadFolder(const fs::path& folder, StrategyTable<Base>& table, const PluginKind<Base, FactoryFunction>& kind) {
    for (const fs::path& file : pluginFiles(folder)) {
        const std::string path = file.string();
        std::cout << "Processing file:\t" << std::quoted(path, '"', '&') << std::endl;

        const DynamicLibrary library = DynamicLibrary::open(file);
        if (!library.isLoaded()) {
            std::cerr << "Can't load library: " << path << "\n";
            continue;
        }
        auto factory = reinterpret_cast<FactoryFunction>(library.symbol(kind.factoryExport));
        if (factory == nullptr) {
            std::cerr << "Dynamic library (" << path << ")\n" << kind.missingFactory << std::endl;
            continue;
        }
        auto pluginName = reinterpret_cast<PluginNameFunction>(library.symbol("PluginName"));
        // A PluginName that gives no text is treated as a missing one.
        const char* nameText = pluginName != nullptr ? pluginName() : nullptr;
        if (nameText == nullptr) {
            std::cerr << "Dynamic library (" << path << ")\n"
                      << "doesn't contain PluginName method (PluginName)" << std::endl;
            continue;
        }
        const std::string name(nameText);
        if (table.contains(name)) {
            std::cerr << kind.alreadyAdded << "\t" << name << "\n";
            continue;
        }
        // The library stays loaded, so the factory stays callable; the raw
        // object it returns is owned from here on.
        table.add(name, [factory] { return std::unique_ptr<Base>(factory()); });
    }
}

}  // namespace

fs::path PluginLoader::trophicFolder() { return fs::path("plugin") / "trophic"; }

fs::path PluginLoader::synthesisFolder() { return fs::path("plugin") / "synthesis"; }

void PluginLoader::loadTrophic(StrategyTable<Increaser>& table) {
    static const PluginKind<Increaser, IncreaserFactoryFunction> kind{
        "IncreaserFactory", "doesn't contain trophic strategy factory method (IncreaserFactory)",
        "The plugin is already added to the list of increasers:"};
    loadFolder(trophicFolder(), table, kind);
}

void PluginLoader::loadSynthesis(StrategyTable<SynthesisStrategy>& table) {
    static const PluginKind<SynthesisStrategy, SynthesisStrategyFactoryFunction> kind{
        "SynthesisStrategyFactory", "doesn't contain synthesis strategy factory method (SynthesisStrategyFactory)",
        "The plugin is already added to the list of synthesis strategies:"};
    loadFolder(synthesisFolder(), table, kind);
}
