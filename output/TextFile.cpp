/*
 * Owns one file descriptor. The destructor and move assignment close it, moves hand it over, and
 * write() pushes a whole text through repeated system writes, keeping the first failure in error_.
 */
#include "output/TextFile.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

TextFile::~TextFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

TextFile::TextFile(TextFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), error_(std::exchange(other.error_, 0)) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

bool TextFile::write(std::string_view text) {
    if (descriptor_ < 0 || error_ != 0) return false;
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor_, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            // An errno of 0 is stored as EIO so that error() still reports the failure.
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        if (written == 0) {
            // Nothing taken and no reason given: the device is full.
            error_ = ENOSPC;
            return false;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

void TextFile::reset() {
    descriptor_ = -1;
    error_ = 0;
}
