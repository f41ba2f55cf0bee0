/*
 * Joins recognised lines, adding the break before each line but the first.
 */
#include "ZarnKit/Vision/ZarnOCRResult.hpp"

std::string ZarnOCRResult::fullText() const {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) text.push_back('\n');
        text += lines[index].text;
    }
    return text;
}
