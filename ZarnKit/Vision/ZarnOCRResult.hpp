#pragma once

#include <string>
#include <vector>

#include "ZarnKit/Vision/ZarnOCRLine.hpp"

// The lines of one text recognition, in the order the engine gave them.
struct ZarnOCRResult {
    std::vector<ZarnOCRLine> lines;

    // The lines' texts joined with single line breaks; empty for no lines.
    std::string fullText() const;

    bool operator==(const ZarnOCRResult& other) const { return lines == other.lines; }
};
