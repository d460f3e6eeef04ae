/*
 * Holds the out-of-line parts of TextBuffer: growth of its storage, padded output, wide integers,
 * and handing the text to a stream or a TextFile.
 */
#include "output/TextBuffer.h"

#include <algorithm>
#include <charconv>

#include "output/Decimal4.h"
#include "output/GeneralNumber.h"
#include "output/TextFile.h"

void TextBuffer::grow(size_t count) {
    // Growth at least doubles the storage and never gives less than 256 characters. With 256 held
    // and 300 more wanted, the storage becomes max(512, 556, 256) = 556. Pointers got from room()
    // before this call are stale.
    storage_.resize(std::max({storage_.size() * 2, size_ + count, size_t{256}}));
}

void TextBuffer::putPadded(std::string_view text, size_t width, bool left) {
    const size_t pad = text.size() < width ? width - text.size() : 0;
    char* at = room(text.size() + pad);
    if (!left) {
        std::memset(at, ' ', pad);
        at += pad;
    }
    std::memcpy(at, text.data(), text.size());
    if (left) std::memset(at + text.size(), ' ', pad);
    size_ += text.size() + pad;
}

void TextBuffer::putPaddedGeneral(double value, int precision, size_t width, bool left) {
    // Written in place; a right-aligned number is moved behind its spaces.
    char* at = room(std::max(generalRoom, width + generalRoom));
    const size_t length = formatGeneral(at, value, precision);
    const size_t pad = length < width ? width - length : 0;
    if (left) {
        std::memset(at + length, ' ', pad);
    } else if (pad > 0) {
        // The number and its spaces overlap, so memmove is needed. At width 5, "1.5" becomes "
        // 1.5".
        std::memmove(at + pad, at, length);
        std::memset(at, ' ', pad);
    }
    size_ += length + pad;
}

size_t TextBuffer::writeWideInteger(char* out, int64_t value) {
    return static_cast<size_t>(std::to_chars(out, out + integerRoom, value).ptr - out);
}

void TextBuffer::writeTo(std::ostream& out) {
    if (size_ > 0) out.write(storage_.data(), static_cast<std::streamsize>(size_));
    // The buffer is emptied even when the stream fails.
    size_ = 0;
}

void TextBuffer::writeTo(TextFile& out) {
    if (size_ > 0) out.write(text());
    size_ = 0;
}
