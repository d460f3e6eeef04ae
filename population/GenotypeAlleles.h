#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <vector>


// The allele values a genotype carries: one list per gene type N, S, P, I,
// CH (lists 0 .. 4), each in the genome's gene order. The five lists are kept
// one after the other in the object itself while they hold four values in
// all (a block of their own beyond), so that a population's genotype list is
// one block of memory, a genotype takes 40 bytes with its size, and copying
// one allocates nothing for the usual handful of genes. A value object owned
// by its genotype.
//
// values[t] is a view of list t that reads and changes it like a vector of
// floats (indexing, iteration, size, push_back, assignment from a list).
class GenotypeAlleles {
public:
    // Number of gene types (lists).
    static constexpr size_t TYPES = 5;

    // A read-only view of one list.
    class ConstList {
    public:
        ConstList(const float* first, size_t count) : first_(first), count_(count) {}
        size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        const float* data() const { return first_; }
        const float* begin() const { return first_; }
        const float* end() const { return first_ + count_; }
        const float& operator[](size_t i) const { return first_[i]; }
        const float& front() const { return first_[0]; }
        const float& back() const { return first_[count_ - 1]; }
        operator std::span<const float>() const { return {first_, count_}; }
        // The values as a vector of their own.
        std::vector<float> toVector() const { return {begin(), end()}; }
        // Equal values in the same order (compared with ==, as floats).
        friend bool operator==(const ConstList& a, const ConstList& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        friend bool operator==(const ConstList& a, const std::vector<float>& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        friend std::ostream& operator<<(std::ostream& out, const ConstList& list) {
            out << '{';
            for (size_t i = 0; i < list.size(); ++i) out << (i ? ", " : "") << list[i];
            return out << '}';
        }

    private:
        const float* first_;
        size_t count_;
    };

    // A view of one list that changes it in place (valid while no other list
    // of the same genotype changes its length).
    class List {
    public:
        List(GenotypeAlleles& owner, size_t type) : owner_(&owner), type_(type) {}
        size_t size() const { return owner_->sizeOf(type_); }
        bool empty() const { return size() == 0; }
        float* data() const { return owner_->data() + owner_->startOf(type_); }
        float* begin() const { return data(); }
        float* end() const { return data() + size(); }
        float& operator[](size_t i) const { return data()[i]; }
        float& front() const { return data()[0]; }
        float& back() const { return data()[size() - 1]; }
        operator ConstList() const { return {data(), size()}; }
        operator std::span<const float>() const { return {data(), size()}; }
        std::vector<float> toVector() const { return {begin(), end()}; }

        // Appends a value to the list.
        void push_back(float value) const { owner_->insert(type_, size(), value); }
        // Empties the list.
        void clear() const { owner_->assign(type_, nullptr, 0); }
        // Replaces the list by the values [first, first + count).
        void assign(const float* first, size_t count) const { owner_->assign(type_, first, count); }
        template <typename Iterator>
        void assign(Iterator first, Iterator last) const {
            const std::vector<float> copied(first, last);
            owner_->assign(type_, copied.data(), copied.size());
        }
        // Replaces the list's values (by value, also from another genotype's list).
        const List& operator=(std::initializer_list<float> values) const {
            owner_->assign(type_, values.begin(), values.size());
            return *this;
        }
        const List& operator=(const List& other) const { return *this = ConstList(other); }
        const List& operator=(const ConstList& other) const {
            if (other.data() >= owner_->data() && other.data() < owner_->data() + owner_->count()) {
                const std::vector<float> copied = other.toVector();  // a list of the same genotype
                owner_->assign(type_, copied.data(), copied.size());
            } else {
                owner_->assign(type_, other.data(), other.size());
            }
            return *this;
        }
        const List& operator=(const std::vector<float>& values) const { return *this = ConstList(values.data(), values.size()); }

        friend bool operator==(const List& a, const List& b) { return ConstList(a) == ConstList(b); }
        friend bool operator==(const List& a, const std::vector<float>& b) { return ConstList(a) == b; }
        friend std::ostream& operator<<(std::ostream& out, const List& list) { return out << ConstList(list); }

    private:
        GenotypeAlleles* owner_;
        size_t type_;
    };

    GenotypeAlleles() : inline_{} {}
    GenotypeAlleles(const GenotypeAlleles& other) : ends_(other.ends_) {
        if (other.count() > INLINE) {
            capacity_ = static_cast<uint16_t>(other.count());
            heap_ = new float[capacity_];
            std::copy_n(other.heap_, other.count(), heap_);
        } else {
            std::copy_n(other.data(), INLINE, inline_);
        }
    }
    GenotypeAlleles(GenotypeAlleles&& other) noexcept { takeFrom(other); }
    GenotypeAlleles& operator=(const GenotypeAlleles& other) {
        if (this == &other) return *this;
        if (other.count() > capacity_) {
            GenotypeAlleles copy(other);
            return *this = std::move(copy);
        }
        // The room held is enough (in place or in its own block).
        std::copy_n(other.data(), other.count(), data());
        ends_ = other.ends_;
        return *this;
    }
    GenotypeAlleles& operator=(GenotypeAlleles&& other) noexcept {
        if (this == &other) return *this;
        if (onHeap()) delete[] heap_;
        takeFrom(other);
        return *this;
    }
    ~GenotypeAlleles() {
        if (onHeap()) delete[] heap_;
    }
    // From five lists (N, S, P, I, CH), missing ones empty.
    GenotypeAlleles(std::initializer_list<std::initializer_list<float>> lists);
    explicit GenotypeAlleles(const std::array<std::vector<float>, TYPES>& lists);

    // List t (t < TYPES).
    List operator[](size_t t) { return {*this, t}; }
    ConstList operator[](size_t t) const { return {data() + startOf(t), sizeOf(t)}; }
    // The five lists as vectors of their own.
    std::array<std::vector<float>, TYPES> toLists() const;

    // Every value, list after list, and the end of each list in it.
    std::span<const float> all() const { return {data(), count()}; }
    const std::array<uint16_t, TYPES>& ends() const { return ends_; }
    // Number of values in list t.
    size_t sizeOf(size_t t) const { return ends_[t] - startOf(t); }
    // Position of list t's first value in all().
    size_t startOf(size_t t) const { return t == 0 ? 0 : ends_[t - 1]; }

    // Inserts `value` at `position` of list t.
    void insert(size_t t, size_t position, float value);
    // Removes the value at `position` of list t.
    void erase(size_t t, size_t position);
    // Replaces list t by [first, first + count) (not a range of this genotype).
    void assign(size_t t, const float* first, size_t count);

    // Whether two genotypes' lists have the same lengths.
    static bool sameLengths(const std::array<uint16_t, TYPES>& a, const std::array<uint16_t, TYPES>& b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3] && a[4] == b[4];
    }
    bool sameLengths(const GenotypeAlleles& other) const { return sameLengths(ends_, other.ends_); }

    // The same list lengths and equal values (compared with ==, as floats:
    // 0 equals -0 and a NaN equals nothing).
    friend bool operator==(const GenotypeAlleles& a, const GenotypeAlleles& b) {
        return sameLengths(a.ends_, b.ends_) && std::equal(a.data(), a.data() + a.count(), b.data());
    }

private:
    // Values held in the object itself; more go to a block of their own.
    static constexpr size_t INLINE = 4;
    bool onHeap() const { return capacity_ > INLINE; }
    float* data() { return onHeap() ? heap_ : inline_; }
    const float* data() const { return onHeap() ? heap_ : inline_; }
    // Number of values in all lists.
    size_t count() const { return ends_[TYPES - 1]; }
    // Makes room for `added` values at `position` (the values after it move
    // up; the new ones are unset); the list ends are left to the caller.
    void openGap(size_t position, size_t added);
    // Removes `removed` values at `position`; the list ends are left to the caller.
    void closeGap(size_t position, size_t removed);
    // Takes the values of `other` (its block, or a copy of its values held in
    // place), which is left empty; this holds no block of its own.
    void takeFrom(GenotypeAlleles& other) noexcept {
        ends_ = other.ends_;
        capacity_ = other.capacity_;
        if (other.onHeap()) {
            heap_ = other.heap_;
            other.capacity_ = INLINE;
        } else {
            std::copy_n(other.inline_, INLINE, inline_);
        }
        other.ends_ = {};
    }

    union {
        float inline_[INLINE];
        float* heap_;
    };
    std::array<uint16_t, TYPES> ends_{};
    // Room for values: INLINE while they are held in place.
    uint16_t capacity_ = INLINE;
};
