/*
 * Holds the loudness figures and names of the delivery standards and finds a standard from a
 * stored value, a mastering preset or a word typed by the user. The simple getters all read one
 * table, indexed by the enumerator's numeric value. Typed words have lists of their own, which the
 * parser searches standard by standard.
 */
#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"

#include <string>

#include "SorvikCore/Models/SorvikRawValue.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

struct StandardRow {
    std::string_view rawValue;
    std::string_view displayName;
    double targetLUFS;
    double toleranceLU;
    double maxTruePeakDBTP;
};

// Row order must follow the numeric values of the enumerators. A row out of place would give a
// standard another one's name and limits without any error.
constexpr std::array<StandardRow, 5> rows{{
    {"applePodcasts", "Apple Podcasts (-16 LUFS)", -16.0, 1.0, -1.0},
    {"spotifyYouTube", "Spotify / YouTube (-14 LUFS)", -14.0, 1.0, -1.0},
    {"ebuR128", "EBU R128 Broadcast (-23 LUFS)", -23.0, 0.5, -1.0},
    {"acxAudiobook", "ACX / Audible Audiobook (-20 LUFS)", -20.0, 2.0, -3.0},
    {"monoPodcast", "Mono Podcast (-19 LUFS)", -19.0, 1.0, -1.5},
}};

// Words in these lists must be lower case, because the parser lowercases the input before
// comparing. No word is in two lists, so the search order doesn't affect the result.
constexpr std::array<std::string_view, 3> appleWords{"apple", "podcast", "applepodcasts"};
constexpr std::array<std::string_view, 4> streamingWords{"spotify", "youtube", "yt", "streaming"};
constexpr std::array<std::string_view, 4> broadcastWords{"ebu", "r128", "ebur128", "broadcast"};
constexpr std::array<std::string_view, 3> audiobookWords{"acx", "audible", "audiobook"};
constexpr std::array<std::string_view, 3> monoWords{"mono", "voice", "monopodcast"};

const StandardRow& row(BroadcastDeliveryStandard standard) noexcept {
    // The index is not checked, so the value must be a declared enumerator with a row in the
    // table.
    return rows[static_cast<std::size_t>(standard)];
}

} // namespace

std::string_view rawValue(BroadcastDeliveryStandard standard) noexcept { return row(standard).rawValue; }

std::optional<BroadcastDeliveryStandard> broadcastDeliveryStandardFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allBroadcastDeliveryStandards, text);
}

std::string_view displayName(BroadcastDeliveryStandard standard) noexcept { return row(standard).displayName; }
double targetLUFS(BroadcastDeliveryStandard standard) noexcept { return row(standard).targetLUFS; }
double toleranceLU(BroadcastDeliveryStandard standard) noexcept { return row(standard).toleranceLU; }
double maxTruePeakDBTP(BroadcastDeliveryStandard standard) noexcept { return row(standard).maxTruePeakDBTP; }

// The returned span views constants that last for the whole program, so callers may keep it.
std::span<const std::string_view> commandLineWords(BroadcastDeliveryStandard standard) noexcept {
    switch (standard) {
    case BroadcastDeliveryStandard::applePodcasts: return appleWords;
    case BroadcastDeliveryStandard::spotifyYouTube: return streamingWords;
    case BroadcastDeliveryStandard::ebuR128: return broadcastWords;
    case BroadcastDeliveryStandard::acxAudiobook: return audiobookWords;
    case BroadcastDeliveryStandard::monoPodcast: return monoWords;
    }
    // Reached only by a value outside the enumerators, which then has no words to match.
    return {};
}

BroadcastDeliveryStandard broadcastDeliveryStandardFromPreset(MasteringPreset preset) noexcept {
    switch (preset) {
    case MasteringPreset::youtubeSpotify: return BroadcastDeliveryStandard::spotifyYouTube;
    case MasteringPreset::broadcastEBU: return BroadcastDeliveryStandard::ebuR128;
    case MasteringPreset::monoVoice: return BroadcastDeliveryStandard::monoPodcast;
    // Presets without a standard of their own share the Apple Podcasts target. They are listed
    // instead of using a default label, so compilers that check switches can point out a preset
    // added later.
    case MasteringPreset::applePodcasts:
    case MasteringPreset::cleanVoice:
    case MasteringPreset::warmRadio:
    case MasteringPreset::custom: break;
    }
    return BroadcastDeliveryStandard::applePodcasts;
}

// Compares whole words after trimming and lowercasing: " YT " becomes "yt" and gives
// spotifyYouTube, while "monopodcast" doesn't match "podcast". Raw values work only where a list
// has their lowercase form, so "ebuR128" is found but "spotifyYouTube" is not. Empty or unknown
// text gives nullopt.
std::optional<BroadcastDeliveryStandard> parseBroadcastDeliveryStandardCLI(std::string_view text) {
    const std::string word = ZarnUnicodeText::lowercased(ZarnUnicodeText::trimmed(text));
    for (const BroadcastDeliveryStandard standard : allBroadcastDeliveryStandards) {
        for (const std::string_view candidate : commandLineWords(standard)) {
            if (candidate == word) {
                return standard;
            }
        }
    }
    return std::nullopt;
}
