#pragma once
#include "output/HistoryView.h"

class PopulationRegistry;

// Sums the gene spectra recorded at every site into whole-lattice spectra
// (spectra model): for every template gene one record whose snapshot t holds,
// for every allele, its share in the whole lattice's population of that
// template at buffered generation t.
class GlobalSpectraStats {
public:
    // Fills the history's whole-lattice records from its site records.
    // `latticeSizes` is the swap's whole-lattice size table (row t, column q:
    // the total size of template q at buffered generation t); with no rows
    // nothing is added.
    //
    // A template gene gets one record, made from the first site record of it
    // (its allele values with concentrations 0, one snapshot per row) and
    // marked by writing -10 into the template gene's minValue. Every site
    // record then adds, allele by allele, concentration * population size /
    // whole-lattice size to the allele of the same value (within the gene's
    // tolerance), inserting alleles the record lacks in ascending order. A
    // record of m snapshots covers the last m rows; a row whose whole-lattice
    // size is 0 adds nothing; records without a template are skipped. Each
    // site's record is marked read as the sites are gone through (see
    // HistoryView::siteRecordWritten).
    static void calculate(const HistoryView& history, PopulationRegistry* templates, const HistoryView::SizeTable& latticeSizes);

    // The value written into minValue of a template gene that has a
    // whole-lattice record in the running swap.
    static constexpr float aggregationMark = -10.0f;
};
