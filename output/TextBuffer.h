#pragma once
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

#include "output/Decimal4.h"
#include "output/GeneralNumber.h"

class TextFile;

// Text of an output file built in memory without the streams' formatting
// machinery, then handed to the file in large pieces. Numbers are written as
// GeneralNumber writes them (printf's %g with the given significant digits),
// straight into the buffer's room. Emptying keeps the room, so one buffer
// reused from file to file stops allocating once it has reached its size.
class TextBuffer {
public:
    // Appends a character or a text.
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    // Appends `count` spaces.
    void putSpaces(size_t count) {
        std::memset(room(count), ' ', count);
        size_ += count;
    }
    // Appends `text` padded with spaces to `width` characters: after it
    // (`left`) or before it; a longer text is kept whole.
    void putPadded(std::string_view text, size_t width, bool left);
    // Appends a number as putGeneral writes it, padded likewise.
    void putPaddedGeneral(double value, int precision, size_t width, bool left);
    // Appends a number in general notation with `precision` significant digits.
    void putGeneral(double value, int precision = 6) { size_ += formatGeneral(room(generalRoom), value, precision); }
    // Appends a number kept in its printed four-digit form.
    void putDecimal4(Decimal4 value) { size_ += value.write(room(Decimal4::maxLength)); }
    // Appends an integer in decimal.
    void putInteger(int64_t value) {
        char* at = room(integerRoom);
        size_ += writeInteger(at, value);
    }
    // Writes an integer in decimal at `out` (integerRoom characters, any of
    // them may be overwritten) and returns its length.
    static constexpr size_t integerRoom = 24;
    static size_t writeInteger(char* out, int64_t value) {
        if (value >= 0 && value < 100000000) {
            // Labels and counts: the digits by pairs.
            const uint32_t v = static_cast<uint32_t>(value);
            const int count = v < 10        ? 1
                              : v < 100     ? 2
                              : v < 1000    ? 3
                              : v < 10000   ? 4
                              : v < 100000  ? 5
                              : v < 1000000 ? 6
                              : v < 10000000 ? 7
                                             : 8;
            putDigits(out, v, count);
            return static_cast<size_t>(count);
        }
        return writeWideInteger(out, value);
    }

    // Room for `count` more characters after the text, to be written
    // directly (then `advance` by as many as were written); valid until the
    // buffer next grows.
    char* reserve(size_t count) { return room(count); }
    void advance(size_t count) { size_ += count; }

    // The characters held.
    std::string_view text() const { return std::string_view(storage_.data(), size_); }
    // Number of characters held.
    size_t size() const { return size_; }
    // Empties the buffer (its room stays).
    void clear() { size_ = 0; }
    // Writes what is held to `out` and empties the buffer (its room stays).
    void writeTo(std::ostream& out);
    void writeTo(TextFile& out);
    // Writes to `out` once the buffer holds at least `threshold` characters.
    void writeIfFull(std::ostream& out, size_t threshold = 1 << 16) {
        if (size_ >= threshold) writeTo(out);
    }
    void writeIfFull(TextFile& out, size_t threshold = 1 << 16) {
        if (size_ >= threshold) writeTo(out);
    }

private:
    // Room for `count` more characters after the text; the returned place
    // is valid until the buffer next grows.
    char* room(size_t count) {
        if (storage_.size() - size_ < count) grow(count);
        return storage_.data() + size_;
    }
    void grow(size_t count);
    // writeInteger for the values outside its short path.
    static size_t writeWideInteger(char* out, int64_t value);

    std::vector<char> storage_;
    size_t size_ = 0;
};
