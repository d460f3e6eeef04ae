#pragma once
#include <fstream>
#include <set>
#include <string>

// Opens the statistics files and creates their directories. A file that cannot
// be opened or a directory that cannot be created or removed is reported with
// one line on std::cerr naming it (once per path for the lifetime of this
// object), and the caller goes on without that output. Owned by the history;
// the set-up operations that run before the history exists use their own.
class OutputFiles {
public:
    // Opens `path` for appending, creating it when missing. False (reported)
    // when it cannot be opened.
    bool openAppend(std::ofstream& out, const std::string& path);
    // Opens `path` for writing, emptying it or creating it. False (reported)
    // when it cannot be opened.
    bool openTruncate(std::ofstream& out, const std::string& path);
    // Empties `path` (creating it when missing) and closes it again.
    bool empty(const std::string& path);
    // Creates the directory `path` with every missing parent. True when it
    // exists afterwards; false (reported) when it cannot be created.
    bool ensureDirectory(const std::string& path);
    // Removes the directory `path` with everything in it; a missing directory
    // is fine. False (reported) when it cannot be removed.
    bool removeDirectory(const std::string& path);

private:
    // Writes `line` to std::cerr unless `path` was reported before.
    void report(const std::string& path, const std::string& line);

    std::set<std::string> reported_;
};
