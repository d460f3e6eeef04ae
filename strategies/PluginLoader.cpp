#include "strategies/PluginLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "include/microcosm/plugin.h"
#include "strategies/DynamicLibrary.h"
#include "strategies/IncreaserTable.h"
#include "strategies/SynthesisStrategies.h"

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

// Why a candidate file must not be loaded: it is not a regular file (a FIFO
// would block the loader for ever), or other users could have written it.
// Empty when it may be loaded.
std::string refusalOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::string("it cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("other users may write it (mode ") + mode + "); only files that just their owner can change are loaded";
    }
    return std::string();
}

// Calls a plug-in factory once to see that it makes an object; the text of
// what went wrong, empty when it works.
template <typename Base, typename FactoryFunction>
std::string tryFactory(FactoryFunction factory) {
    try {
        std::unique_ptr<Base> object(factory());
        return object ? std::string() : std::string("its factory made no object");
    } catch (const std::exception& error) {
        return std::string("its factory failed: ") + error.what();
    } catch (...) {
        return "its factory failed with an unknown exception";
    }
}

// Loads every plug-in of a folder into a table.
template <typename Base, typename FactoryFunction>
void loadFolder(const fs::path& folder, StrategyTable<Base>& table, const PluginKind<Base, FactoryFunction>& kind) {
    for (const fs::path& file : pluginFiles(folder)) {
        const std::string path = file.string();
        std::cout << "Processing file:\t" << std::quoted(path, '"', '&') << std::endl;

        if (const std::string refusal = refusalOf(file); !refusal.empty()) {
            std::cerr << "Plug-in file " << path << " is not loaded: " << refusal << std::endl;
            continue;
        }
        const DynamicLibrary library = DynamicLibrary::open(file);
        if (!library.isLoaded()) {
            std::cerr << "Can't load library: " << path << " (" << library.error() << ")\n";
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
        if (name.empty()) {
            std::cerr << "Dynamic library (" << path << ")\n"
                      << "gives an empty name (PluginName): not loaded" << std::endl;
            continue;
        }
        if (table.contains(name)) {
            std::cerr << kind.alreadyAdded << "\t" << name << "\n";
            continue;
        }
        if (const std::string failure = tryFactory<Base>(factory); !failure.empty()) {
            std::cerr << "Dynamic library (" << path << ")\n"
                      << "strategy " << name << " is not loaded: " << failure << std::endl;
            continue;
        }
        // The library stays loaded, so the factory stays callable; the raw
        // object it returns is owned from here on. A factory that throws
        // later makes no object (reported), like an unknown name.
        table.add(name, [factory, name]() -> std::unique_ptr<Base> {
            try {
                return std::unique_ptr<Base>(factory());
            } catch (const std::exception& error) {
                std::cerr << "Plug-in strategy " << name << " failed to make its object: " << error.what() << std::endl;
            } catch (...) {
                std::cerr << "Plug-in strategy " << name << " failed to make its object" << std::endl;
            }
            return nullptr;
        });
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

std::vector<std::string> PluginLoader::unknownStrategies(const std::vector<std::string>& scriptLines) {
    auto trimmedUpper = [](const std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos) return std::string();
        const size_t last = text.find_last_not_of(" \t\r");
        std::string result = text.substr(first, last - first + 1);
        for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return result;
    };
    std::vector<std::string> unknown;
    for (const std::string& line : scriptLines) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmedUpper(line.substr(0, equals));
        const size_t end = line.find('=', equals + 1);
        const std::string value =
            trimmedUpper(line.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1));
        if (value.empty()) continue;
        const bool missing = (key == "INCREASER" && !IncreaserTable::instance().contains(value)) ||
                             (key == "SYNTHESIZER" && !SynthesisStrategies::instance().contains(value));
        if (missing && std::find(unknown.begin(), unknown.end(), value) == unknown.end()) unknown.push_back(value);
    }
    return unknown;
}

bool PluginLoader::loadForScript(const std::vector<std::string>& scriptLines) {
    if (unknownStrategies(scriptLines).empty()) return false;
    IncreaserTable::build(true);
    SynthesisStrategies::build(true);
    return true;
}
