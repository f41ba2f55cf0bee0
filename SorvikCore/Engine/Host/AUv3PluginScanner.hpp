#pragma once

#include "SorvikCore/Models/AUv3EffectInfo.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LiveEffectProcessor;

// The installed effects the studio can host: LV2 plugins, each named by three codes in place of
// a component description: 'aufx', the 32-bit FNV-1a hash of the plugin's URI and that of its
// author's URI. A scan remembers which URI each id stands for.
struct AUv3PluginScanner {
    struct ComponentDescription {
        std::uint32_t componentType = 0;
        std::uint32_t componentSubType = 0;
        std::uint32_t componentManufacturer = 0;
        std::uint32_t componentFlags = 0;
        std::uint32_t componentFlagsMask = 0;
        bool operator==(const ComponentDescription&) const = default;
    };

    static constexpr std::uint32_t effectTypeCode = AUv3EffectInfo::fourCharacterCode("aufx");

    // Every usable effect, one record per id (the first plugin with the codes wins), in the
    // studio's order.
    static std::vector<AUv3EffectInfo> scanInstalledEffects();
    static ComponentDescription componentDescription(const AUv3EffectInfo& info) noexcept;
    // Instantiates the effect for the graph's rate and block size; run it off the main thread.
    // Throws LV2EffectError when it cannot be found or started.
    static std::shared_ptr<LiveEffectProcessor> instantiateEffect(const AUv3EffectInfo& info, double sampleRate,
                                                                  std::size_t maximumBlockFrames);
    // The plugin URI a scanned id stands for.
    static std::optional<std::string> pluginURI(const AUv3EffectInfo& info);

    static std::uint32_t fnv1a(std::string_view text) noexcept;
    // Stable: same manufacturer by name; the system's own effects (here the LV2 project's core
    // plugins) last; other manufacturers by name. Names compare case-insensitively under the
    // current locale.
    static void sortEffects(std::vector<AUv3EffectInfo>& effects,
                            const std::function<bool(const AUv3EffectInfo&)>& isSystemEffect);
    // Plugins published by the LV2 project itself.
    static bool isCorePluginURI(std::string_view uri) noexcept;
};
