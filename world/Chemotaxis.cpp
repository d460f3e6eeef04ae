#include "world/Chemotaxis.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <span>
#include <string>

#include "base/Settings.h"
#include "output/SpectraBuffer.h"
#include "population/PolymorphPopulation.h"
#include "world/Environment.h"
#include "world/LatticeGenotypes.h"
#include "world/MonoPopBuffer.h"
#include "world/PopulationRegistry.h"
#include "world/SiteNeighbourhood.h"

namespace {
// No move of less than one individual is ever made.
constexpr double ONE_INDIVIDUAL = 1.0;
// Score of a neighbour that does not exist.
constexpr double NO_SITE_SCORE = std::numeric_limits<double>::lowest();

// Price of moving for the chemotaxis allele pair (a0, a1), as a share of the
// energy store capacity: x / (x + 1) with x = a1 to the power a0, single
// precision. A pair whose store filling does not exceed it cannot move.
float movingCost(float a0, float a1) {
    const float x = std::pow(a1, a0);
    return x / (x + 1.0f);
}

// Adds the stores that `amount` individuals carry (source stores / size of the
// source population, per individual) to the target store entries.
void addStoreShare(std::vector<double>& target, const std::vector<double>& source, double size, double amount) {
    const size_t count = std::min(target.size(), source.size());
    for (size_t e = 0; e < count; ++e) target[e] += source[e] / size * amount;
}
}  // namespace

void Chemotaxis::configure(int32_t model, int32_t neighbourCount) {
    model_ = model;
    neighbourCount_ = neighbourCount;
}

double Chemotaxis::siteScore(const Environment& site, const PolymorphPopulation& u, ScoreRule rule) {
    double score = 0.0;
    const std::vector<float>& ns = site.nsConcentrations();
    for (int32_t s : u.usedNsSubstrates())
        if (s >= 0 && static_cast<size_t>(s) < ns.size()) score += ns[static_cast<size_t>(s)];
    const std::vector<float>& ss = site.ssConcentrations();
    const std::vector<int32_t>& used = u.usedSsSubstrates();
    for (size_t position = 0; position < used.size(); ++position) {
        const int32_t s = used[position];
        if (s < 0 || static_cast<size_t>(s) >= ss.size()) continue;
        const double c = ss[static_cast<size_t>(s)];
        switch (rule) {
        case ScoreRule::Add:
            score += c;
            break;
        case ScoreRule::Subtract:
            score -= c;
            break;
        case ScoreRule::Split: {
            const auto p = static_cast<int64_t>(position);
            if (p < Settings::SEMI_INHIBITORY_STRATEGY_ACTIVATORS_NUM)
                score += c;
            else if (p < Settings::SEMI_INHIBITORY_STRATEGY_INHIBITORS_NUM)
                score -= c;
            break;
        }
        }
    }
    return score;
}

void Chemotaxis::payCost(std::vector<double>& nsStore, double cost) {
    if (nsStore.empty()) return;
    if (nsStore[0] - cost >= 0.0) {
        nsStore[0] -= cost;
    } else {
        std::cerr << "Somehow chemotaxis penalty for moving cell is greater than its energy budget! The budget is set "
                     "to zero\n";
        nsStore[0] = 0.0;
    }
}

void Chemotaxis::carryStores(CellBuffer* target, int32_t q, const PolymorphPopulation& u, double moved, double cost) {
    if (target == nullptr || q < 0 || static_cast<size_t>(q) >= target->populationCount()) return;
    const auto slot = static_cast<size_t>(q);
    addStoreShare(target->nsStores()[slot], u.nsStore(), u.size(), moved);
    addStoreShare(target->ssStores()[slot], u.ssStore(), u.size(), moved);
    payCost(target->nsStores()[slot], cost);
}

double Chemotaxis::move(const SiteNeighbourhood& around, const std::array<int32_t, 7>& match,
                        const LatticeGenotypes& genotypes, const Environment& site, CellBuffer& buffer, size_t index,
                        const PolymorphPopulation& u, double motility) const {
    const double size = u.size();
    const double kFlow = static_cast<double>(u.kFlow());
    if (!(size * kFlow >= ONE_INDIVIDUAL)) return 0.0;

    // Filling of the energy store (nonspecific substrate 0); a world without
    // nonspecific substrates has none, and nobody can afford to move.
    const double capacity = u.cconsNsp();
    const double filling = u.nsStore().empty() ? 0.0 : u.nsStore()[0] / (size * capacity);

    const std::string& name = u.trophicName();
    ScoreRule rule = ScoreRule::Add;
    if (name == "INHIBITORY" || name == "INH")
        rule = ScoreRule::Subtract;
    else if (name == "SEMI_INHIBITORY" || name == "SEMI_INH")
        rule = ScoreRule::Split;
    std::array<double, 7> scores{};
    scores[0] = siteScore(site, u, rule);
    for (int32_t d = 1; d <= neighbourCount_; ++d)
        scores[d] = around.neighbours[d] != nullptr ? siteScore(*around.neighbours[d], u, rule) : NO_SITE_SCORE;

    // Candidate weights for sensitivity a0: this site with (a0 + 1) * score,
    // every neighbour that scores better than that with its score.
    const auto totalWeight = [this, &scores](double w0) {
        double total = w0;
        for (int32_t d = 1; d <= neighbourCount_; ++d)
            if (scores[d] > w0) total += scores[d];
        return total;
    };

    const GeneticSpectrumVector& sensitivity = u.genome().geneAt(GENE_CH, 0);
    const GeneticSpectrumVector& costBase = u.genome().geneAt(GENE_CH, 1);
    double out = 0.0;

    if (model_ == 1) {
        auto& mono = static_cast<MonoPopBuffer&>(buffer);
        const std::vector<Genotype>& records = u.genotypes();
        const std::span<const int32_t> ids = genotypes.ids(around.site, index);
        for (size_t r = 0; r < records.size(); ++r) {
            const Genotype& record = records[r];
            const GenotypeAlleles::ConstList pair = record.values[4];
            if (pair.size() < 2) continue;
            const float a0 = pair[0];
            const float p = movingCost(a0, pair[1]);
            if (filling <= p) continue;
            const double w0 = (static_cast<double>(a0) + 1.0) * scores[0];
            const double total = totalWeight(w0);
            if (total == 0.0) continue;  // no site scores anything: nobody moves
            // This site first, then the better neighbours in direction order.
            for (int32_t d = 0; d <= neighbourCount_; ++d) {
                const double weight = d == 0 ? w0 : scores[d];
                if (d > 0 && !(scores[d] > w0)) continue;
                const double moved = kFlow * (weight / total) * motility * record.size;
                const double cost = moved * static_cast<double>(p) * capacity;
                if (!(moved >= ONE_INDIVIDUAL)) continue;
                if (d == 0) {
                    payCost(buffer.nsStores()[index], cost);
                    continue;
                }
                const int32_t q = match[d];
                auto* target = static_cast<MonoPopBuffer*>(around.buffers[d]);
                if (q < 0 || target == nullptr) continue;
                mono.addOutgoing(index, static_cast<int32_t>(r), moved);
                // The receiver's list holds the genotype at r when it has its
                // id there (always so when both lists are equal), else
                // wherever its id is.
                const auto there = static_cast<size_t>(q);
                const int32_t id = r < ids.size() ? ids[r] : -1;
                const int32_t position = LatticeGenotypes::positionOf(genotypes.ids(around.sites[d], there), id, r);
                target->addIncoming(there, position, id, moved);
                out += moved;
                carryStores(target, q, u, moved, cost);
            }
        }
        return out;
    }

    // Model 2: every sensitivity allele a0 with its concentration c1(a0); the
    // pairs (a0, y) that cannot afford to move are deducted through
    // D = c1(a0) * (sum of c2(y) over those pairs), so D never exceeds c1(a0).
    const std::vector<float>& values1 = sensitivity.values();
    const std::vector<float>& shares1 = sensitivity.concentrations();
    const std::vector<float>& values2 = costBase.values();
    const std::vector<float>& shares2 = costBase.concentrations();

    for (size_t x = 0; x < values1.size() && x < shares1.size(); ++x) {
        const float a0 = values1[x];
        const double c1 = shares1[x];
        double unaffordable = 0.0;
        for (size_t y = 0; y < values2.size() && y < shares2.size(); ++y)
            if (filling <= movingCost(a0, values2[y])) unaffordable += shares2[y];
        const double deduction = c1 * unaffordable;
        const double w0 = (static_cast<double>(a0) + 1.0) * scores[0];
        const double total = totalWeight(w0);
        if (total == 0.0) continue;  // no site scores anything: nobody moves
        // Individuals that stay pay nothing: only the neighbours count.
        for (int32_t d = 1; d <= neighbourCount_; ++d) {
            if (!(scores[d] > w0)) continue;
            const double m = (scores[d] / total) * motility * size * kFlow;
            const double moved = (c1 - deduction) * m;
            double costSum = 0.0;
            for (size_t y = 0; y < values2.size() && y < shares2.size(); ++y)
                costSum += static_cast<double>(movingCost(a0, values2[y])) * c1 * shares2[y] * m;
            const double cost = capacity * costSum;
            if (!(moved >= ONE_INDIVIDUAL)) continue;
            const int32_t q = match[d];
            auto* target = static_cast<SpectraBuffer*>(around.buffers[d]);
            if (q < 0 || target == nullptr) continue;
            target->addIncoming(static_cast<size_t>(q), around.site, static_cast<int32_t>(index), moved, true);
            target->addToSecondTable(static_cast<size_t>(q), a0, static_cast<float>(moved));
            carryStores(target, q, u, moved, cost);
            out += moved;
        }
    }
    return out;
}
