#pragma once
#include <filesystem>
#include <string>

// A thin layer over the platform's dynamic loader (dlopen/dlsym). A library
// opened here is never unloaded: the objects and functions it provides stay
// callable until the process ends, so strategy objects made by a plug-in may
// outlive every DynamicLibrary value that refers to it.
class DynamicLibrary {
public:
    // Loads the library at a path (relative paths are taken from the current
    // directory, never searched for). On failure the result is not loaded and
    // error() holds the loader's text. A path is loaded once per process:
    // opening the same absolute path again gives the library loaded first,
    // even when the file has been replaced since.
    static DynamicLibrary open(const std::filesystem::path& path);

    // True when the library was loaded.
    bool isLoaded() const { return handle_ != nullptr; }
    // The loader's error text of a failed open ("" after success).
    const std::string& error() const { return error_; }
    // Address of an exported symbol by its exact (unmangled) name; null when
    // the library does not export it or is not loaded. Not owned.
    void* symbol(const char* name) const;

private:
    DynamicLibrary() = default;

    // The loader's handle; it is kept open for the lifetime of the process.
    void* handle_ = nullptr;
    std::string error_;
};
