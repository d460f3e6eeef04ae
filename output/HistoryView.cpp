#include "output/HistoryView.h"

HistoryView::HistoryView(uint64_t nx, uint64_t ny, uint64_t nz, const Buffers& buffers)
    : nx_(nx), ny_(ny), nz_(nz), buffers_(buffers) {}

size_t HistoryView::bufferedGenerations() const {
    return buffers_.siteRecords->empty() ? 0 : buffers_.siteRecords->front().entries();
}

void HistoryView::clearMonomorphRecords() const {
    for (std::vector<AlleleSeries>& site : *buffers_.monomorphRecords)
        for (AlleleSeries& series : site) series.clear();
}

void HistoryView::clearMonomorphTotals() const {
    for (AlleleSeries& series : *buffers_.monomorphTotals) series.clear();
}
