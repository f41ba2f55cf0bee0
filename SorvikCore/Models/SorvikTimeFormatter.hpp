#pragma once

#include <string>

// The studio's two clock texts, C-style whatever the locale.
namespace SorvikTimeFormatter {

// "mm:ss.mmm"; minutes are never folded into hours. Negative and not-a-number count as 0.
std::string timecode(double seconds);

// "mm:ss" below one hour, else "hh:mm:ss". Negative and not-a-number count as 0.
std::string chapterTimestamp(double seconds);

} // namespace SorvikTimeFormatter
