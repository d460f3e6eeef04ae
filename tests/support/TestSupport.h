#pragma once
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// Creates a fresh temporary directory, makes it the working directory, and
// restores the previous working directory and removes the temporary one when
// destroyed. Tests never write into the source tree.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Redirects a stream (std::cerr by default) into a string while alive.
class CaptureStream {
public:
    explicit CaptureStream(std::ostream& stream = std::cerr);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
    // Everything written so far.
    std::string text() const { return buffer_.str(); }
    // Forgets what was written so far.
    void clear() { buffer_.str(""); }

private:
    // The buffer is declared first: it must exist before the stream is
    // pointed at it in the constructor.
    std::ostringstream buffer_;
    std::ostream& stream_;
    std::streambuf* previous_;
};

// Reads a whole file ("" when it cannot be opened).
std::string readFile(const std::filesystem::path& path);
// Writes a whole file.
void writeFile(const std::filesystem::path& path, const std::string& text);

// Base fixture: a temporary working directory and default settings, a fixed
// random seed and a real clock for every test.
class FreshWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempWorkDir* workDir() { return dir_.get(); }

private:
    std::unique_ptr<TempWorkDir> dir_;
};
