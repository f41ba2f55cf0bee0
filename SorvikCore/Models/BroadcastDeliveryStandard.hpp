#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "SorvikCore/Models/MasteringPreset.hpp"

// The five delivery targets the compliance doctor judges against; the raw value (its id and
// JSON form) is the case name.
enum class BroadcastDeliveryStandard : std::uint8_t { applePodcasts, spotifyYouTube, ebuR128, acxAudiobook, monoPodcast };

inline constexpr std::array<BroadcastDeliveryStandard, 5> allBroadcastDeliveryStandards{
    BroadcastDeliveryStandard::applePodcasts, BroadcastDeliveryStandard::spotifyYouTube,
    BroadcastDeliveryStandard::ebuR128, BroadcastDeliveryStandard::acxAudiobook, BroadcastDeliveryStandard::monoPodcast};

std::string_view rawValue(BroadcastDeliveryStandard standard) noexcept;

// Exact, case-sensitive match of a case name.
std::optional<BroadcastDeliveryStandard> broadcastDeliveryStandardFromRawValue(std::string_view text) noexcept;

// English in every interface language.
std::string_view displayName(BroadcastDeliveryStandard standard) noexcept;
double targetLUFS(BroadcastDeliveryStandard standard) noexcept;
double toleranceLU(BroadcastDeliveryStandard standard) noexcept;
double maxTruePeakDBTP(BroadcastDeliveryStandard standard) noexcept;

// The lower-case words the command line accepts for the standard.
std::span<const std::string_view> commandLineWords(BroadcastDeliveryStandard standard) noexcept;

// The standard a mastering preset aims at; presets without a delivery target give Apple Podcasts.
BroadcastDeliveryStandard broadcastDeliveryStandardFromPreset(MasteringPreset preset) noexcept;

// Command-line text, trimmed and lower-cased, compared exactly with the words above.
std::optional<BroadcastDeliveryStandard> parseBroadcastDeliveryStandardCLI(std::string_view text);
