#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

// Text of an output file built in memory without the streams' formatting
// machinery, then handed to the file in large pieces. Numbers are written as
// GeneralNumber writes them (printf's %g with the given significant digits).
class TextBuffer {
public:
    // Appends a character or a text.
    void put(char c) { text_.push_back(c); }
    void put(std::string_view text) { text_.append(text); }
    // Appends `count` spaces.
    void putSpaces(size_t count) { text_.append(count, ' '); }
    // Appends `text` padded with spaces to `width` characters: after it
    // (`left`) or before it; a longer text is kept whole.
    void putPadded(std::string_view text, size_t width, bool left);
    // Appends a number as putGeneral writes it, padded likewise.
    void putPaddedGeneral(double value, int precision, size_t width, bool left);
    // Appends a number in general notation with `precision` significant digits.
    void putGeneral(double value, int precision = 6);
    // Appends an integer in decimal.
    void putInteger(int64_t value);

    // The characters held.
    std::string_view text() const { return text_; }
    // Number of characters held.
    size_t size() const { return text_.size(); }
    // Writes what is held to `out` and empties the buffer (its room stays).
    void writeTo(std::ostream& out);
    // Writes to `out` once the buffer holds at least `threshold` characters.
    void writeIfFull(std::ostream& out, size_t threshold = 1 << 16) {
        if (text_.size() >= threshold) writeTo(out);
    }

private:
    std::string text_;
};
