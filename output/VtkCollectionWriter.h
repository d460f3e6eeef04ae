#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes the ParaView collection file (.pvd) that lists the snapshot files of
// a run with their generations, so that ParaView opens them as one time
// series. The whole file is rewritten after every snapshot, so it is complete
// whenever the run stops.
class VtkCollectionWriter {
public:
    // A collection written to `path`; the snapshot files are named relative to
    // the directory of `path`.
    explicit VtkCollectionWriter(std::string path);

    // Adds the snapshot `file` of `generation` and rewrites the collection.
    // False when the collection could not be written completely.
    bool add(int32_t generation, const std::string& file);

    const std::string& path() const { return path_; }

private:
    friend class CheckpointAccess;
    std::string path_;
    std::vector<std::pair<int32_t, std::string>> entries_;
};
