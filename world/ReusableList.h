#pragma once
#include <cstddef>
#include <span>
#include <vector>

// A list whose elements are kept when it is cleared, so that refilling it in
// the next generation reuses their storage (copy-assigning a record into a
// kept element reuses the element's own vectors). Used by the per-site
// transport buffers, which are refilled every generation. The list owns its
// elements; only the first size() of them are in use.
template <class T>
class ReusableList {
public:
    // Forgets the elements in use (their storage stays for the next fill).
    void clear() { used_ = 0; }
    // Makes one more element available and returns it. A kept element still
    // holds its old content: the caller overwrites every field it needs.
    T& append() {
        if (used_ == items_.size()) items_.emplace_back();
        return items_[used_++];
    }
    // Number of elements in use.
    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    T& operator[](size_t index) { return items_[index]; }
    const T& operator[](size_t index) const { return items_[index]; }
    // The elements in use, valid until the next append or clear.
    std::span<T> view() { return std::span<T>(items_.data(), used_); }
    std::span<const T> view() const { return std::span<const T>(items_.data(), used_); }

private:
    std::vector<T> items_;
    size_t used_ = 0;
};
