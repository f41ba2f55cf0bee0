#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

struct MasteringChainSettings;

// The seven named mastering presets; the raw value (and id) is the case name.
enum class MasteringPreset : std::uint8_t {
    applePodcasts,
    youtubeSpotify,
    broadcastEBU,
    monoVoice,
    cleanVoice,
    warmRadio,
    custom,
};

inline constexpr std::array<MasteringPreset, 7> allMasteringPresets{
    MasteringPreset::applePodcasts, MasteringPreset::youtubeSpotify, MasteringPreset::broadcastEBU,
    MasteringPreset::monoVoice,     MasteringPreset::cleanVoice,     MasteringPreset::warmRadio,
    MasteringPreset::custom};

std::string_view rawValue(MasteringPreset preset) noexcept;

// Exact, case-sensitive match of a case name.
std::optional<MasteringPreset> masteringPresetFromRawValue(std::string_view text) noexcept;

double targetLUFS(MasteringPreset preset) noexcept;

std::string_view englishName(MasteringPreset preset) noexcept;
std::string_view turkishName(MasteringPreset preset) noexcept;

// The name in a language: English and Turkish as written, others from the kit's catalogs.
std::string localizedName(MasteringPreset preset, ZarnLanguage language);

// The preset's complete chain settings.
MasteringChainSettings makeSettings(MasteringPreset preset);
