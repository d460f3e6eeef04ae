/*
 * Rewrites the codes file by writing a ".new" sibling through OutputFiles and renaming it over the
 * target. On any failure the temporary is removed and the recorded count is left as it was, so the
 * next call tries again.
 */
#include "output/PopulationCodesFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "output/OutputFiles.h"
#include "world/PopulationRegistry.h"

void PopulationCodesFile::update(const PopulationRegistry& templates, OutputFiles& files, bool force) {
    if (!force && written_ == templates.size()) return;
    const std::string temporary = std::string(path) + ".new";
    std::ofstream out;
    if (!files.openTruncate(out, temporary)) return;
    templates.writeCodes(out);
    if (!files.close(out, temporary)) {
        std::remove(temporary.c_str());
        return;
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        files.reportFailure(path, std::string("Cannot write file ") + path + " (" + std::strerror(errno) +
                                      "): the population codes are not current");
        std::remove(temporary.c_str());
        return;
    }
    // Recorded only after the rename succeeds, so the count always matches what is on disk.
    written_ = templates.size();
}
