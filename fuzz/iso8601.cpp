// ZarnISO8601::parse on arbitrary text; a parsed time must format and read back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Time/ZarnISO8601.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ZarnISO8601::parse(text);
    if (!parsed) return 0;
    // An offset can push a time past the four-digit years that the text form holds.
    const year_month_day date{floor<days>(*parsed)};
    if (date.year() < year{1} || date.year() > year{9998}) return 0;
    if (ZarnISO8601::parse(ZarnISO8601::format(*parsed)) != floor<seconds>(*parsed)) std::abort();
    if (ZarnISO8601::parse(ZarnISO8601::formatWithMilliseconds(*parsed)) != floor<milliseconds>(*parsed)) std::abort();
    return 0;
}
