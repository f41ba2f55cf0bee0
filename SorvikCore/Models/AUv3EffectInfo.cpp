/*
 * Builds the text id from three component codes and hashes every field of the struct, so infos
 * that compare equal also hash alike.
 */
#include "SorvikCore/Models/AUv3EffectInfo.hpp"

#include <fmt/format.h>

std::string AUv3EffectInfo::identifier(std::uint32_t typeCode, std::uint32_t subTypeCode,
                                       std::uint32_t manufacturerCode) {
    return fmt::format("{}-{}-{}", typeCode, subTypeCode, manufacturerCode);
}

std::size_t std::hash<AUv3EffectInfo>::operator()(const AUv3EffectInfo& info) const noexcept {
    std::size_t seed = 0;
    // Mixing in the shifted seed makes the order of the calls matter, so two fields with swapped
    // values normally give another hash.
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(info.id));
    combine(std::hash<std::string>{}(info.name));
    combine(std::hash<std::string>{}(info.manufacturerName));
    combine(std::hash<std::string>{}(info.versionString));
    combine(info.typeCode);
    combine(info.subTypeCode);
    combine(info.manufacturerCode);
    combine(info.isSandboxSafe ? 1 : 0);
    return seed;
}
