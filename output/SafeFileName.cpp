/*
 * Checks script-given names before they become parts of file names, and builds the refusal message
 * with the name quoted and its control bytes escaped. It also makes a list of names distinct by
 * adding a numeric suffix to repeats.
 */
#include "output/SafeFileName.h"

#include <set>

namespace {
// The name in quotes with control characters shown as \xNN.
std::string quoted(const std::string& name) {
    static const char* digits = "0123456789abcdef";
    std::string text = "\"";
    for (unsigned char c : name) {
        // For example, a tab (0x09) is shown as \x09 and DEL as \x7f; other bytes, including
        // non-ASCII ones, are copied unchanged.
        if (c < 0x20 || c == 0x7f) {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}
}  // namespace

bool SafeFileName::usable(const std::string& name, const std::string& key, std::string& why) {
    std::string reason;
    if (name.empty()) {
        reason = "it is empty";
    } else if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        reason = "it contains a path separator";
    } else if (name.find("..") != std::string::npos || name == ".") {
        reason = "it contains \"..\" or is \".\"";
    } else {
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7f) {
                reason = "it contains a control character";
                break;
            }
    }
    if (reason.empty()) return true;
    why = key + " " + quoted(name) + " cannot name output files (" + reason + "); the default name is used";
    return false;
}

std::vector<std::string> SafeFileName::distinct(const std::vector<std::string>& names) {
    // All given names are reserved up front, so a suffix never takes a name that appears later in
    // the list.
    std::set<std::string> taken(names.begin(), names.end());
    std::set<std::string> used;
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const std::string& name : names) {
        if (used.insert(name).second) {
            result.push_back(name);
            continue;
        }
        // For example, {"a", "a", "a_2"} gives "a", "a_3", "a_2": "a_2" is already taken, so the
        // second "a" moves on to 3.
        for (int n = 2;; ++n) {
            std::string candidate = name + "_" + std::to_string(n);
            if (taken.count(candidate) == 0 && used.insert(candidate).second) {
                result.push_back(candidate);
                break;
            }
        }
    }
    return result;
}
