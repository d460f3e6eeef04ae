#pragma once
#include <string_view>

// One output file written straight with the system's calls: no stream, no
// buffer of its own, no locale. Text is built in a TextBuffer and handed over
// in large pieces. OutputFiles opens and closes it and reports its failures;
// a failed write is remembered (with the system's reason) and reported when
// the file is closed, and writes after it are skipped. Movable, not copyable;
// a file still open when destroyed is closed without a report.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }
    // Writes all of `text`. False when the file is not open, an earlier write
    // failed, or this one fails.
    bool write(std::string_view text);
    // The system's error number of the first failed write (0: none).
    int error() const { return error_; }

private:
    friend class OutputFiles;
    // Forgets the descriptor and the error (after closing).
    void reset();

    int descriptor_ = -1;
    int error_ = 0;
};
