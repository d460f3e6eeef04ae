#include "output/TextBuffer.h"

#include <charconv>
#include <cstdio>

void TextBuffer::putGeneral(double value, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (result.ec == std::errc()) {
        text_.append(buffer, static_cast<size_t>(result.ptr - buffer));
        return;
    }
    const int length = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (length > 0) text_.append(buffer, static_cast<size_t>(length));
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
