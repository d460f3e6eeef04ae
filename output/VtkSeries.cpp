/*
 * Decides which generations get a ParaView snapshot and prepares the output directory on the first
 * such generation. It writes the .vti through VtkImageWriter and adds it to the collection only
 * when it was written. Failures go to std::cerr and RunStatus without stopping the run.
 */
#include "output/VtkSeries.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/RunStatus.h"
#include "output/StatisticsContext.h"
#include "output/VtkImageWriter.h"

namespace fs = std::filesystem;

// A period below 1 is taken as 1, so the modulo in record() never divides by zero.
VtkSeries::VtkSeries(int32_t period, std::string directory)
    : period_(period < 1 ? 1 : period),
      directory_(std::move(directory)),
      collection_((fs::path(directory_) / "lattice.pvd").string()) {}

std::string VtkSeries::snapshotName(int32_t generation) {
    char digits[32];
    // Generation 42 gives "lattice_000042.vti"; 1234567 keeps all seven digits.
    std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(generation));
    return std::string("lattice_") + digits + ".vti";
}

void VtkSeries::record(int32_t generation) {
    // This test comes first so that the context is built only for generations that are written.
    if (generation < 0 || generation % period_ != 0) return;
    record(generation, StatisticsContext::fromProcessor());
}

void VtkSeries::record(int32_t generation, const StatisticsContext& context) {
    if (generation < 0 || generation % period_ != 0 || !usable_) return;
    if (!prepared_) {
        // prepared_ is set before trying, so a directory that cannot be made is tried once and
        // every later snapshot is skipped through usable_.
        prepared_ = true;
        if (!prepareDirectory()) {
            usable_ = false;
            return;
        }
    }
    const std::string name = snapshotName(generation);
    const std::string path = (fs::path(directory_) / name).string();
    if (!VtkImageWriter::write(path, context)) {
        reportFailure(path);
        return;
    }
    if (!collection_.add(generation, name)) reportFailure(collection_.path());
}

bool VtkSeries::prepareDirectory() {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (!fs::is_directory(directory_, error)) {
        reportFailure(directory_);
        return false;
    }
    // Snapshots of an earlier run would mix with this run's in ParaView's
    // file dialogs; only files of this writer's own naming are removed.
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const std::string file = entry.path().filename().string();
        // A file counts as a snapshot only if it has both the "lattice_" prefix (rfind at 0) and
        // the .vti extension.
        const bool snapshot = file.rfind("lattice_", 0) == 0 && entry.path().extension() == ".vti";
        if (snapshot || file == "lattice.pvd") fs::remove(entry.path(), error);
    }
    return true;
}

void VtkSeries::reportFailure(const std::string& path) {
    std::cerr << "Cannot write " << path << ": the ParaView output of this generation is lost" << std::endl;
    RunStatus::noteOutputFailure(path);
}
