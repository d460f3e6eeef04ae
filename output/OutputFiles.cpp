#include "output/OutputFiles.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

void OutputFiles::report(const std::string& path, const std::string& line) {
    if (!reported_.insert(path).second) return;
    std::cerr << line << std::endl;
}

bool OutputFiles::openAppend(std::ofstream& out, const std::string& path) {
    out.open(path, std::ios::out | std::ios::app);
    if (out.is_open()) return true;
    report(path, "Cannot open file " + path + " for appending: its statistics are not written");
    return false;
}

bool OutputFiles::openTruncate(std::ofstream& out, const std::string& path) {
    out.open(path, std::ios::out | std::ios::trunc);
    if (out.is_open()) return true;
    report(path, "Cannot open file " + path + " for writing: its statistics are not written");
    return false;
}

bool OutputFiles::empty(const std::string& path) {
    std::ofstream out;
    return openTruncate(out, path);
}

bool OutputFiles::ensureDirectory(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return true;
    fs::create_directories(path, error);
    if (!error && fs::is_directory(path, error)) return true;
    std::string reason = error ? error.message() : std::string("a file of that name is in the way");
    report(path, "Cannot create directory " + path + ": " + reason);
    return false;
}

bool OutputFiles::removeDirectory(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (!error) return true;
    report(path, "Cannot remove directory " + path + ": " + error.message());
    return false;
}
