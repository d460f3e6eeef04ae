/*
 * Holds each writing thread's characters in its own string, keyed by thread id, and passes only
 * complete lines to the wrapped buffer while one mutex is held. finish writes whatever is still
 * held and flushes. The destructor calls finish too, so a line without its break is not lost at
 * shutdown. sync flushes the target without cutting held lines.
 */
#include "base/LogLines.h"

#include <cstring>

LogLines::LogLines(std::streambuf* target) : target_(target) {}

LogLines::~LogLines() { finish(); }

bool LogLines::put(const std::string& line) {
    const auto size = static_cast<std::streamsize>(line.size());
    // failed_ never resets, so after one short write every later put and finish reports false,
    // even when their own writes succeed.
    if (target_ == nullptr || target_->sputn(line.data(), size) != size) failed_ = true;
    return !failed_;
}

bool LogLines::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [thread, line] : held_)
        if (!line.empty()) {
            line.push_back('\n');
            put(line);
            line.clear();
        }
    held_.clear();
    if (target_ != nullptr && target_->pubsync() != 0) failed_ = true;
    return !failed_;
}

std::streamsize LogLines::xsputn(const char* s, std::streamsize n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates an empty string for a thread on its first write; finish removes all of
    // them again.
    std::string& line = held_[std::this_thread::get_id()];
    const char* end = s + n;
    bool written = true;
    while (s < end) {
        const auto* brk = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        if (brk == nullptr) {
            line.append(s, end);
            break;
        }
        line.append(s, brk + 1);
        written = put(line) && written;
        line.clear();
        s = brk + 1;
    }
    // A single refused line makes the whole call report 0 characters, although earlier lines of
    // the same call were written, so the owning stream sees the write as failed.
    return written ? n : 0;
}

LogLines::int_type LogLines::overflow(int_type c) {
    // An eof argument carries no character to write; not_eof tells the stream the call succeeded.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

int LogLines::sync() {
    // Unfinished lines stay held: a stream that flushes after every output
    // (the error stream does) must not cut them.
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ == nullptr || target_->pubsync() != 0) return -1;
    return 0;
}
