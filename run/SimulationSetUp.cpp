/*
 * Builds the simulated world from the parsed declarations. After a memory check it creates the
 * lattice and history. Each substrate and population distribution text becomes a `Distribution`
 * (homogeneous, gradient, user-defined or other). Every site then receives a copy of the substrate
 * prototype and of the population templates, sized by those distributions, plus boundary flow and
 * inflow, and the initial history files are written. Gradient records live in processor vectors
 * that the distributions point into. Malformed distribution texts are reported as script errors or
 * warnings against the line that declared them.
 */
#include "run/SimulationSetUp.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "base/ScriptLine.h"
#include "base/Settings.h"
#include "output/History3D.h"
#include "population/PolymorphPopulation.h"
#include "run/MemoryEstimate.h"
#include "run/Processor3D.h"
#include "base/ScriptMessages.h"
#include "world/Environment.h"
#include "world/Lattice3D.h"
#include "world/PopulationRegistry.h"
#include "world/SubstratesSet.h"

namespace {
const char* const BAD_ENTRY = "Bad syntax! Cell coordinates should be written in this way: (i,j,k)";

// A "*" matches any position and sets `decided`, which tells `matches()` to stop checking.
// Otherwise script coordinates count from 1, so "3" matches position 2; text that is not a number
// matches nothing.
bool coordinateMatches(const std::string& coordinate, uint64_t position, bool& decided) {
    if (coordinate == "*") {
        decided = true;
        return true;
    }
    try {
        return toUInt64(coordinate) - 1 == position;
    } catch (const ConversionError&) {
        return false;
    }
}

bool validCoordinate(const std::string& coordinate) {
    if (coordinate == "*") return true;
    try {
        toUInt64(coordinate);
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

// Returns everything after the first colon and reports through `found` whether a colon exists;
// without one the result is empty.
std::string afterFirstColon(const std::string& text, bool& found) {
    size_t colon = text.find(':');
    found = colon != std::string::npos;
    return found ? text.substr(colon + 1) : std::string();
}
}  // namespace

// Axes are tested in order i, j, k, and a "*" ends the test with a match. Later coordinates are
// therefore not checked: (2,*,7) matches every site whose 0-based i is 1.
bool DistributionEntry::matches(uint64_t si, uint64_t sj, uint64_t sk) const {
    bool decided = false;
    if (!coordinateMatches(i, si, decided)) return false;
    if (decided) return true;
    if (!coordinateMatches(j, sj, decided)) return false;
    if (decided) return true;
    return coordinateMatches(k, sk, decided);
}

SimulationSetUp::SimulationSetUp(Processor3D& processor) : processor_(processor) {}

// Parses "(i,j,k)=v; (i,j)=v; ...". Each malformed entry is reported as a script error and
// skipped, while the well-formed ones are still returned. Population values are read as double;
// substrate values are read as float and widened.
std::vector<DistributionEntry> SimulationSetUp::readEntries(const std::string& text, bool population) {
    std::vector<DistributionEntry> entries;
    for (std::string entryText : splitFields(text, ';')) {
        // Every '(' is removed from the whole entry, including its value part, before the '=' is
        // searched.
        entryText.erase(std::remove(entryText.begin(), entryText.end(), '('), entryText.end());
        size_t equals = entryText.find('=');
        if (entryText.empty() || equals == std::string::npos) {
            ScriptMessages::error(BAD_ENTRY);
            continue;
        }
        std::string where = entryText.substr(0, equals);
        where.erase(std::remove(where.begin(), where.end(), ')'), where.end());
        auto coordinates = splitFields(where, ',');
        DistributionEntry entry;
        if (coordinates.size() == 3) {
            entry.i = trimmed(coordinates[0]);
            entry.j = trimmed(coordinates[1]);
            entry.k = trimmed(coordinates[2]);
        } else if (coordinates.size() == 2) {
            entry.i = trimmed(coordinates[0]);
            entry.j = trimmed(coordinates[1]);
        }
        if (!validCoordinate(entry.i) || !validCoordinate(entry.j) || !validCoordinate(entry.k)) {
            ScriptMessages::error(std::string(BAD_ENTRY) + " (a coordinate is neither a number nor \"*\" in \"" +
                                  entryText + "\")");
            continue;
        }
        try {
            std::string value = trimmed(entryText.substr(equals + 1));
            entry.value = population ? toDouble(value) : static_cast<double>(toFloat(value));
        } catch (const ConversionError& error) {
            ScriptMessages::error(std::string(BAD_ENTRY) + " (" + error.what() + ")");
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}

// Reads "GRAD:gx,gy,gz" into `gradient`. With commas, the number of components must equal the
// lattice dimension; without commas only dimension 1 is accepted. Axes not given stay 0. On any
// failure the record is left untouched and false is returned after one counted error.
bool SimulationSetUp::readGradient(const std::string& text, int32_t dimension, GradientRecord& gradient) {
    bool found = false;
    std::string vector = afterFirstColon(text, found);
    if (!found) {
        ScriptMessages::error("Wrong gradient \"" + text + "\": the gradient vector must follow a \":\" (GRAD:gx,gy,gz)");
        return false;
    }
    vector += " ";
    std::array<double, 3> components{0.0, 0.0, 0.0};
    try {
        if (vector.find(',') != std::string::npos) {
            vector = withoutParentheses(vector);
            auto fields = splitFields(vector, ',');
            if (static_cast<int64_t>(fields.size()) != dimension || fields.size() > 3) {
                ScriptMessages::error("Wrong dimension of gradient!");
                return false;
            }
            for (size_t axis = 0; axis < fields.size(); ++axis) components[axis] = toDouble(trimmed(fields[axis]));
        } else {
            if (dimension != 1) {
                ScriptMessages::error("Wrong dimension of gradient!");
                return false;
            }
            components[0] = toDouble(trimmed(vector));
        }
    } catch (const ConversionError& error) {
        ScriptMessages::error("Wrong gradient \"" + text + "\": " + error.what());
        return false;
    }
    gradient.gx = components[0];
    gradient.gy = components[1];
    gradient.gz = components[2];
    return true;
}

// "HOMOGENEOUS" must match exactly, while the GRAD and user_defined prefixes ignore case. Any
// other text becomes Kind::Other, which leaves a substrate at its initial value and gives a
// population size 0 in `run()`.
SimulationSetUp::Distribution SimulationSetUp::readDistribution(const std::string& text, int32_t index,
                                                                std::vector<GradientRecord>& gradients,
                                                                bool population, const char* what) {
    Distribution distribution;
    if (text == "HOMOGENEOUS") return distribution;
    if (startsWithIgnoreCase(text, "GRAD")) {
        GradientRecord record;
        record.index = index;
        // A record is pushed exactly when the kind becomes Gradient. `run()` relies on this to
        // pair the n-th gradient distribution with the n-th record.
        if (readGradient(text, processor_.dimension, record)) {
            gradients.push_back(record);
            distribution.kind = Distribution::Kind::Gradient;
        } else if (population) {
            // The declared size is the population's total: spread it evenly,
            // as HOMOGENEOUS does, instead of giving every site all of it.
            ScriptMessages::warning("The " + std::string(what) + " " + std::to_string(index + 1) +
                                    " is spread evenly over the sites (its gradient cannot be used)");
        } else {
            ScriptMessages::warning("The " + std::string(what) + " " + std::to_string(index + 1) +
                                    " keeps its initial value in every site (its gradient cannot be used)");
            gradients.push_back(record);  // a zero gradient: the initial value everywhere
            distribution.kind = Distribution::Kind::Gradient;
        }
        return distribution;
    }
    if (startsWithIgnoreCase(text, "user_defined")) {
        bool found = false;
        distribution.kind = Distribution::Kind::UserDefined;
        distribution.entries = readEntries(afterFirstColon(text, found), population);
        return distribution;
    }
    distribution.kind = Distribution::Kind::Other;
    return distribution;
}

// Builds the whole world; it must run after the declarations are parsed, because it reads the
// processor's sizes, templates, prototype, distribution texts and flow. A memory refusal throws
// `SetUpRefused` before anything is allocated or reset.
void SimulationSetUp::run() {
    Processor3D& p = processor_;
    // The memory estimate needs a substrate prototype, so an empty one is made when none was
    // declared.
    if (!p.substratesPrototype) p.substratesPrototype = std::make_unique<SubstratesSet>();
    {
        const uint64_t sites = static_cast<uint64_t>(p.nx) * static_cast<uint64_t>(p.ny) * static_cast<uint64_t>(p.nz);
        const uint64_t perSite =
            MemoryEstimate::bytesPerSite(*p.populationTemplates, *p.substratesPrototype, p.historyPeriod());
        const std::string refusal = MemoryEstimate::refusal(sites, perSite, MemoryEstimate::machineBytes());
        if (!refusal.empty()) throw SetUpRefused(refusal);
    }
    // Statistics files are reset before the new history is created, so a run does not append to an
    // earlier run's files.
    History3D::resetStatisticsFiles();
    const uint64_t nx = static_cast<uint64_t>(p.nx);
    const uint64_t ny = static_cast<uint64_t>(p.ny);
    const uint64_t nz = static_cast<uint64_t>(p.nz);
    p.lattice = std::make_unique<Lattice3D>(nx, ny, nz, p.dimension);
    p.history = std::make_unique<History3D>(nx, ny, nz);

    if (!p.substratesPrototype) p.substratesPrototype = std::make_unique<SubstratesSet>();
    const SubstratesSet& prototype = *p.substratesPrototype;
    const size_t nsCount = prototype.nsCount();
    const size_t ssCount = prototype.ssCount();
    // The world is made of the prototype's substrates: counts declared after
    // it was built do not apply, and the inflow list follows its count.
    p.nsCount = nsCount;
    p.ssCount = ssCount;
    // The inflow list is cut or zero-padded to the prototype's count, so each nonspecific
    // substrate has exactly one inflow value.
    p.nsInflow.resize(nsCount, 0.0f);
    const size_t populationCount = p.populationTemplates->size();
    // A distribution with no text behaves as HOMOGENEOUS.
    auto textOf = [](const std::vector<std::string>& texts, size_t index) {
        return index < texts.size() ? texts[index] : std::string("HOMOGENEOUS");
    };

    // Gradient records live in the processor; reserve so that the pointers
    // handed to the distributions stay valid.
    p.nsGradients.clear();
    p.ssGradients.clear();
    p.populationGradients.clear();
    // At most one record is pushed per distribution, so these reservations keep `push_back` from
    // reallocating and leaving the linked pointers dangling.
    p.nsGradients.reserve(nsCount);
    p.ssGradients.reserve(ssCount);
    p.populationGradients.reserve(populationCount);
    std::vector<Distribution> ns;
    std::vector<Distribution> ss;
    std::vector<Distribution> populations;
    // Messages about a distribution name the script line that gave it.
    auto atLine = [&p](std::optional<ScriptMessages::AtLine>& at, char kind, size_t position) {
        auto found = p.distributionLines.find(std::make_pair(kind, position));
        if (found != p.distributionLines.end() && found->second < p.scriptLines.size())
            at.emplace(p.lineNumber(found->second), p.scriptLines[found->second]);
    };
    for (size_t s = 0; s < nsCount; ++s) {
        std::optional<ScriptMessages::AtLine> at;
        atLine(at, 'N', s);
        ns.push_back(readDistribution(textOf(p.nsDistributions, s), static_cast<int32_t>(s), p.nsGradients, false,
                                      "nonspecific substrate"));
    }
    for (size_t s = 0; s < ssCount; ++s) {
        std::optional<ScriptMessages::AtLine> at;
        atLine(at, 'S', s);
        ss.push_back(readDistribution(textOf(p.ssDistributions, s), static_cast<int32_t>(s), p.ssGradients, false,
                                      "specific substrate"));
    }
    for (size_t q = 0; q < populationCount; ++q) {
        std::optional<ScriptMessages::AtLine> at;
        atLine(at, 'P', q);
        populations.push_back(readDistribution(textOf(p.populationDistributions, q), static_cast<int32_t>(q),
                                               p.populationGradients, true, "population"));
    }
    // Link each gradient distribution to its record.
    auto link = [](std::vector<Distribution>& distributions, std::vector<GradientRecord>& gradients) {
        size_t next = 0;
        for (auto& distribution : distributions)
            if (distribution.kind == Distribution::Kind::Gradient) distribution.gradient = &gradients[next++];
    };
    link(ns, p.nsGradients);
    link(ss, p.ssGradients);
    link(populations, p.populationGradients);

    p.activeBox = {0, 0, 0, nx, ny, nz};
    // Computed in double, so the site count neither overflows nor turns a population's share into
    // an integer division.
    const double sites = static_cast<double>(p.nx) * p.ny * p.nz;
    // Example: volume 1000 over a 10x10x1 lattice gives each site 10.
    const float siteVolume = p.volume / static_cast<float>(p.nx * p.ny * p.nz);

    // The factor is 1 + i·gx + j·gy + k·gz with 0-based indices, so site (0,0,0) gets the declared
    // value exactly. With gx = 0.1 and c0 = 2, site i = 3 gets 1.3·2 = 2.6.
    auto gradientFactor = [](const GradientRecord& g, uint64_t i, uint64_t j, uint64_t k) {
        return static_cast<double>(i) * g.gx + 1.0 + static_cast<double>(j) * g.gy + static_cast<double>(k) * g.gz;
    };
    auto substrateValue = [&](const Distribution& d, float c0, uint64_t i, uint64_t j, uint64_t k) -> float {
        switch (d.kind) {
            case Distribution::Kind::Gradient: return static_cast<float>(gradientFactor(*d.gradient, i, j, k) * c0);
            case Distribution::Kind::UserDefined: {
                // For user-defined substrates, later matching entries override earlier ones, and
                // sites matched by none keep the prototype's concentration.
                float value = c0;
                for (const auto& entry : d.entries)
                    if (entry.matches(i, j, k)) value = static_cast<float>(entry.value);
                return value;
            }
            default: return c0;
        }
    };

    // A gradient may run below zero across the lattice: such sites start at 0,
    // reported once per distribution.
    auto nonNegative = [](double value, Distribution& d, const char* what, size_t index) {
        if (value >= 0.0) return value;
        if (!d.negativeReported)
            std::cerr << "The distribution of " << what << " " << index + 1
                      << " gives negative values at some sites; they start at 0" << std::endl;
        d.negativeReported = true;
        return 0.0;
    };

    // Interior sites get this all-zero inflow; only boundary sites receive the declared inflow.
    std::vector<float> zeros(p.nsInflow.size(), 0.0f);
    std::vector<double> sizes(populationCount, 0.0);
    for (uint64_t i = 0; i < nx; ++i) {
        for (uint64_t j = 0; j < ny; ++j) {
            for (uint64_t k = 0; k < nz; ++k) {
                // Each site starts as a copy of the prototype, and only its concentrations and
                // volume are then replaced.
                SubstratesSet substrates = prototype;
                for (size_t s = 0; s < nsCount; ++s)
                    substrates.nsConcentrations()[s] = static_cast<float>(nonNegative(
                        substrateValue(ns[s], prototype.nsConcentrations()[s], i, j, k), ns[s], "nonspecific substrate", s));
                for (size_t s = 0; s < ssCount; ++s)
                    substrates.ssConcentrations()[s] = static_cast<float>(nonNegative(
                        substrateValue(ss[s], prototype.ssConcentrations()[s], i, j, k), ss[s], "specific substrate", s));
                substrates.setVolume(siteVolume);

                for (size_t q = 0; q < populationCount; ++q) {
                    const Distribution& d = populations[q];
                    const double declared = p.populationTemplates->at(q).size();
                    double size = 0.0;
                    switch (d.kind) {
                        // Example: a declared size of 1000 on a 10x10x1 lattice puts 10 at each
                        // site.
                        case Distribution::Kind::Homogeneous: size = declared / sites; break;
                        case Distribution::Kind::Gradient:
                            // Unlike the homogeneous case, the gradient scales the declared size
                            // itself: with 50 declared and gx = 0.1, site i = 2 gets 1.2·50 = 60.
                            size = gradientFactor(*d.gradient, i, j, k) * declared;
                            break;
                        case Distribution::Kind::UserDefined:
                            // Sites matched by no entry get 0, not a share of the declared size;
                            // the last matching entry wins.
                            for (const auto& entry : d.entries)
                                if (entry.matches(i, j, k)) size = entry.value;
                            break;
                        case Distribution::Kind::Other: size = 0.0; break;
                    }
                    sizes[q] = nonNegative(size, populations[q], "population", q);
                }
                // `sizes` is refilled for every site, so each registry gets this site's sizes
                // only.
                auto registry = p.populationTemplates->copyWithSizes(sizes);

                std::array<float, 3> siteFlow{0.0f, 0.0f, 0.0f};
                std::vector<float> siteInflow = zeros;
                if (p.lattice->isBoundary(i, j, k)) {
                    siteFlow = p.flow;
                    double sum = static_cast<double>(p.flow[0]) + p.flow[1] + p.flow[2];
                    // The flow is scaled down only when its components sum to more than 1: (0.6,
                    // 0.6, 0.3) sums to 1.5 and becomes (0.4, 0.4, 0.2).
                    if (sum > 1.0)
                        for (float& component : siteFlow) component = static_cast<float>(component / sum);
                    siteInflow = p.nsInflow;
                }
                // The site takes ownership of the freshly copied registry, which is why it is
                // moved rather than copied.
                p.lattice->setSite(i, j, k,
                                   std::make_unique<Environment>(std::move(registry), substrates, siteFlow,
                                                                 siteInflow, siteVolume));
                Environment& site = *p.lattice->site(i, j, k);
                // The site's history files are reset and its initial state recorded right after it
                // is placed, so each file starts with that site's starting values.
                p.history->resetSiteFiles(i, j, k);
                p.history->recordSite(i, j, k, site);
                if (Settings::POP_MODEL_TYPE == 2) {
                    p.history->recordInitialSpectra(i, j, k, site.registry());
                } else {
                    p.history->recordMonomorphs(i, j, k);
                    p.history->writeAlleleHeaders(i, j, k);
                }
            }
        }
    }
    // The global allele and biography headers depend on every site; writing
    // them once, after the last site, gives the files their final content
    // without rewriting them once per site.
    if (Settings::POP_MODEL_TYPE != 2) p.history->writeGlobalAlleleHeaders();
    p.history->writeBiographyHeaders();
    p.history->updateCodes(true);
}
