/*
 * Names the memory-fit levels through one table, searched in both directions, and measures the
 * host's physical memory.
 */
#include "ZarnKit/Cloud/ZarnAIRamFit.hpp"

#include <unistd.h>

namespace {

constexpr std::array<std::pair<ZarnAIRamFit, std::string_view>, 4> names = {{
    {ZarnAIRamFit::comfortable, "comfortable"},
    {ZarnAIRamFit::tight, "tight"},
    {ZarnAIRamFit::exceeds, "exceeds"},
    {ZarnAIRamFit::cloud, "cloud"},
}};

} // namespace

std::string_view rawValue(ZarnAIRamFit fit) noexcept {
    for (const auto& [value, name] : names) {
        if (value == fit) return name;
    }
    return {};
}

std::optional<ZarnAIRamFit> ramFitFromRawValue(std::string_view text) noexcept {
    for (const auto& [value, name] : names) {
        if (name == text) return value;
    }
    return std::nullopt;
}

double zarnHostRamGB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it cannot tell.
    if (pages <= 0 || pageSize <= 0) return 0;
    // Converted before multiplying, so a narrow long cannot overflow: 4194304 pages of 4096 bytes
    // give 16.
    return static_cast<double>(pages) * static_cast<double>(pageSize) / 1073741824.0;
}
