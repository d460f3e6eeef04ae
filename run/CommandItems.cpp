/*
 * Splits command arguments into trimmed key and value items, and converts site locations between
 * the script's 1-based "(i,j,k)" text and 0-based coordinates. A location is refused, with a
 * warning, when its field count does not fit the lattice dimension or when a field does not
 * convert.
 */
#include "run/CommandItems.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "base/ScriptLine.h"
#include "base/ScriptMessages.h"

CommandItems CommandItems::parse(const std::string& argument) {
    CommandItems result;
    for (const auto& item : splitFields(argument, ';')) {
        // Only the first colon splits, so "CLASS:a:b" gives the key "CLASS" and the value "a:b".
        size_t colon = item.find(':');
        if (colon == std::string::npos)
            result.items.emplace_back(trimmed(item), std::string());
        else
            result.items.emplace_back(trimmed(item.substr(0, colon)), trimmed(item.substr(colon + 1)));
    }
    return result;
}

std::optional<SiteLocation> SiteLocation::parse(const std::string& text, int32_t dimension) {
    std::string location = text + " ";
    SiteLocation site;
    try {
        if (location.find(',') != std::string::npos) {
            location = withoutParentheses(location);
            auto fields = splitFields(location, ',');
            // The second test keeps the writes within the three slots of coordinates, even when
            // dimension is larger than 3.
            if (static_cast<int64_t>(fields.size()) != dimension || fields.size() > 3) {
                ScriptMessages::warning(ScriptMessages::wrongCellDimension);
                return std::nullopt;
            }
            for (size_t axis = 0; axis < fields.size(); ++axis)
                site.coordinates[axis] = toUInt64(trimmed(fields[axis])) - 1;
        } else {
            if (dimension != 1) {
                ScriptMessages::warning(ScriptMessages::wrongCellDimension);
                return std::nullopt;
            }
            location = withoutParentheses(location);
            site.coordinates[0] = toUInt64(trimmed(location)) - 1;
        }
    } catch (const ConversionError& error) {
        ScriptMessages::warning("Bad cell location \"" + text + "\": " + error.what());
        return std::nullopt;
    }
    return site;
}

std::string SiteLocation::scriptText() const {
    std::ostringstream text;
    // Axes the location did not set stay 0 and print as 1, so a 1-dimensional site {4,0,0} prints
    // "(5,1,1)".
    text << "(" << coordinates[0] + 1 << "," << coordinates[1] + 1 << "," << coordinates[2] + 1 << ")";
    return text.str();
}
