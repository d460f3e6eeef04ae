#include "output/TextBuffer.h"

#include <charconv>

#include "output/GeneralNumber.h"

void TextBuffer::putGeneral(double value, int precision) {
    char buffer[64];
    text_.append(buffer, formatGeneral(buffer, value, precision));
}

void TextBuffer::putPadded(std::string_view text, size_t width, bool left) {
    const size_t pad = text.size() < width ? width - text.size() : 0;
    if (!left) putSpaces(pad);
    text_.append(text);
    if (left) putSpaces(pad);
}

void TextBuffer::putPaddedGeneral(double value, int precision, size_t width, bool left) {
    char buffer[64];
    putPadded(std::string_view(buffer, formatGeneral(buffer, value, precision)), width, left);
}

void TextBuffer::putInteger(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void TextBuffer::writeTo(std::ostream& out) {
    if (!text_.empty()) out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
}
