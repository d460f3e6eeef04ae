#pragma once
// Public header for authors of strategy plug-ins.
//
// A plug-in is a shared library (file name ending in ".so"; ".dll" is
// accepted as well) placed in "plugin/trophic" (a trophic strategy) or
// "plugin/synthesis" (a synthesis strategy) below the directory the program
// runs in. It adds one named strategy to the program's strategy table;
// scripts select it by that name like a built-in one.
//
// A plug-in exports, with C linkage and exactly these names:
//   IncreaserFactory          (trophic plug-ins)   a new Increaser object
//   SynthesisStrategyFactory  (synthesis plug-ins) a new SynthesisStrategy object
//   PluginName                (both)               the strategy's name
// The object returned by a factory is owned by the program, which destroys
// it through the base class's virtual destructor. The name is a
// zero-terminated string owned by the library (a string literal serves); it
// is copied when the library is loaded.
//
// The classes derive from the base classes below and are compiled against
// these headers only: the plug-in links against no library of this project.
// Anything a strategy needs beyond its base class (for a synthesis strategy,
// the population's virtual operations) is resolved from the program when
// the library is loaded.
//
// Build with the repository root and its "include" folder on the include
// path, as position-independent code, for example with CMake:
//   add_library(my_strategy MODULE MyStrategy.cpp)
//   target_include_directories(my_strategy PRIVATE <root> <root>/include)
//   set_target_properties(my_strategy PROPERTIES PREFIX "" SUFFIX ".so")
//
// Example:
//   #include <microcosm/plugin.h>
//   class MyIncreaser : public Increaser { ... };
//   MICROCOSM_TROPHIC_PLUGIN(MyIncreaser, "MY_GROWTH")

#include <memory>

#include "strategies/Increaser.h"
#include "strategies/SynthesisStrategy.h"

extern "C" {
// IncreaserFactory: a new trophic strategy object, owned by the caller.
typedef Increaser* (*IncreaserFactoryFunction)();
// SynthesisStrategyFactory: a new synthesis strategy object, owned by the caller.
typedef SynthesisStrategy* (*SynthesisStrategyFactoryFunction)();
// PluginName: the strategy's name, a zero-terminated string owned by the library.
typedef const char* (*PluginNameFunction)();
}

// Marks an export of a plug-in as visible even when the library is built
// with hidden visibility by default.
#if defined(_WIN32)
#define MICROCOSM_PLUGIN_EXPORT __declspec(dllexport)
#else
#define MICROCOSM_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// Defines the exports of a trophic plug-in: IncreaserFactory making a new
// StrategyClass (default-constructed) and PluginName returning NameLiteral.
// Use it once, at namespace scope, in one source file of the library.
#define MICROCOSM_TROPHIC_PLUGIN(StrategyClass, NameLiteral)                   \
    extern "C" MICROCOSM_PLUGIN_EXPORT Increaser* IncreaserFactory() {        \
        return std::make_unique<StrategyClass>().release();                   \
    }                                                                          \
    extern "C" MICROCOSM_PLUGIN_EXPORT const char* PluginName() { return NameLiteral; }

// Defines the exports of a synthesis plug-in: SynthesisStrategyFactory
// making a new StrategyClass and PluginName returning NameLiteral.
#define MICROCOSM_SYNTHESIS_PLUGIN(StrategyClass, NameLiteral)                 \
    extern "C" MICROCOSM_PLUGIN_EXPORT SynthesisStrategy* SynthesisStrategyFactory() { \
        return std::make_unique<StrategyClass>().release();                   \
    }                                                                          \
    extern "C" MICROCOSM_PLUGIN_EXPORT const char* PluginName() { return NameLiteral; }
