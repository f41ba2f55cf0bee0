// The kernel memory file readers on arbitrary bytes: no crash, figures never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZarnKit/System/ZarnProcMemoryFiles.hpp"

// Gives the same text to the meminfo, memory pressure and swap readers in turn. A figure with no
// name or below zero aborts, and so does a swap area that lacks a file name or a type.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, value] : ZarnProcMemoryFiles::parseMeminfo(text))
        if (value < 0 || name.empty()) std::abort();
    if (const auto pressure = ZarnProcMemoryFiles::parseMemoryPressure(text)) (void)ZarnProcMemoryFiles::pressureLevel(*pressure);
    for (const auto& area : ZarnProcMemoryFiles::parseSwaps(text))
        if (area.fileName.empty() || area.type.empty()) std::abort();
    return 0;
}
