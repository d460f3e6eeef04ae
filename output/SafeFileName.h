#pragma once
#include <string>
#include <vector>

// Names from the script (POP_NAME, SUB_NAME) become parts of output file
// names. They are data, never paths: a name is usable only when it is not
// empty, holds no path separator ("/" or "\"), is not "." or ".." and holds
// no ".." and no control character. Equal names are told apart by a suffix
// so that two subjects never write into one file.
class SafeFileName {
public:
    // True when `name` can be part of a file name; otherwise false with `why`
    // set to a message naming the key and the reason ("... the default name
    // is used").
    static bool usable(const std::string& name, const std::string& key, std::string& why);

    // The file names of `names`, in order: the first of equal names keeps it,
    // later ones get "_2", "_3", ... (a suffix no other name has taken).
    static std::vector<std::string> distinct(const std::vector<std::string>& names);
};
