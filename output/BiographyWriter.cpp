#include "output/BiographyWriter.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <span>
#include <vector>

#include "output/HistoryView.h"
#include "output/OutputFiles.h"
#include "output/PrintedFloats.h"
#include "output/SafeFileName.h"
#include "output/StatisticsContext.h"
#include "output/StatisticsPaths.h"
#include "output/TextBuffer.h"
#include "output/TextFile.h"
#include "population/PolymorphPopulation.h"
#include "world/PopulationRegistry.h"

namespace {

// See BiographyWriter::limitGathering (0: the default).
size_t gatheringLimit = 0;
constexpr size_t defaultGathering = size_t{1} << 17;

// What one biography file follows: a substrate of one class, or a template.
struct Subject {
    enum class Kind { Nonspecific, Specific, Template } kind;
    size_t index;
    std::string name;
    // The name its file is called by (the name, made distinct).
    std::string file;
};

// What a subject is, for the notice about a renamed file.
std::string describe(const Subject& subject) {
    switch (subject.kind) {
        case Subject::Kind::Nonspecific: return "nonspecific substrate " + std::to_string(subject.index + 1);
        case Subject::Kind::Specific: return "specific substrate " + std::to_string(subject.index + 1);
        default: return "population " + std::to_string(subject.index + 1);
    }
}

// The subjects with their file names: equal names get distinct files (the
// later subject's name gets a suffix), which the log says once per subject.
std::vector<Subject> subjectsOf(const StatisticsContext& context, OutputFiles& files) {
    std::vector<Subject> subjects;
    for (size_t s = 0; s < context.nsNames.size(); ++s)
        subjects.push_back({Subject::Kind::Nonspecific, s, context.nsNames[s], {}});
    for (size_t s = 0; s < context.ssNames.size(); ++s)
        subjects.push_back({Subject::Kind::Specific, s, context.ssNames[s], {}});
    for (size_t q = 0; q < context.templateCount(); ++q)
        subjects.push_back({Subject::Kind::Template, q, BiographyWriter::templateName(context, q), {}});
    std::vector<std::string> names;
    for (const Subject& subject : subjects) names.push_back(subject.name);
    const std::vector<std::string> fileNames = SafeFileName::distinct(names);
    for (size_t i = 0; i < subjects.size(); ++i) {
        if (fileNames[i] == subjects[i].name) continue;
        files.noteOnce("biography " + describe(subjects[i]) + " " + subjects[i].name,
                       "The name \"" + subjects[i].name + "\" of " + describe(subjects[i]) +
                           " is taken by an earlier substrate or population: its biography is written to " +
                           StatisticsPaths::biography(fileNames[i]));
    }
    for (size_t i = 0; i < subjects.size(); ++i) subjects[i].file = fileNames[i];
    return subjects;
}

}  // namespace

BiographyWriter::BiographyWriter(const HistoryView& history, const StatisticsContext& context, OutputFiles& files)
    : history_(history), context_(context), files_(files) {}

std::string BiographyWriter::templateName(const StatisticsContext& context, size_t q) {
    if (q < context.populationNames.size()) return context.populationNames[q];
    const std::string number = std::to_string(q + 1);
    switch (context.templates->at(q).kind()) {
        case 0:
            return "Pop" + number;
        case 1:
            return "Inf" + number;
        case 2:
            return "Phage" + number;
        default:
            std::cerr << "Bad population type in printForEachSubstrateAndPopulationStatistics()\n";
            return number;
    }
}

void BiographyWriter::writeHeaders() {
    std::string columns;
    for (uint64_t x = 0; x < history_.nx(); ++x)
        for (uint64_t y = 0; y < history_.ny(); ++y)
            for (uint64_t z = 0; z < history_.nz(); ++z)
                columns.append("(")
                    .append(std::to_string(x + 1))
                    .append(", ")
                    .append(std::to_string(y + 1))
                    .append(", ")
                    .append(std::to_string(z + 1))
                    .append(")\t");
    TextBuffer text;
    TextFile out;
    for (const Subject& subject : subjectsOf(context_, files_)) {
        const std::string path = StatisticsPaths::biography(subject.file);
        if (!files_.openTruncate(out, path)) continue;
        text.put(subject.name);
        text.put('\t');
        text.put(columns);
        text.put('\n');
        text.writeTo(out);
        files_.close(out, path);
    }
}

void BiographyWriter::settleFileNames() { subjectsOf(context_, files_); }

void BiographyWriter::limitGathering(size_t values) { gatheringLimit = values; }

void BiographyWriter::append() {
    const size_t n = history_.bufferedGenerations();
    if (n == 0) return;
    const std::vector<Subject> subjects = subjectsOf(context_, files_);
    const size_t siteCount = history_.siteCount();

    // Per site and template: the first position of the site's current registry
    // that holds the template's population, -1 when none.
    const size_t templateCount = context_.templateCount();
    std::vector<int32_t> positionOf(siteCount * templateCount, -1);
    if (templateCount > 0) {
        std::vector<GenomeId> codes;
        for (size_t q = 0; q < templateCount; ++q) codes.push_back(context_.templates->at(q).code());
        for (size_t site = 0; site < siteCount; ++site) {
            const auto& populations = context_.populationsAt(site);
            for (size_t q = 0; q < templateCount; ++q)
                for (size_t p = 0; p < populations.size(); ++p)
                    if (populations[p].code == codes[q]) {
                        positionOf[site * templateCount + q] = static_cast<int32_t>(p);
                        break;
                    }
        }
    }

    // Every subject has a file of its own (see subjectsOf); every file is
    // opened once per swap, and all of them are open together, so that the
    // site records are read once for all of them.
    struct Biography {
        std::string path;
        std::vector<size_t> members;
        TextFile out;
        TextBuffer text;
    };
    std::vector<Biography> biographies;
    {
        std::map<std::string, size_t> fileOf;
        for (size_t i = 0; i < subjects.size(); ++i) {
            std::string path = StatisticsPaths::biography(subjects[i].file);
            auto [entry, added] = fileOf.try_emplace(path, biographies.size());
            if (added) biographies.push_back({std::move(path), {}, {}, {}});
            biographies[entry->second].members.push_back(i);
        }
    }
    // The gathered subjects: those whose file is open, file by file.
    std::vector<const Subject*> gathered;
    for (Biography& biography : biographies) {
        if (!files_.openAppend(biography.out, biography.path)) continue;
        for (const size_t i : biography.members) gathered.push_back(&subjects[i]);
    }

    // The lines are written a few generations at a time: the values of
    // those generations are first gathered for every subject in one pass
    // over the sites (each site's records lie together, generation after
    // generation, and are read once), then laid out file by file,
    // generation by generation. A value missing at a site is a positive
    // zero, which prints as the "0" written for it.
    const size_t gathering = gatheringLimit != 0 ? gatheringLimit : defaultGathering;
    const size_t subjectCount = std::max<size_t>(gathered.size(), 1);
    const size_t window = std::clamp<size_t>(gathering / std::max<size_t>(siteCount * subjectCount, 1), 1, n);
    std::vector<double> values(subjectCount * window * siteCount);
    // The gathered values of gathered subject g in generation `from` + k,
    // site by site.
    auto row = [&](size_t g, size_t k) { return values.data() + (g * window + k) * siteCount; };
    auto gather = [&](size_t from, size_t count) {
        size_t site = 0;
        for (uint64_t x = 0; x < history_.nx(); ++x)
            for (uint64_t y = 0; y < history_.ny(); ++y)
                for (uint64_t z = 0; z < history_.nz(); ++z, ++site) {
                    const SiteRecord& record = history_.siteRecord(x, y, z);
                    for (size_t k = 0; k < count; ++k) {
                        const std::span<const double> sizes = record.sizes(from + k);
                        const std::span<const float> ns = record.ns(from + k);
                        const std::span<const float> ss = record.ss(from + k);
                        for (size_t g = 0; g < gathered.size(); ++g) {
                            const Subject& subject = *gathered[g];
                            double value = 0.0;
                            if (subject.kind == Subject::Kind::Template) {
                                const int32_t p = positionOf[site * templateCount + subject.index];
                                if (p >= 0 && static_cast<size_t>(p) < sizes.size()) value = sizes[static_cast<size_t>(p)];
                            } else {
                                const std::span<const float> concentrations =
                                    subject.kind == Subject::Kind::Nonspecific ? ns : ss;
                                if (subject.index < concentrations.size()) value = concentrations[subject.index];
                            }
                            row(g, k)[site] = value;
                        }
                    }
                }
    };
    const int64_t first = int64_t{context_.generation} - static_cast<int64_t>(n);
    PrintedFloats printed;
    for (size_t from = 0; !gathered.empty() && from < n; from += window) {
        const size_t count = std::min(window, n - from);
        gather(from, count);
        // One line per generation and subject: the label and a tab, then
        // every site's value and a tab.
        size_t g = 0;
        for (Biography& biography : biographies) {
            if (!biography.out.isOpen()) continue;
            TextBuffer& text = biography.text;
            for (size_t k = 0; k < count; ++k) {
                for (size_t m = 0; m < biography.members.size(); ++m) {
                    text.putInteger(first + static_cast<int64_t>(from + k));
                    text.put('\t');
                    const std::span<const double> line(row(g + m, k), siteCount);
                    if (gathered[g + m]->kind == Subject::Kind::Template) {
                        for (const double value : line) {
                            text.putGeneral(value);
                            text.put('\t');
                        }
                    } else {
                        // A substrate's values are floats (widened exactly):
                        // their texts come back from site to site.
                        char* const start = text.reserve(siteCount * (generalRoom + 1));
                        char* at = start;
                        for (const double value : line) {
                            at += printed.write(at, static_cast<float>(value));
                            *at++ = '\t';
                        }
                        text.advance(static_cast<size_t>(at - start));
                    }
                    text.put('\n');
                }
                text.writeIfFull(biography.out);
            }
            g += biography.members.size();
        }
    }
    for (Biography& biography : biographies) {
        if (!biography.out.isOpen()) continue;
        biography.text.writeTo(biography.out);
        files_.close(biography.out, biography.path);
    }
}
