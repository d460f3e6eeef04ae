/*
 * Helpers shared by the tests: TempWorkDir makes a uniquely named temporary directory current and
 * later restores the previous one, and CaptureStream redirects a stream into a string buffer for
 * as long as it lives. readFile and writeFile move whole files as bytes, and FreshWorldTest gives
 * each test its own such directory with reset settings, run status and seeds.
 */
#include "TestSupport.h"

#include <fstream>
#include <random>

#include "base/Clock.h"
#include "base/Random.h"
#include "base/RunStatus.h"
#include "base/Settings.h"

namespace fs = std::filesystem;

TempWorkDir::TempWorkDir() : previous_(fs::current_path()) {
    std::random_device device;
    for (;;) {
        path_ = fs::temp_directory_path() / ("microcosm-test-" + std::to_string(device()));
        // create_directory returns false when the name exists, so another random number is drawn.
        if (fs::create_directory(path_)) break;
    }
    fs::current_path(path_);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ignored;
    // The error_code overloads keep the destructor from throwing; leaving the directory comes
    // before removing it.
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

CaptureStream::CaptureStream(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(buffer_.rdbuf())) {}

CaptureStream::~CaptureStream() { stream_.rdbuf(previous_); }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void FreshWorldTest::SetUp() {
    dir_ = std::make_unique<TempWorkDir>();
    Settings::resetDefaults();
    RunStatus::reset();
    Clock::setSeed(std::nullopt);
    Random::srand(1);
}

void FreshWorldTest::TearDown() { dir_.reset(); }
