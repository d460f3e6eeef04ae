#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "strategies/Increaser.h"

// One record of a fitness landscape: the landscape that is active from the
// growth counter value `start` on.
struct LandscapeRecord {
    int64_t start = 0;     // growth counter value from which the record is active
    float h1 = 0.0f;       // height of the first peak
    float s1 = 0.0f;       // fitness falls by s1 per unit of distance from (x1, y1)
    float x1 = 0.0f;       // centre of the first peak
    float y1 = 0.0f;
    float unused = 0.0f;   // not read from the file, always 0
    float s2 = 0.0f;       // fitness rises by s2 per unit of distance from (x2, y2)
    float x2 = 0.0f;       // centre of the second term
    float y2 = 0.0f;
    float zoneValue = 0.0f;   // fitness outside the zone circle
    float zoneOffset = 0.0f;  // zone radius = half the range width minus this
};

// Trophic strategy whose growth rate comes from a fitness landscape over the
// allele values of a genotype's first two S genes. The landscape (records and
// allele range) is read from "fitnessConstructor<i>.txt" and
// "distrParameters<i>.txt" at the first calculate call; the strategy writes a
// raster view of the active record and one-off peak and zone reports into the
// directory named by "dirName.txt". One object per population, owned by the
// population's strategy holder; the object owns its landscape.
class InOutBreedingIncreaser : public Increaser {
public:
    // The most values a landscape view file may hold; a range that would
    // make a larger view is refused with a message (no view file).
    static constexpr long long kMaxViewValues = 1000000;
    // New size of a genotype: X' = X*D + X - kFlow*X - X*N*k, 0 below 10.
    // Loads the landscape at the first call, whatever X is.
    double calculate(double x, int32_t nN, int32_t nS, int32_t nP, std::span<const float> values,
                     std::span<const int32_t> numbers, std::span<const double> nsShares,
                     std::span<const double> ssShares, float k, float kFlow, double n) override;

    // Fitness of the allele point (x, y) under a record, in single precision.
    float fitness(float x, float y, const LandscapeRecord& record) const;
    // Position of the record active at the current growth counter; empty when
    // there are no records.
    std::optional<size_t> activeRecordIndex() const;

    // True once the landscape files have been read.
    bool loaded() const { return loaded_; }
    // The landscape records in file order (empty before loading).
    const std::vector<LandscapeRecord>& landscapeRecords() const { return landscapeRecords_; }
    // The allele range read from the parameters file (0 when not read).
    float rangeMin() const { return rangeMin_; }
    float rangeMax() const { return rangeMax_; }

private:
    // Where a point lies relative to the zone circle of a record.
    struct ZoneGeometry {
        float d2;      // squared distance from the range centre
        float radius;  // zone radius
    };
    ZoneGeometry zoneGeometry(float x, float y, const LandscapeRecord& record) const;

    void load();
    void readConstructor(const std::string& fileName);
    void readRange(const std::string& fileName);
    void readOutputDirectory();
    // Output path of a file name: prefixed with the output directory when set.
    std::string outputPath(const std::string& fileName) const;
    // Writes the raster view of a record for the current growth counter.
    void writeView(const LandscapeRecord& record);
    // Creates a report file with its text unless it already exists.
    void reportOnce(const std::string& fileName, const std::string& text);
    // Logs a file that could not be created (once per file name).
    void logUncreatable(const std::string& path);
    // Closes a written file; a write that failed is logged and makes the run
    // an output failure.
    static void closeChecked(std::ofstream& out, const std::string& path);

    std::vector<LandscapeRecord> landscapeRecords_;
    bool loaded_ = false;
    float rangeMin_ = 0.0f;
    float rangeMax_ = 0.0f;
    std::string outputDirectory_;  // empty: the working directory
    std::set<std::string> uncreatable_;
};
