/*
 * Implements the view's out-of-line members: the buffered generation count, read from the first
 * site record, and the clearing calls a writer makes once it has written a site's or the lattice's
 * tables. The spectrum and site-record releases do nothing unless the buffers enable them. With
 * reader counts, a site record is emptied only by the writer whose decrement takes the count from
 * 1 to 0.
 */
#include "output/HistoryView.h"

HistoryView::HistoryView(uint64_t nx, uint64_t ny, uint64_t nz, const Buffers& buffers)
    : nx_(nx), ny_(ny), nz_(nz), buffers_(buffers) {}

size_t HistoryView::bufferedGenerations() const {
    // The first site's entry count stands for the whole lattice; an empty lattice has no
    // generations.
    return buffers_.siteRecords->empty() ? 0 : buffers_.siteRecords->front().entries();
}

void HistoryView::clearMonomorphRecords() const {
    for (std::vector<AlleleSeries>& site : *buffers_.monomorphRecords)
        for (AlleleSeries& series : site) series.clear();
}

void HistoryView::clearMonomorphRecords(uint64_t x, uint64_t y, uint64_t z) const {
    for (AlleleSeries& series : (*buffers_.monomorphRecords)[siteIndex(x, y, z)]) series.clear();
}

void HistoryView::spectraWritten(uint64_t x, uint64_t y, uint64_t z) const {
    if (!buffers_.releaseSpectra) return;
    SiteSpectra& site = (*buffers_.spectraRecords)[siteIndex(x, y, z)];
    // Only the first `live` records are emptied; `live` itself is left unchanged, and the reserve
    // beyond it keeps its storage.
    for (size_t r = 0; r < site.live; ++r) site.records[r].snapshots.clear();
}

void HistoryView::siteRecordWritten(uint64_t x, uint64_t y, uint64_t z) const {
    if (!buffers_.releaseSiteRecords) return;
    const size_t site = siteIndex(x, y, z);
    // The last of the counted writers empties it (the others' reads happen
    // before their count goes down).
    if (buffers_.siteReadersLeft && buffers_.siteReadersLeft[site].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    (*buffers_.siteRecords)[site].clear();
}

void HistoryView::clearMonomorphTotals() const {
    for (AlleleSeries& series : *buffers_.monomorphTotals) series.clear();
}
