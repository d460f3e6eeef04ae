#include <memory>
#include <set>
#include <vector>

#include "support/TestSupport.h"
#include "world/DynamicsPrefetch.h"
#include "world/SiteBuilder.h"

using testworld::gene;
using testworld::makeSite;
using testworld::PopulationSpec;
using testworld::SubstrateSpec;

namespace {

class DynamicsPrefetchTest : public FreshWorldTest {};

// The chain reads the sites a few places ahead of the one being visited and
// never one at or beyond the end of the range it may read (in a parallel
// loop, the sites from there on belong to another thread), nor one before.
TEST_F(DynamicsPrefetchTest, ReadsOnlyTheSitesAheadWithinTheRange) {
    PopulationSpec spec;
    spec.n = {gene(GENE_N, 0, {1.0f, 2.0f}, {0.5f, 0.5f})};
    spec.s = {gene(GENE_S, 1, {1.0f}, {1.0f})};
    spec.p = {gene(GENE_P, 0, {0.5f}, {1.0f})};
    std::vector<std::unique_ptr<Environment>> sites;
    for (int i = 0; i < 12; ++i) sites.push_back(makeSite(SubstrateSpec{{1.0f}, {0.5f, 0.5f}, 1.0f, {}}, {spec, spec}));

    struct Case {
        size_t place, end;
        bool spectra;
        std::set<size_t> read;  // worked out by hand: places + 1 .. + 5 (+ 6 with spectra) below the end
    };
    const Case cases[] = {
        {0, 12, false, {1, 2, 3, 4, 5}},
        {0, 12, true, {1, 2, 3, 4, 5, 6}},
        {6, 9, false, {7, 8}},
        {6, 9, true, {7, 8}},
        {8, 9, false, {}},
        {11, 12, true, {}},
        {3, 4, true, {}},
        {2, 12, true, {3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        std::set<size_t> read;
        DynamicsPrefetch::ahead(c.place, c.end, c.spectra, [&](size_t at) -> const Environment& {
            read.insert(at);
            return *sites.at(at);
        });
        EXPECT_EQ(read, c.read) << "place " << c.place << " end " << c.end << " spectra " << c.spectra;
    }
}

}  // namespace
