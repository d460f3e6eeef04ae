#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <unordered_map>
#include <vector>

class PolymorphPopulation;

// The genotype lists of populations (genotype-list model) as they stood at a
// swap, kept in flat lists so that the snapshot files can be written while
// the run goes on: per population its size and slot counts, per genotype its
// size and the allele values its snapshot line shows. The same allele values
// recur at every site that holds a population of a kind, so a genotype's
// shown values (its shape) are kept once per distinct shape and the genotype
// refers to them; and since the populations at one registry position mostly
// show the same shapes row by row from site to site, a population's list of
// row shapes is kept once for the sites that show it in turn, each genotype
// keeping only its size. Filled site by site in lattice order; owned by the
// statistics context of one swap.
class GenotypeSnapshots {
public:
    // One population: its size, its slots per gene type (N, S, P, I, CH) and
    // its genotypes (rows): their sizes from `firstRow` on, their shapes from
    // `firstShape` on (shared with other populations showing the same).
    struct Population {
        double size = 0.0;
        std::array<uint32_t, 5> slotCounts{};
        uint32_t firstRow = 0;
        uint32_t rowCount = 0;
        uint32_t firstShape = 0;
    };
    // One genotype: its size and the shape of the values it shows.
    struct Row {
        double size = 0.0;
        uint32_t shape = 0;
    };
    // The genotypes of a population, read as rows (made as they are read).
    class Rows {
    public:
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Row;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Row;
            Iterator() = default;
            Iterator(const Rows* rows, size_t r) : rows_(rows), r_(r) {}
            Row operator*() const { return (*rows_)[r_]; }
            Iterator& operator++() {
                ++r_;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++r_;
                return before;
            }
            bool operator==(const Iterator& other) const { return r_ == other.r_; }

        private:
            const Rows* rows_ = nullptr;
            size_t r_ = 0;
        };
        Rows() = default;
        Rows(const double* sizes, const uint32_t* shapes, size_t count) : sizes_(sizes), shapes_(shapes), count_(count) {}
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        Row operator[](size_t r) const { return Row{sizes_[r], shapes_[r]}; }
        Iterator begin() const { return Iterator(this, 0); }
        Iterator end() const { return Iterator(this, count_); }

    private:
        const double* sizes_ = nullptr;
        const uint32_t* shapes_ = nullptr;
        size_t count_ = 0;
    };

    // Counts what adding the population will take; reserveCounted then
    // reserves room for everything counted, so that a lattice's snapshots
    // take their exact room once instead of growing list by list.
    void count(const PolymorphPopulation& population);
    void reserveCounted(size_t sites);

    // Starts the next site (sites are added in lattice order, from 0).
    void beginSite();
    // Adds a population to the current site.
    void add(const PolymorphPopulation& population);

    // Number of sites begun.
    size_t siteCount() const { return siteEnds_.size(); }
    // The populations of site `site`, in registry order (none beyond the sites begun).
    std::span<const Population> populationsOf(size_t site) const;
    // The genotypes of a population (valid while the snapshots live and no
    // population is added).
    Rows rowsOf(const Population& population) const;
    // The values a genotype shows for gene type `list` (0 N ... 4 CH).
    std::span<const float> valuesOf(const Row& row, size_t list) const;
    // Number of distinct shapes kept (equal shown values share one).
    size_t shapeCount() const { return shapes_.size(); }
    // Number of row shapes kept for all populations (a population showing,
    // row by row, the shapes of the last one added at its registry position
    // adds none).
    size_t rowShapesKept() const { return rowShapes_.size(); }

private:
    // The values one genotype shows: per gene type how many, taken from the
    // values list from `firstValue` on, type after type (a genotype holds at
    // most 65535 values in all).
    struct Shape {
        uint32_t firstValue = 0;
        std::array<uint16_t, 5> valueCounts{};
    };
    // The shape of the given shown values (counts per type, values type after
    // type): `likely` when it is equal, else a kept equal one, or a new one.
    uint32_t shapeOf(const std::array<uint16_t, 5>& counts, std::span<const float> values, uint32_t likely);
    bool sameShape(const Shape& shape, const std::array<uint16_t, 5>& counts, std::span<const float> values) const;

    std::vector<Population> populations_;
    std::vector<uint32_t> siteEnds_;
    // The genotypes' sizes, population after population.
    std::vector<double> rowSizes_;
    // Lists of row shapes, each kept once for the populations that show it.
    std::vector<uint32_t> rowShapes_;
    std::vector<Shape> shapes_;
    std::vector<float> values_;
    // Shapes by a hash of their content (one shape per hash: a shape whose
    // hash is taken by another content is kept without an entry).
    std::unordered_map<uint64_t, uint32_t> shapeIndex_;
    // The values of the genotype being added, and the shapes of its population's rows.
    std::vector<float> scratch_;
    std::vector<uint32_t> shapesOfRows_;
    // Per registry position, where the row shapes of the population last
    // added there are kept, and how many: the next site's population at that
    // position mostly shows the same, row by row.
    struct Recent {
        uint32_t firstShape = 0;
        uint32_t count = 0;
    };
    std::vector<Recent> recentShapes_;
    // Counted by count(): populations and rows.
    size_t countedPopulations_ = 0;
    size_t countedRows_ = 0;
};
