#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A name-to-factory table ordered by name (byte order). A strategy's index is
// the position of its name in that order. Built-in strategies and plug-ins
// are entered through add(); the table owns only the factories.
template <typename Base>
class StrategyTable {
public:
    using Factory = std::function<std::unique_ptr<Base>()>;

    // Enters a name; false (and no change) when the name is already present.
    bool add(const std::string& name, Factory factory) {
        return entries_.emplace(name, std::move(factory)).second;
    }
    // True when the name is in the table.
    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    // Position of the name in byte order, -1 when absent.
    int32_t indexOf(const std::string& name) const {
        int32_t index = 0;
        for (const auto& entry : entries_) {
            if (entry.first == name) return index;
            ++index;
        }
        return -1;
    }
    // New object of the named strategy (owned by the caller), null when unknown.
    std::unique_ptr<Base> create(const std::string& name) const {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : it->second();
    }
    // New object of the strategy at a position, null when out of range.
    std::unique_ptr<Base> createByIndex(int32_t index) const {
        if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return nullptr;
        auto it = entries_.begin();
        std::advance(it, index);
        return it->second();
    }
    // All names in index order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : entries_) result.push_back(entry.first);
        return result;
    }
    // Number of names.
    size_t size() const { return entries_.size(); }
    // Removes every entry.
    void clear() { entries_.clear(); }

private:
    std::map<std::string, Factory> entries_;
};
