#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "output/AlleleSeries.h"
#include "output/AlleleTable.h"
#include "output/HistoryView.h"
#include "output/OutputFiles.h"
#include "output/PopulationCodesFile.h"
#include "output/SiteGenotypes.h"
#include "output/SiteRecord.h"
#include "output/SpectrumRecord.h"

class Environment;
class GeneticSpectrumVector;
class PolymorphPopulation;
class PopulationRegistry;
class StatisticsContext;

// The run's short-term memory. Per lattice site it buffers, generation by
// generation, the population sizes, the substrate concentrations and the
// genetic make-up of the populations (allele tables with POP_MODEL_TYPE 1,
// gene spectra with POP_MODEL_TYPE 2), and beside that the event lines that
// commands report. Every swap appends the buffered generations to the
// statistics files and empties the buffer, so it never holds more than one
// history period. The buffers are doubled: a swap hands the period it
// recorded to a writer thread and records the next period into the other
// buffers (emptied, their room kept), so that the files are written while the
// simulation goes on. Created by the processor's set-up right after the
// lattice, with the same dimensions, and owned by the processor.
class History3D {
public:
    // The allele tables of one population or template, one per recorded
    // generation, oldest first.
    using AlleleSeries = HistoryView::AlleleSeries;
    // The whole-lattice size table of one swap: one row per buffered
    // generation, one column per template.
    using SizeTable = HistoryView::SizeTable;

    // Sizes the buffers for nx * ny * nz sites and creates the directories
    // "statistics/spectra", "statistics/biography" and "statistics/global_spectra"
    // (with "statistics"); a directory that cannot be created is reported once
    // on std::cerr and the run goes on.
    History3D(uint64_t nx, uint64_t ny, uint64_t nz);
    virtual ~History3D();
    History3D(const History3D&) = delete;
    History3D& operator=(const History3D&) = delete;

    // --- recording (set-up, and the apply pass once per generation) ---
    // Coordinates are zero-based; a site outside the history's dimensions is
    // not recorded.

    // Appends one generation of the site: its population sizes in registry
    // order and copies of its substrate concentrations.
    void recordSite(uint64_t x, uint64_t y, uint64_t z, const Environment& site);
    // Model 2: creates the spectrum records of every population of the site
    // (genes N, S, P and CH; immunity genes are never recorded).
    void recordInitialSpectra(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations);
    // Model 2: appends one snapshot to every record of the site and creates
    // the records of populations that have none. A record whose population or
    // gene no longer exists gets no snapshot.
    void recordSpectra(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations);
    // Model 1: adds one allele table per population of the site (the site of
    // the processor's lattice) and adds the site's genotypes to the
    // whole-lattice totals of their templates.
    void recordMonomorphs(uint64_t x, uint64_t y, uint64_t z);
    // The same for the given registry of the site (x, y, z).
    void recordMonomorphs(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations);
    // The two halves of that: the site's own allele tables (different sites
    // may be recorded on different threads at once), then its share of the
    // whole-lattice totals (sites one by one in lattice order: the sums keep
    // their order). The totals take the genotypes as the site's tables of
    // the same pass read them (each population's list is read once); a site
    // whose tables were not recorded since its last totals is read then.
    // The sites of one row (one x) are recorded on one thread: recording a
    // site asks for the memory that recording the next site of its row reads.
    void recordSiteAlleles(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations);
    void addToAlleleTotals(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations);
    // One recorded site of a pass: its coordinates and its registry (not owned).
    struct RecordedSite {
        uint64_t x;
        uint64_t y;
        uint64_t z;
        const PopulationRegistry* populations;
    };
    // The whole-lattice totals of a pass over the given sites, in the order
    // given (lattice order): the same sums as adding them site by site. On
    // one thread the populations are added as their sites come; on several,
    // the tables of different templates are filled on different threads.
    void addToAlleleTotals(std::span<const RecordedSite> sites);

    // Stores the event line "Iter " generation ":\t" text and copies it, with
    // an end of line, to std::cerr.
    void logEvent(const std::string& text, int32_t generation);

    // Writes the buffer to disk and empties it: prints "Iter #" (generation - 1)
    // " swapping history to disk" on std::cout, appends the events to
    // "events.txt", appends the buffered generations to every statistics file
    // of the population model in use. Returns when every file is written.
    void swapToDisk();
    // The same, but the buffered period is written by a writer thread while
    // the caller goes on recording the next one. What the files need of the
    // live lattice (the genotype snapshots, the sites' populations, the
    // templates) is taken before this returns. The files are complete after
    // finishWriting (or the next swap, or the history's end). With `split`
    // the writer hands the allele or spectrum files to a second thread.
    void swapToDiskInBackground(bool split = false);
    // Waits until the period handed to the writer thread is on disk (at once
    // when there is none).
    void finishWriting();

    // --- set-up of the statistics files ---

    // Empties "dump.substr.txt" and "popSize.txt" and removes the directories
    // "statistics/spectra" and "statistics/global_spectra" with their contents.
    // Runs before the history exists.
    static void resetStatisticsFiles();
    // Empties the site's "_dump.substr.txt" and "_popSize.txt" files.
    void resetSiteFiles(uint64_t x, uint64_t y, uint64_t z);
    // Writes every biography file anew with its header line.
    void writeBiographyHeaders();
    // Model 1: creates the site's allele concentration files with their header.
    void writeAlleleHeaders(uint64_t x, uint64_t y, uint64_t z);
    // Model 1: creates the whole-lattice allele concentration files with their
    // header, from the totals recorded so far.
    void writeGlobalAlleleHeaders();

    // --- read access for the writers ---

    uint64_t nx() const { return nx_; }
    uint64_t ny() const { return ny_; }
    uint64_t nz() const { return nz_; }
    // Number of sites and the flat index of a site ((x * ny + y) * nz + z).
    size_t siteCount() const { return siteRecords_.size(); }
    size_t siteIndex(uint64_t x, uint64_t y, uint64_t z) const {
        return static_cast<size_t>((x * ny_ + y) * nz_ + z);
    }
    // True when (x, y, z) is one of the history's sites.
    bool contains(uint64_t x, uint64_t y, uint64_t z) const;
    // Number of buffered generations: the entries of the site at (0, 0, 0).
    size_t bufferedGenerations() const;

    // The buffered generations of a site (the site must exist; see contains).
    const SiteRecord& siteRecord(uint64_t x, uint64_t y, uint64_t z) const { return siteRecords_[siteIndex(x, y, z)]; }
    // The spectrum records of a site (model 2).
    std::span<const SpectrumRecord> spectraRecords(uint64_t x, uint64_t y, uint64_t z) const {
        const SiteSpectra& site = spectraRecords_[siteIndex(x, y, z)];
        return std::span<const SpectrumRecord>(site.records.data(), site.live);
    }
    // The whole-lattice spectrum records of the running swap (model 2).
    std::vector<SpectrumRecord>& globalSpectraRecords() { return globalSpectraRecords_; }
    const std::vector<SpectrumRecord>& globalSpectraRecords() const { return globalSpectraRecords_; }
    // Model 1: the allele tables of a site, per population number.
    const std::vector<AlleleSeries>& monomorphRecords(uint64_t x, uint64_t y, uint64_t z) const {
        return monomorphRecords_[siteIndex(x, y, z)];
    }
    // Model 1: the whole-lattice allele tables, per template index.
    const std::vector<AlleleSeries>& monomorphTotals() const { return monomorphTotals_; }
    // The event lines not yet written, oldest first.
    const std::vector<std::string>& events() const { return events_; }

    // Empties the model-1 site tables (after they are written).
    void clearMonomorphRecords();
    // Empties the model-1 whole-lattice tables (after they are written).
    void clearMonomorphTotals();

    // The header values of every allele concentration file this history has
    // written, by path, as the files read back (kept so that a swap appends
    // without reading the files again).
    // Waits for the writer thread first.
    AlleleHeaderMemory& alleleHeaders() {
        finishWriting();
        return alleleHeaders_;
    }

    // A view of the recording buffers (for the writers of the set-up files).
    HistoryView view();

    // The file opener shared by the writers (reports each failing path once).
    // Waits for the writer thread first.
    OutputFiles& files() {
        finishWriting();
        return files_;
    }
    // Writes "popCodes.txt" from the processor's templates when their number
    // changed since it was last written (always when `force`). Every swap
    // does this before appending its tables.
    void updateCodes(bool force = false);

private:
    // One history period handed to the writer thread: the buffers it owns
    // while the files are written, swapped with the recording ones at a swap.
    struct Period;
    // Writes the period in `writing_` with the context captured at its swap
    // and empties it (the writer thread's work); `split`: see
    // swapToDiskInBackground.
    void writePeriod(const StatisticsContext& context, bool split);
    // A view of the period in `writing_`; with `release`, the writers give a
    // site's storage back once they have written it (see HistoryView::Buffers):
    // the site records once the last of `siteReaders` writers that read them
    // last is done with them.
    HistoryView periodView(bool release = false, uint8_t siteReaders = 1);
    // Empties the period in `writing_` for its next use (the writer thread's
    // last work, also after a failure).
    void emptyPeriod();
    // Gives every gene of every template that carries the whole-lattice
    // aggregation mark its lowest allowed allele value back.
    static void resetAggregationMarks(PopulationRegistry* templates);
    // The spectrum records of one site (see HistoryView::SiteSpectra).
    using SiteSpectra = HistoryView::SiteSpectra;
    // Appends the records of every recorded gene list of the population at
    // position `position` to the site's list.
    void createSpectrumRecords(SiteSpectra& site, const PolymorphPopulation& population, int32_t position);

    // Gives a new series of a site's tables its printed storage.
    void prepareSiteSeries(AlleleSeries& series) const;

    std::vector<std::vector<AlleleSeries>> monomorphRecords_;
    // Per site: its genotypes as the pass that records its allele tables read
    // them, for the whole-lattice totals of the same pass.
    std::vector<SiteGenotypes> siteGenotypes_;
    std::vector<AlleleSeries> monomorphTotals_;
    // Per template: the recording round of its newest whole-lattice table.
    std::vector<uint64_t> totalsRound_;
    // One population's share of the whole-lattice totals in a pass: its
    // template's table and the round it belongs to (kept between passes).
    struct TotalsEntry {
        const SiteGenotypes* site;
        size_t population;
        size_t table;
        uint64_t round;
    };
    std::vector<TotalsEntry> totalsWork_;
    // The places in totalsWork_ of each template's populations, when the
    // tables are filled on several threads (kept between passes).
    std::vector<std::vector<uint32_t>> totalsOrder_;
    // Per population position of a site, the code last looked up in a pass
    // and its template index: neighbouring sites mostly hold the same codes
    // in the same order.
    struct CodeHint {
        GenomeId code;
        int32_t index;
    };
    std::vector<CodeHint> codeHints_;
    std::vector<SiteSpectra> spectraRecords_;
    std::vector<SpectrumRecord> globalSpectraRecords_;
    std::vector<SiteRecord> siteRecords_;
    std::vector<std::string> events_;
    AlleleHeaderMemory alleleHeaders_;
    uint64_t nx_;
    uint64_t ny_;
    uint64_t nz_;
    // Recording rounds: one round is one pass over the sites in site order
    // (set-up, or one generation's apply pass); a site recorded at or before
    // the previously recorded site starts a new round.
    uint64_t round_ = 0;
    size_t lastRecordedSite_ = 0;
    bool anyRecorded_ = false;
    // The files, the kept allele headers and the period in `writing_` belong
    // to the writer thread while it runs.
    OutputFiles files_;
    PopulationCodesFile codes_;
    std::unique_ptr<Period> writing_;
    std::thread writer_;
};
