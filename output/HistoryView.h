#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "output/AlleleHeaderMemory.h"
#include "output/AlleleSeries.h"
#include "output/SiteRecord.h"
#include "output/SpectrumRecord.h"

// What the statistics writers read of one buffered history period: the
// per-site records, the model-1 allele tables, the model-2 spectrum records,
// the event lines and the allele header values kept between swaps. A view
// owns nothing: it points into the buffers of the history that is recording
// or into a period handed to the background writer, and lives no longer than
// they do. The writers may empty the allele tables, fill the whole-lattice
// spectra and widen the kept headers through it.
class HistoryView {
public:
    // The allele tables of one population or template, one per recorded
    // generation, oldest first.
    using AlleleSeries = ::AlleleSeries;
    // The whole-lattice size table of one swap: one row per buffered
    // generation, one column per template.
    using SizeTable = std::vector<std::vector<double>>;
    // The kept header values of the allele concentration files, by path.
    using HeaderMemory = AlleleHeaderMemory;

    // The spectrum records of one site (model 2): the first `live` are the
    // period's; the others wait to be reused, so that their storage is kept.
    struct SiteSpectra {
        std::vector<SpectrumRecord> records;
        size_t live = 0;
    };

    // The buffers a view points into (none owned).
    struct Buffers {
        std::vector<SiteRecord>* siteRecords = nullptr;
        std::vector<std::vector<AlleleSeries>>* monomorphRecords = nullptr;
        std::vector<AlleleSeries>* monomorphTotals = nullptr;
        std::vector<SiteSpectra>* spectraRecords = nullptr;
        std::vector<SpectrumRecord>* globalSpectraRecords = nullptr;
        std::vector<std::string>* events = nullptr;
        HeaderMemory* alleleHeaders = nullptr;
        // The writers empty a site's spectrum records, or its site record, as
        // soon as they have written the last file that reads them, which gives
        // their blocks back for the next period's recording (a period handed
        // to the background writer).
        bool releaseSpectra = false;
        bool releaseSiteRecords = false;
        // When the site records are read last by more than one writer (which
        // may run on different threads): per site, the number of those
        // writers still to finish with it; the last one empties it. Null
        // when one writer reads them last.
        std::atomic<uint8_t>* siteReadersLeft = nullptr;
    };

    // A view of nx * ny * nz sites over the given buffers (every pointer set;
    // the site lists hold one entry per site).
    HistoryView(uint64_t nx, uint64_t ny, uint64_t nz, const Buffers& buffers);

    uint64_t nx() const { return nx_; }
    uint64_t ny() const { return ny_; }
    uint64_t nz() const { return nz_; }
    // Number of sites and the flat index of a site ((x * ny + y) * nz + z).
    size_t siteCount() const { return buffers_.siteRecords->size(); }
    size_t siteIndex(uint64_t x, uint64_t y, uint64_t z) const {
        return static_cast<size_t>((x * ny_ + y) * nz_ + z);
    }
    // Number of buffered generations: the entries of the site at (0, 0, 0).
    size_t bufferedGenerations() const;

    // The buffered generations of a site (the site must exist).
    const SiteRecord& siteRecord(uint64_t x, uint64_t y, uint64_t z) const {
        return (*buffers_.siteRecords)[siteIndex(x, y, z)];
    }
    // The spectrum records of a site (model 2).
    std::span<const SpectrumRecord> spectraRecords(uint64_t x, uint64_t y, uint64_t z) const {
        const SiteSpectra& site = (*buffers_.spectraRecords)[siteIndex(x, y, z)];
        return std::span<const SpectrumRecord>(site.records.data(), site.live);
    }
    // The whole-lattice spectrum records of the period (model 2).
    std::vector<SpectrumRecord>& globalSpectraRecords() const { return *buffers_.globalSpectraRecords; }
    // Model 1: the allele tables of a site, per population number.
    const std::vector<AlleleSeries>& monomorphRecords(uint64_t x, uint64_t y, uint64_t z) const {
        return (*buffers_.monomorphRecords)[siteIndex(x, y, z)];
    }
    // Model 1: the whole-lattice allele tables, per template index.
    const std::vector<AlleleSeries>& monomorphTotals() const { return *buffers_.monomorphTotals; }
    // The event lines of the period, oldest first.
    const std::vector<std::string>& events() const { return *buffers_.events; }
    // The header values of every allele concentration file written so far,
    // by path, as the files read back.
    HeaderMemory& alleleHeaders() const { return *buffers_.alleleHeaders; }

    // Empties the model-1 site tables (after they are written); the lists
    // keep their places.
    void clearMonomorphRecords() const;
    // The same for the tables of one site.
    void clearMonomorphRecords(uint64_t x, uint64_t y, uint64_t z) const;
    // A site's spectrum records, or its site record, have been written for
    // the last time: emptied when the view releases them (the site record
    // once every writer counted in Buffers::siteReadersLeft is done with it).
    void spectraWritten(uint64_t x, uint64_t y, uint64_t z) const;
    void siteRecordWritten(uint64_t x, uint64_t y, uint64_t z) const;
    // Empties the model-1 whole-lattice tables (after they are written).
    void clearMonomorphTotals() const;

private:
    uint64_t nx_;
    uint64_t ny_;
    uint64_t nz_;
    Buffers buffers_;
};
