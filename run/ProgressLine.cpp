/*
 * Draws a one-line progress report for long iteration commands on standard output and rewrites it
 * in place with a carriage return and an erase-to-end-of-line escape. The constructor decides once
 * whether the line is enabled. update throttles redraws to one per REDRAW interval and marks the
 * line as shown. clear, which the destructor also runs, erases the line only when something was
 * drawn.
 */
#include "run/ProgressLine.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {
// Long commands only: shorter ones finish before a line would help.
constexpr uint64_t MIN_STEPS = 200;
// At most four redraws per second; updates that arrive between redraws are dropped, not queued.
constexpr auto REDRAW = std::chrono::milliseconds(250);
}  // namespace

// Enabling is fixed here: a command with fewer than MIN_STEPS steps, or output that is not a
// terminal, never draws. lastDraw_ starts at start_, so the first draw waits a full REDRAW
// interval.
ProgressLine::ProgressLine(std::string label, uint64_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(total >= MIN_STEPS && isatty(STDOUT_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

ProgressLine::~ProgressLine() { clear(); }

std::string ProgressLine::format(const std::string& label, uint64_t done, uint64_t total, int32_t generation,
                                 double seconds) {
    std::ostringstream text;
    text << label << ": generation " << generation << " (" << done << "/" << total << ")";
    // The rate needs elapsed time and at least one finished step, which avoids dividing by zero.
    // For example, 300 of 1000 steps in 6 s gives 50 gen/s and 700/50 = 14.0 s left.
    if (seconds > 0.0 && done > 0) {
        double rate = static_cast<double>(done) / seconds;
        double left = static_cast<double>(total - done) / rate;
        text.setf(std::ios::fixed);
        text.precision(1);
        text << ", " << rate << " gen/s, " << left << " s left";
    }
    return text.str();
}

void ProgressLine::update(uint64_t done, int32_t generation) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < REDRAW) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    // The carriage return goes back to column zero and the escape erases the rest, so a shorter
    // text leaves no stale characters behind.
    std::cout << "\r\033[K" << format(label_, done, total_, generation, seconds) << std::flush;
    shown_ = true;
}

void ProgressLine::clear() {
    // Nothing is written when no line was drawn, so disabled lines and piped output never receive
    // escape codes.
    if (!shown_) return;
    std::cout << "\r\033[K" << std::flush;
    shown_ = false;
}
