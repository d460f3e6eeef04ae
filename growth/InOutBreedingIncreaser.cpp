/*
 * Works out a genotype's new size from a fitness landscape over two allele values, reading the
 * landscape records and the allele range from per-population text files at the first calculate
 * call. calculate picks the record whose start the growth counter has reached, evaluates fitness
 * at the genotype's first two S allele values and scales the N genes' store shares by it. Along
 * the way it writes one-off peak and zone report files and, on a record's start generation, a
 * raster view of that record into the output directory. Without records, or with fewer than two S
 * genes, fitness stays 0.
 */
#include "growth/InOutBreedingIncreaser.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <system_error>

#include "base/RunStatus.h"
#include "base/Settings.h"

namespace fs = std::filesystem;

namespace {
// Tolerance of the centre and zone tests.
constexpr double kNearZero = 0.0001;
// Raster of the view: from 1.0 in steps of 0.2 up to the top of the range.
constexpr float kViewStart = 1.0f;
constexpr double kViewStep = 0.2;
// Lines of the constructor file before its first record.
constexpr int kConstructorHeaderLines = 10;

// Next raster coordinate: held in single precision, advanced in double.
// Where a float can no longer move by a step the raster ends (+infinity).
float nextViewCoordinate(float value) {
    // The sum is taken in double and rounded to float, so 1.0f plus 0.2 lands on the float nearest
    // 1.2. Where the rounded result cannot exceed value, infinity ends the raster loops in
    // writeView instead of repeating the same coordinate forever.
    const float next = static_cast<float>(value + kViewStep);
    return next > value ? next : std::numeric_limits<float>::infinity();
}

// indexed("zone_detected_", 3) gives "zone_detected_3.txt".
std::string indexed(const std::string& stem, int32_t index) { return stem + std::to_string(index) + ".txt"; }
}  // namespace

float InOutBreedingIncreaser::fitness(float x, float y, const LandscapeRecord& record) const {
    const float dx1 = x - record.x1;
    const float dy1 = y - record.y1;
    const float peak = record.h1 - record.s1 * std::sqrt(dx1 * dx1 + dy1 * dy1);
    const float dx2 = x - record.x2;
    const float dy2 = y - record.y2;
    const float rise = record.s2 * std::sqrt(dx2 * dx2 + dy2 * dy2);
    // Fitness is the larger of a cone falling linearly with distance from (x1, y1) and one rising
    // linearly with distance from (x2, y2).
    float f = static_cast<double>(peak) > static_cast<double>(rise) ? peak : rise;
    const ZoneGeometry zone = zoneGeometry(x, y, record);
    // Points on or outside the zone circle take zoneValue over both terms. With the range 0 to 10
    // the centre is 5; zoneOffset 1 gives radius 4; point (9, 5) has d2 16, and 16 <= 16.0001, so
    // f is zoneValue.
    if (static_cast<double>(zone.radius * zone.radius) <= zone.d2 + kNearZero) f = record.zoneValue;
    return f;
}

InOutBreedingIncreaser::ZoneGeometry InOutBreedingIncreaser::zoneGeometry(float x, float y,
                                                                          const LandscapeRecord& record) const {
    const float centre = (rangeMin_ + rangeMax_) * 0.5f;
    const float radius = (rangeMax_ - rangeMin_) * 0.5f - record.zoneOffset;
    const float dx = x - centre;
    const float dy = y - centre;
    return {dx * dx + dy * dy, radius};
}

std::optional<size_t> InOutBreedingIncreaser::activeRecordIndex() const {
    if (landscapeRecords_.empty()) return std::nullopt;
    size_t index = 0;
    // The scan moves on while the next record's start has been reached, so with starts 0, 100 and
    // 200 and counter 150 it returns 1. It stops at the first start not yet reached, and before
    // the first start it still returns 0.
    while (index + 1 < landscapeRecords_.size() && Settings::growthCounter >= landscapeRecords_[index + 1].start)
        ++index;
    return index;
}

double InOutBreedingIncreaser::calculate(double x, int32_t nN, int32_t nS, int32_t /*nP*/,
                                         std::span<const float> values, std::span<const int32_t> numbers,
                                         std::span<const double> nsShares, std::span<const double> /*ssShares*/,
                                         float k, float kFlow, double n) {
    // Loading comes before the size test, so even a first call with x below 10 reads the files.
    if (!loaded_) load();
    if (x < 10.0) return 0.0;

    float f = 0.0f;
    const std::optional<size_t> active = activeRecordIndex();
    // values holds the N allele values first, so values[nN] and values[nN + 1] are the first two S
    // genes' values.
    if (nS >= 2 && active) {
        const LandscapeRecord& record = landscapeRecords_[*active];
        const float ax = values[nN];
        const float ay = values[nN + 1];
        f = fitness(ax, ay, record);
        const ZoneGeometry zone = zoneGeometry(ax, ay, record);
        const int32_t population = Settings::currentPopulationIndex;
        // A point within tolerance of the range centre counts as the peak; reportOnce writes the
        // file only if it does not exist yet.
        if (zone.d2 <= kNearZero) {
            reportOnce(indexed("peak_detected_", population),
                       "peak detected on generation " + std::to_string(Settings::growthCounter));
        }
        if (record.zoneValue + kNearZero < f && zone.d2 + kNearZero < zone.radius * zone.radius) {
            reportOnce(indexed("zone_detected_", population),
                       "zone detected on generation " + std::to_string(Settings::growthCounter));
        }
        // Views are written only on a record's exact start generation; the first record's view is
        // also written at load.
        if (Settings::growthCounter == record.start) writeView(record);
    }

    // Growth share of the N genes' stores, scaled by the landscape fitness.
    double d = 0.0;
    if (f != 0.0f) {
        for (int32_t j = 0; j < nN; ++j) d += nsShares[numbers[j]] / n / Settings::growthCconsNsp * f;
    }
    // With x 100, d 0.5, kFlow 0.1, n 1000 and k 0.0001 this gives 50 + 100 - 10 - 10 = 130.
    const double grown = x * d + x - kFlow * x - x * n * k;
    return grown >= 10.0 ? grown : 0.0;
}

void InOutBreedingIncreaser::load() {
    loaded_ = true;
    const int32_t population = Settings::currentPopulationIndex;
    readConstructor(indexed("fitnessConstructor", population));
    readRange(indexed("distrParameters", population));
    readOutputDirectory();
    if (!landscapeRecords_.empty()) writeView(landscapeRecords_.front());
}

void InOutBreedingIncreaser::readConstructor(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) {
        std::cerr << "IN_OUT: cannot open " << fileName << " (fitness is 0)\n";
        return;
    }
    std::string skipped;
    for (int line = 0; line < kConstructorHeaderLines && std::getline(in, skipped); ++line) {
    }
    for (;;) {
        LandscapeRecord record;
        // Reading stops at the first record that does not parse completely, so a partial last
        // record is dropped.
        if (!(in >> record.start >> record.h1 >> record.s1 >> record.x1 >> record.y1 >> record.s2 >> record.x2 >>
              record.y2 >> record.zoneValue >> record.zoneOffset))
            break;
        landscapeRecords_.push_back(record);
    }
    if (landscapeRecords_.empty())
        std::cerr << "IN_OUT: no fitness landscape records in " << fileName << " (fitness is 0)\n";
}

void InOutBreedingIncreaser::readRange(const std::string& fileName) {
    std::ifstream in(fileName);
    std::string line;
    // Line 1 is a title, lines 2 to 4 hold numbers this strategy does not
    // use, lines 5 and 6 start with the bottom and the top of the range.
    for (int lineNumber = 1; lineNumber <= 6 && std::getline(in, line); ++lineNumber) {
        if (lineNumber < 5) continue;
        std::istringstream text(line);
        float value = 0.0f;
        // A line that does not start with a number leaves that end of the range unchanged (0 when
        // never read).
        if (!(text >> value)) continue;
        (lineNumber == 5 ? rangeMin_ : rangeMax_) = value;
    }
}

void InOutBreedingIncreaser::readOutputDirectory() {
    std::ifstream in("dirName.txt");
    std::string name;
    if (!in || !std::getline(in, name)) return;
    // Drops the carriage return left by Windows line ends, which would otherwise become part of
    // the directory name.
    if (!name.empty() && name.back() == '\r') name.pop_back();
    // An empty name would put the files at the file system root: keep them in
    // the working directory instead.
    if (name.empty()) return;
    outputDirectory_ = name;
    std::error_code error;
    // The error is not checked here; a missing directory shows up later when logUncreatable
    // reports the files it cannot create.
    fs::create_directories(outputDirectory_, error);
}

std::string InOutBreedingIncreaser::outputPath(const std::string& fileName) const {
    return outputDirectory_.empty() ? fileName : outputDirectory_ + "//" + fileName;
}

void InOutBreedingIncreaser::writeView(const LandscapeRecord& record) {
    const std::string path = outputPath("fitnessView_" + std::to_string(Settings::currentPopulationIndex) + "_on_" +
                                        std::to_string(Settings::growthCounter) + "_generation.txt");
    const double top = rangeMax_ + kNearZero;
    // The view is a square of values: a range top far out would fill the disk.
    const double perAxis = top >= kViewStart ? std::floor((top - kViewStart) / kViewStep) + 1.0 : 0.0;
    // The negated test also refuses a NaN count.
    if (!(perAxis * perAxis <= static_cast<double>(kMaxViewValues))) {
        std::cerr << "IN_OUT: the range top " << rangeMax_ << " would make a landscape view of about " << perAxis * perAxis
                  << " values, more than " << kMaxViewValues << ": " << path << " is not written\n";
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        logUncreatable(path);
        return;
    }
    for (float x = kViewStart; x <= top; x = nextViewCoordinate(x)) {
        for (float y = kViewStart; y <= top; y = nextViewCoordinate(y))
            out << static_cast<double>(fitness(x, y, record)) << "\t";
        out << "\n";
    }
    closeChecked(out, path);
}

void InOutBreedingIncreaser::reportOnce(const std::string& fileName, const std::string& text) {
    const std::string path = outputPath(fileName);
    std::error_code error;
    // An existing file stops the write, even one left by an earlier run in the same directory.
    if (fs::exists(path, error)) return;
    std::ofstream out(path);
    if (!out) {
        logUncreatable(path);
        return;
    }
    out << text;
    closeChecked(out, path);
}

void InOutBreedingIncreaser::closeChecked(std::ofstream& out, const std::string& path) {
    out.close();
    // The stream's fail state after close covers both failed writes and a failed flush.
    if (!out.fail()) return;
    std::cerr << "IN_OUT: cannot write " << path << " completely\n";
    RunStatus::noteOutputFailure("IN_OUT: cannot write " + path);
}

void InOutBreedingIncreaser::logUncreatable(const std::string& path) {
    // insert returns false for a path already seen, so each path is logged and reported once per
    // object.
    if (!uncreatable_.insert(path).second) return;
    std::cerr << "IN_OUT: cannot create " << path << "\n";
    RunStatus::noteOutputFailure("IN_OUT: cannot create " + path);
}
