#include "output/History3D.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <iostream>
#include <system_error>

#include <boost/container/small_vector.hpp>

#include "base/Settings.h"
#include "base/Threads.h"
#include "output/AlleleConcentrationWriter.h"
#include "output/BiographyWriter.h"
#include "output/BlockPool.h"
#include "base/CacheLines.h"
#include "output/GlobalSpectraStats.h"
#include "output/MonomorphWriter.h"
#include "output/PopulationSizeWriter.h"
#include "output/SiteFilesWriter.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/StatisticsSource.h"
#include "output/SubstrateTotalsWriter.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"
#include "output/TemplateLookup.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"

namespace {

// The gene lists recorded as spectra, by type code, in recording order.
constexpr uint32_t recordedTypes[] = {GENE_N, GENE_S, GENE_P, GENE_CH};

// Number of spectrum records a population brings: one per recorded gene.
size_t recordedGenes(const PolymorphPopulation& population) {
    size_t count = 0;
    for (uint32_t type : recordedTypes) count += population.genome().genes(type).size();
    return count;
}

// The run's population templates (null before they exist).
PopulationRegistry* runTemplates() {
    StatisticsSource* source = StatisticsSource::current();
    return source ? source->statisticsTemplates() : nullptr;
}

}  // namespace

History3D::History3D(uint64_t nx, uint64_t ny, uint64_t nz) : nx_(nx), ny_(ny), nz_(nz) {
    const size_t sites = static_cast<size_t>(nx * ny * nz);
    siteRecords_.resize(sites);
    spectraRecords_.resize(sites);
    monomorphRecords_.resize(sites);
    siteGenotypes_.resize(sites);
    files_.ensureDirectory(StatisticsPaths::spectraDirectory);
    files_.ensureDirectory(StatisticsPaths::biographyDirectory);
    files_.ensureDirectory(StatisticsPaths::globalSpectraDirectory);
}

History3D::~History3D() {
    finishWriting();
    // The recorded storage goes back to the pool, and the pool's memory to
    // the system when no other history holds any.
    siteRecords_.clear();
    monomorphRecords_.clear();
    monomorphTotals_.clear();
    spectraRecords_.clear();
    globalSpectraRecords_.clear();
    writing_.reset();
    BlockPool::shared().trim();
}

size_t History3D::bufferedGenerations() const { return siteRecords_.empty() ? 0 : siteRecords_.front().entries(); }

bool History3D::contains(uint64_t x, uint64_t y, uint64_t z) const { return x < nx_ && y < ny_ && z < nz_; }

void History3D::recordSite(uint64_t x, uint64_t y, uint64_t z, const Environment& site) {
    if (!contains(x, y, z)) return;
    const PopulationRegistry& registry = site.registry();
    SiteRecord& record = siteRecords_[siteIndex(x, y, z)];
    const std::span<double> sizes = record.append(registry.size(), site.nsConcentrations(), site.ssConcentrations());
    for (size_t p = 0; p < registry.size(); ++p) sizes[p] = registry.at(p).size();
}

void History3D::createSpectrumRecords(SiteSpectra& site, const PolymorphPopulation& population, int32_t position) {
    const PopulationRegistry* templates = runTemplates();
    const int32_t templateIndex = templates ? TemplateLookup::scan(*templates, population) : -1;
    for (uint32_t type : recordedTypes) {
        const GeneList& genes = population.genome().genes(type);
        for (size_t g = 0; g < genes.size(); ++g) {
            // A record of an earlier swap is reused with its storage.
            if (site.live == site.records.size()) site.records.emplace_back();
            site.records[site.live].reset(position, templateIndex, static_cast<int32_t>(type),
                                          static_cast<int32_t>(g), genes[g]);
            ++site.live;
        }
    }
}

void History3D::recordInitialSpectra(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations) {
    if (!contains(x, y, z)) return;
    SiteSpectra& site = spectraRecords_[siteIndex(x, y, z)];
    // The room of all the site's records is taken at once (a list grown
    // record by record holds up to twice what it needs).
    size_t needed = site.live;
    for (size_t p = 0; p < populations.size(); ++p) needed += recordedGenes(populations.at(p));
    if (needed > site.records.capacity()) site.records.reserve(needed);
    for (size_t p = 0; p < populations.size(); ++p)
        createSpectrumRecords(site, populations.at(p), static_cast<int32_t>(p));
}

void History3D::recordSpectra(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations) {
    if (!contains(x, y, z)) return;
    SiteSpectra& site = spectraRecords_[siteIndex(x, y, z)];
    boost::container::small_vector<bool, 32> recorded(populations.size(), false);
    const size_t existing = site.live;
    for (size_t r = 0; r < existing; ++r) {
        SpectrumRecord& record = site.records[r];
        if (record.popIndex < 0 || static_cast<size_t>(record.popIndex) >= populations.size()) continue;
        const size_t p = static_cast<size_t>(record.popIndex);
        recorded[p] = true;
        const GeneList& genes = populations.at(p).genome().genes(static_cast<uint32_t>(record.geneType));
        if (record.geneIndex < 0 || static_cast<size_t>(record.geneIndex) >= genes.size()) continue;
        record.addSnapshot(genes[static_cast<size_t>(record.geneIndex)]);
    }
    size_t needed = site.live;
    for (size_t p = 0; p < populations.size(); ++p)
        if (!recorded[p]) needed += recordedGenes(populations.at(p));
    if (needed > site.records.capacity()) site.records.reserve(needed);
    for (size_t p = 0; p < populations.size(); ++p)
        if (!recorded[p]) createSpectrumRecords(site, populations.at(p), static_cast<int32_t>(p));
}

void History3D::recordMonomorphs(uint64_t x, uint64_t y, uint64_t z) {
    StatisticsSource* source = StatisticsSource::current();
    const Lattice3D* lattice = source ? source->statisticsLattice() : nullptr;
    if (!lattice || !lattice->contains(x, y, z)) return;
    if (const Environment* site = lattice->site(x, y, z)) recordMonomorphs(x, y, z, site->registry());
}

void History3D::recordMonomorphs(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations) {
    if (!contains(x, y, z)) return;
    recordSiteAlleles(x, y, z, populations);
    addToAlleleTotals(x, y, z, populations);
}

void History3D::recordSiteAlleles(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations) {
    if (!contains(x, y, z)) return;
    const size_t index = siteIndex(x, y, z);
    std::vector<AlleleSeries>& series = monomorphRecords_[index];
    if (series.size() < populations.size()) {
        const size_t before = series.size();
        series.resize(populations.size());
        for (size_t p = before; p < series.size(); ++p) prepareSiteSeries(series[p]);
    }
    // The next sites of the row (recorded next, on this thread) are asked
    // for while this one is recorded: what the next one reads, and the
    // series of the one after, whose places of the next tables are asked
    // for at the next site.
    const uint64_t inRow = y * nz_ + z;
    const uint64_t rowSites = ny_ * nz_;
    if (inRow + 1 < rowSites) {
        siteGenotypes_[index + 1].prefetchRead();
        for (const AlleleSeries& next : monomorphRecords_[index + 1]) next.prefetchAppend();
    }
    if (inRow + 2 < rowSites) {
        const std::vector<AlleleSeries>& later = monomorphRecords_[index + 2];
        prefetchLines(later.data(), later.size() * sizeof(AlleleSeries));
    }
    // Read afresh: the populations may have changed since the last pass.
    SiteGenotypes& genotypes = siteGenotypes_[index];
    genotypes.read(populations);
    // Each table is built in this thread's table (its room kept from site to
    // site) and stored whole.
    thread_local AlleleTable table;
    for (size_t p = 0; p < populations.size(); ++p)
        series[p].appendTable(genotypes.tableOf(p, table), genotypes.layoutOf(p));
}

void History3D::prepareSiteSeries(AlleleSeries& series) const {
    // A site's concentrations are only printed, with four significant digits.
    series.keepPrinted();
}

void History3D::addToAlleleTotals(uint64_t x, uint64_t y, uint64_t z, const PopulationRegistry& populations) {
    const RecordedSite site{x, y, z, &populations};
    addToAlleleTotals(std::span<const RecordedSite>(&site, 1));
}

void History3D::addToAlleleTotals(std::span<const RecordedSite> sites) {
    // In lattice order, what each population adds to: its template's table
    // and the recording round. A pass over the sites visits them in
    // ascending order; coming back to an earlier (or the same) site begins
    // the next generation's round. Each table takes its populations in
    // lattice order, so its sums keep their order; the first population of
    // a round that records the template makes the round's table.
    const auto add = [this](const TotalsEntry& entry) {
        const size_t t = entry.table;
        if (monomorphTotals_[t].empty() || totalsRound_[t] != entry.round) {
            monomorphTotals_[t].startTable(entry.site->slots(entry.population).count());
            totalsRound_[t] = entry.round;
        }
        entry.site->addTo(monomorphTotals_[t], entry.population);
    };
    // On one thread the populations are added as they come, every site read
    // once; on several, they are listed first and the tables of different
    // templates filled on different threads.
    const int threads = Threads::count();
    const bool parallel = threads > 1 && sites.size() > 16;
    // The sites ahead are asked for: their entries farther, then (on one
    // thread) what adding their populations reads.
    const size_t entriesAhead = parallel ? 16 : 8;
    constexpr size_t dataAhead = 4;
    const auto genotypesAt = [this](const RecordedSite& site) -> const SiteGenotypes* {
        return contains(site.x, site.y, site.z) ? &siteGenotypes_[siteIndex(site.x, site.y, site.z)] : nullptr;
    };
    const PopulationRegistry* templates = runTemplates();
    totalsWork_.clear();
    codeHints_.clear();
    std::optional<TemplateLookup> lookup;
    if (templates) lookup.emplace(*templates);
    for (size_t n = 0; n < sites.size(); ++n) {
        const RecordedSite& site = sites[n];
        if (n + entriesAhead < sites.size())
            if (const SiteGenotypes* later = genotypesAt(sites[n + entriesAhead])) later->prefetchEntries();
        if (!parallel && n + dataAhead < sites.size())
            if (const SiteGenotypes* later = genotypesAt(sites[n + dataAhead]))
                for (size_t p = 0; p < later->populationCount(); ++p) later->prefetchAddTo(p);
        if (!contains(site.x, site.y, site.z)) continue;
        const size_t index = siteIndex(site.x, site.y, site.z);
        if (!anyRecorded_ || index <= lastRecordedSite_) ++round_;
        anyRecorded_ = true;
        lastRecordedSite_ = index;
        if (!lookup) continue;
        SiteGenotypes& genotypes = siteGenotypes_[index];
        if (!genotypes.freshFor(*site.populations)) genotypes.read(*site.populations);
        genotypes.markUsed();
        for (size_t p = 0; p < genotypes.populationCount(); ++p) {
            const GenomeId& code = genotypes.code(p);
            if (p == codeHints_.size()) codeHints_.push_back({code, lookup->indexOf(code)});
            else if (!(codeHints_[p].code == code)) codeHints_[p] = {code, lookup->indexOf(code)};
            const int32_t q = codeHints_[p].index;
            if (q < 0) continue;
            const size_t t = static_cast<size_t>(q);
            if (monomorphTotals_.size() <= t) {
                monomorphTotals_.resize(t + 1);
                totalsRound_.resize(t + 1, 0);
            }
            const TotalsEntry entry{&genotypes, p, t, round_};
            if (parallel) totalsWork_.push_back(entry);
            else add(entry);
        }
    }
    if (!parallel) return;
    // Every template's table on its own thread, going through its
    // populations with those a few places ahead asked for.
    const size_t tableCount = monomorphTotals_.size();
    if (totalsOrder_.size() < tableCount) totalsOrder_.resize(tableCount);
    for (size_t t = 0; t < tableCount; ++t) totalsOrder_[t].clear();
    for (size_t e = 0; e < totalsWork_.size(); ++e)
        totalsOrder_[totalsWork_[e].table].push_back(static_cast<uint32_t>(e));
    constexpr size_t workAhead = 8;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (int64_t table = 0; table < static_cast<int64_t>(tableCount); ++table) {
        const std::vector<uint32_t>& order = totalsOrder_[static_cast<size_t>(table)];
        for (size_t at = 0; at < order.size(); ++at) {
            if (at + workAhead < order.size()) {
                const TotalsEntry& later = totalsWork_[order[at + workAhead]];
                later.site->prefetchEntry(later.population);
            }
            if (at + dataAhead < order.size()) {
                const TotalsEntry& later = totalsWork_[order[at + dataAhead]];
                later.site->prefetchAddTo(later.population);
            }
            add(totalsWork_[order[at]]);
        }
    }
}

void History3D::logEvent(const std::string& text, int32_t generation) {
    std::string line = "Iter " + std::to_string(generation) + ":\t" + text;
    std::cerr << line << std::endl;
    events_.push_back(std::move(line));
}

struct History3D::Period {
    std::vector<SiteRecord> siteRecords;
    // Per site, the writers still to read its record (see HistoryView::Buffers).
    std::unique_ptr<std::atomic<uint8_t>[]> siteReadersLeft;
    std::vector<std::vector<AlleleSeries>> monomorphRecords;
    std::vector<AlleleSeries> monomorphTotals;
    std::vector<SiteSpectra> spectraRecords;
    std::vector<SpectrumRecord> globalSpectraRecords;
    std::vector<std::string> events;
};

HistoryView History3D::view() {
    HistoryView::Buffers buffers;
    buffers.siteRecords = &siteRecords_;
    buffers.monomorphRecords = &monomorphRecords_;
    buffers.monomorphTotals = &monomorphTotals_;
    buffers.spectraRecords = &spectraRecords_;
    buffers.globalSpectraRecords = &globalSpectraRecords_;
    buffers.events = &events_;
    buffers.alleleHeaders = &alleleHeaders_;
    return HistoryView(nx_, ny_, nz_, buffers);
}

void History3D::swapToDisk() {
    // Nothing runs beside this writing: it may take a second thread when the
    // run may use several.
    swapToDiskInBackground(Threads::count() > 1);
    finishWriting();
}

void History3D::swapToDiskInBackground(bool split) {
    finishWriting();
    StatisticsContext context = StatisticsContext::fromProcessor();
    std::cout << "Iter #" << int64_t{context.generation} - 1 << " swapping history to disk" << std::endl;
    // The codes first: every column the tables get has its code on disk.
    updateCodes();

    // What needs the live lattice is taken now: the biography file names are
    // settled (with their notices, so that the log keeps its order), the
    // sites' populations, their genotypes and the templates captured.
    HistoryView recorded = view();
    BiographyWriter(recorded, context, files_).settleFileNames();
    // The whole-lattice spectra mark the genes of the writer's own copy of
    // the templates; the live ones are left without marks.
    const bool spectraModel = Settings::POP_MODEL_TYPE == 2;
    if (spectraModel) resetAggregationMarks(context.templates);
    context.capture(nx_, ny_, nz_, !spectraModel);

    // Hand the period over; the next one is recorded into the other buffers.
    if (!writing_) {
        writing_ = std::make_unique<Period>();
        writing_->siteRecords.resize(siteRecords_.size());
        writing_->siteReadersLeft = std::make_unique<std::atomic<uint8_t>[]>(siteRecords_.size());
        writing_->monomorphRecords.resize(monomorphRecords_.size());
        writing_->spectraRecords.resize(spectraRecords_.size());
    }
    siteRecords_.swap(writing_->siteRecords);
    monomorphRecords_.swap(writing_->monomorphRecords);
    monomorphTotals_.swap(writing_->monomorphTotals);
    spectraRecords_.swap(writing_->spectraRecords);
    globalSpectraRecords_.swap(writing_->globalSpectraRecords);
    events_.swap(writing_->events);
    // The recording lists keep the places the period had (emptied), as if
    // the period's tables had been emptied in place.
    if (monomorphTotals_.size() < writing_->monomorphTotals.size())
        monomorphTotals_.resize(writing_->monomorphTotals.size());
    for (size_t site = 0; site < monomorphRecords_.size(); ++site) {
        std::vector<AlleleSeries>& series = monomorphRecords_[site];
        const size_t before = series.size();
        if (before >= writing_->monomorphRecords[site].size()) continue;
        series.resize(writing_->monomorphRecords[site].size());
        for (size_t p = before; p < series.size(); ++p) prepareSiteSeries(series[p]);
    }
    writer_ = std::thread([this, split, context = std::move(context)]() {
        try {
            writePeriod(context, split);
        } catch (const std::exception& error) {
            files_.reportFailure("statistics", std::string("The statistics files could not be written: ") + error.what());
        }
        emptyPeriod();
    });
}

void History3D::finishWriting() {
    if (writer_.joinable()) writer_.join();
}

HistoryView History3D::periodView(bool release, uint8_t siteReaders) {
    Period& period = *writing_;
    HistoryView::Buffers buffers;
    buffers.siteRecords = &period.siteRecords;
    buffers.monomorphRecords = &period.monomorphRecords;
    buffers.monomorphTotals = &period.monomorphTotals;
    buffers.spectraRecords = &period.spectraRecords;
    buffers.globalSpectraRecords = &period.globalSpectraRecords;
    buffers.events = &period.events;
    buffers.alleleHeaders = &alleleHeaders_;
    buffers.releaseSpectra = release;
    buffers.releaseSiteRecords = release;
    if (release && siteReaders > 1) {
        for (size_t site = 0; site < period.siteRecords.size(); ++site)
            period.siteReadersLeft[site].store(siteReaders, std::memory_order_relaxed);
        buffers.siteReadersLeft = period.siteReadersLeft.get();
    }
    return HistoryView(nx_, ny_, nz_, buffers);
}

void History3D::writePeriod(const StatisticsContext& context, bool split) {
    Period& period = *writing_;
    const bool spectraModel = Settings::POP_MODEL_TYPE == 2;
    // Every site's storage goes back to the recording period as soon as its
    // last file is written: the site records once the substrate dumps and,
    // with spectra, the whole-lattice spectra (which may run on the second
    // thread meanwhile) have read them.
    const HistoryView written = periodView(true, spectraModel ? 2 : 1);
    // No directory is removed while a period is written: the thousands of
    // files of a directory are opened relative to it.
    const OutputFiles::DirectoryHold held(files_);

    // "events.txt" stays open while the statistics are written and is
    // closed (its failures reported) last.
    TextFile events;
    files_.openAppend(events, StatisticsPaths::events);
    {
        TextBuffer eventText;
        for (const std::string& line : period.events) {
            eventText.put(line);
            eventText.put('\n');
        }
        eventText.writeTo(events);
    }

    const SizeTable latticeSizes = PopulationSizeWriter(written, context, files_).append();

    // The allele or spectrum files, the bulk of a swap. They share no file
    // and nothing they change with the other writers, so when `split` they
    // are written on a second thread; otherwise first, so that their storage
    // (the most of a period) is given back early.
    auto writeBulk = [&]() {
        if (!spectraModel) {
            AlleleConcentrationWriter concentrations(written, context, files_);
            concentrations.appendSiteConcentrations();
            concentrations.appendGlobalShares(latticeSizes);
        } else {
            SiteFilesWriter(written, context, files_).appendSpectra(latticeSizes);
        }
    };
    std::exception_ptr bulkFailure;
    std::thread bulk;
    // Joins the bulk thread however this function is left.
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) thread.join();
        }
    } join{bulk};
    auto runBulk = [&]() {
        try {
            writeBulk();
        } catch (...) {
            bulkFailure = std::current_exception();
        }
    };
    // On one thread, the allele or spectrum files come after the files of
    // the site records, so that these go back to the recording before the
    // long part of the swap rather than after it (blocks of one size serve
    // only series that take that size, so the tables given back early need
    // not spare the site records any); the whole-lattice spectra, which read
    // the site records too, give each back as they finish with it.
    if (split) bulk = std::thread(runBulk);

    SubstrateTotalsWriter(written, context, files_).append();
    BiographyWriter(written, context, files_).append();
    SiteFilesWriter(written, context, files_).appendSubstrateDumps();
    if (!split) runBulk();
    if (!spectraModel) MonomorphWriter(written, context, files_).write();

    if (bulk.joinable()) bulk.join();
    if (bulkFailure) std::rethrow_exception(bulkFailure);
    files_.close(events, StatisticsPaths::events);
}

void History3D::emptyPeriod() {
    // Emptied for the period after next (also when its writing failed); the
    // lists keep their room.
    Period& period = *writing_;
    period.events.clear();
    period.globalSpectraRecords.clear();
    for (SiteRecord& record : period.siteRecords) record.clear();
    for (SiteSpectra& site : period.spectraRecords) site.live = 0;
    const HistoryView emptied = periodView();
    emptied.clearMonomorphRecords();
    emptied.clearMonomorphTotals();
}

void History3D::updateCodes(bool force) {
    finishWriting();
    if (const PopulationRegistry* templates = runTemplates()) codes_.update(*templates, files_, force);
}

void History3D::resetAggregationMarks(PopulationRegistry* templates) {
    if (!templates) return;
    for (size_t q = 0; q < templates->size(); ++q) {
        PopulationGenome& genome = templates->at(q).genome();
        for (uint32_t type : recordedTypes)
            for (GeneticSpectrumVector& gene : genome.genes(type))
                // The mark borrowed the gene's lowest allowed allele value; give
                // it back the value every gene is made with, so that later
                // copies of the template still mutate within [0.05, 100].
                if (gene.getMinValue() == GlobalSpectraStats::aggregationMark) gene.setMinValue(0.05f);
    }
}

void History3D::clearMonomorphRecords() { view().clearMonomorphRecords(); }

void History3D::clearMonomorphTotals() { view().clearMonomorphTotals(); }

void History3D::resetStatisticsFiles() {
    OutputFiles files;
    files.empty(StatisticsPaths::substrateTotals);
    files.empty(StatisticsPaths::populationSizes);
    files.removeDirectory(StatisticsPaths::spectraDirectory);
    files.removeDirectory(StatisticsPaths::globalSpectraDirectory);
    // Every other per-run output starts afresh too, so that no file of an
    // earlier run (a longer one, a larger lattice, types that arose then)
    // stays beside this run's: biographies, genotype snapshots, allele
    // concentrations and the per-site tables. "events.txt" is kept.
    files.removeDirectory(StatisticsPaths::biographyDirectory);
    files.removeDirectory(StatisticsPaths::snapshotDirectory);
    files.removeDirectory(StatisticsPaths::concentrationDirectory);
    files.removeDirectory(StatisticsPaths::globalConcentrationDirectory);
    std::error_code error;
    std::vector<std::string> siteFiles;
    for (const auto& entry : std::filesystem::directory_iterator(StatisticsPaths::statisticsDirectory, error)) {
        const std::string name = entry.path().filename().string();
        auto endsWith = [&name](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        std::error_code kindError;
        if (entry.is_regular_file(kindError) && (endsWith("_popSize.txt") || endsWith("_dump.substr.txt")))
            siteFiles.push_back(entry.path().string());
    }
    for (const std::string& path : siteFiles) files.removeFile(path);
}

void History3D::resetSiteFiles(uint64_t x, uint64_t y, uint64_t z) {
    finishWriting();
    files_.empty(StatisticsPaths::siteSubstrates(x, y, z));
    files_.empty(StatisticsPaths::sitePopulationSizes(x, y, z));
}

void History3D::writeBiographyHeaders() {
    finishWriting();
    const StatisticsContext context = StatisticsContext::fromProcessor();
    HistoryView recorded = view();
    BiographyWriter(recorded, context, files_).writeHeaders();
}

void History3D::writeAlleleHeaders(uint64_t x, uint64_t y, uint64_t z) {
    finishWriting();
    if (!contains(x, y, z)) return;
    const StatisticsContext context = StatisticsContext::fromProcessor();
    const PopulationRegistry* registry = context.registryAt(x, y, z);
    if (!registry) return;
    // Only this site's populations are taken (a capture of the whole lattice
    // per site would cost the set-up the square of the sites).
    std::optional<TemplateLookup> lookup;
    if (context.templates) lookup.emplace(*context.templates);
    const auto populations = StatisticsContext::sitePopulations(*registry, lookup ? &*lookup : nullptr);
    HistoryView recorded = view();
    AlleleConcentrationWriter(recorded, context, files_).writeSiteHeaders(x, y, z, populations);
}

void History3D::writeGlobalAlleleHeaders() {
    finishWriting();
    const StatisticsContext context = StatisticsContext::fromProcessor();
    HistoryView recorded = view();
    AlleleConcentrationWriter(recorded, context, files_).writeGlobalHeaders();
}
