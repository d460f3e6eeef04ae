#pragma once
#include <vector>

// Empties a list of a recording series. Its storage is kept, unless it holds
// far more than the list held (the growth of a first history period): then it
// is cut down to that size, which the next period will need again. An empty
// list keeps its storage, so that emptying twice costs nothing.
template <typename T>
void emptySeriesList(std::vector<T>& list) {
    if (!list.empty() && list.capacity() > 16 && list.capacity() > list.size() + list.size() / 8) {
        std::vector<T> fitting;
        fitting.reserve(list.size());
        list.swap(fitting);
    } else {
        list.clear();
    }
}
