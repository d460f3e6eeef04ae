// Fuzz target: arbitrary text is cut into script lines the way a script file
// is, and every line is handed to the declaration parser of a fresh processor.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "base/Settings.h"
#include "run/Processor3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream sink;
    std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());

    Settings::resetDefaults();
    Processor3D& processor = Processor3D::resetInstance();
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2) processor.scriptLines.push_back(line);
    }
    for (size_t index = 0; index < processor.scriptLines.size(); ++index) processor.parseDeclaration(index);

    sink.str("");
    std::cerr.rdbuf(err);
    std::cout.rdbuf(out);
    return 0;
}
