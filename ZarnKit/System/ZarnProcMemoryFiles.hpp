#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of the kernel's memory files. They take any bytes: lines they do not understand
// are skipped and figures saturate, so no file can overflow or crash them.
namespace ZarnProcMemoryFiles {

// /proc/meminfo: "Name:   value kB" lines, as bytes (values without "kB" as they stand).
std::map<std::string, std::int64_t, std::less<>> parseMeminfo(std::string_view text);

// The "avg10" shares (percent) of /proc/pressure/memory's "some" and "full" lines.
struct MemoryPressure {
    double someAverage10 = 0;
    double fullAverage10 = 0;
};
std::optional<MemoryPressure> parseMemoryPressure(std::string_view text);
// "critical" when tasks all stall for 10 % of the last ten seconds or some do for half of
// it, "warning" when some stall for 10 %, else "normal".
std::string pressureLevel(const MemoryPressure& pressure);

// /proc/swaps: each area's file name and type ("partition" or "file"), header skipped.
struct SwapArea {
    std::string fileName;
    std::string type;
    friend bool operator==(const SwapArea&, const SwapArea&) = default;
};
std::vector<SwapArea> parseSwaps(std::string_view text);

} // namespace ZarnProcMemoryFiles
