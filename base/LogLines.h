#pragma once
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <unordered_map>

// A stream buffer that several threads may write at once, which hands whole
// lines to the buffer it wraps: each thread's characters are held until its
// line ends, then the line is written under a lock. The run's log takes the
// simulation's events and, meanwhile, the messages of the thread that
// writes the history; without it their characters would mix or be lost.
// Holds a pointer to the wrapped buffer, which its owner keeps alive.
class LogLines : public std::streambuf {
public:
    explicit LogLines(std::streambuf* target);
    ~LogLines() override;
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    // Writes what every thread holds of an unfinished line (each ended by a
    // line break) and flushes the wrapped buffer; false when it refused a
    // write or the flush.
    bool finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Writes `line` to the target; false when it took less.
    bool put(const std::string& line);

    std::streambuf* target_;
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::string> held_;
    bool failed_ = false;
};
