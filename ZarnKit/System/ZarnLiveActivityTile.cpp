/*
 * Builds the live strip's tiles and carries them to and from JSON. A tile made in code passes
 * through the constructor, which normalises progress and symbol; fromJSON uses the same
 * constructor but sets the progress afterwards. Tones travel as text, with rawValue and its
 * inverse as the only mapping between the two.
 */
#include "ZarnKit/System/ZarnLiveActivityTile.hpp"

#include <array>
#include <cmath>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace {

using Tone = ZarnLiveActivityTile::Tone;

// The reverse lookup walks this list, so a tone added to the enum needs an entry here as well as a
// case in rawValue, or its text is not recognised.
constexpr std::array<Tone, 5> tones = {Tone::neutral, Tone::active, Tone::success, Tone::warning, Tone::danger};

std::optional<double> clampedProgress(std::optional<double> progress) {
    if (!progress) return std::nullopt;
    // Not-a-number needs its own test, because every ordering comparison with it is false and
    // std::min would return it unchanged. So -0.2 gives 0, 0.4 stays and 1.7 gives 1.
    if (std::isnan(*progress) || *progress < 0) return 0.0;
    return std::min(*progress, 1.0);
}

} // namespace

std::string_view rawValue(Tone tone) noexcept {
    switch (tone) {
    case Tone::neutral: return "neutral";
    case Tone::active: return "active";
    case Tone::success: return "success";
    case Tone::warning: return "warning";
    case Tone::danger: return "danger";
    }
    return "neutral";
}

std::optional<Tone> zarnLiveActivityToneFromRawValue(std::string_view text) noexcept {
    for (const Tone tone : tones)
        if (rawValue(tone) == text) return tone;
    return std::nullopt;
}

// Only an absent symbol takes the application's own; an empty string that is present is kept.
ZarnLiveActivityTile::ZarnLiveActivityTile(ZarnSuiteApp app, TimePoint timestamp, std::int32_t senderPID,
                                           std::string titleEN, std::string titleTR, std::string primaryMetric,
                                           std::optional<std::string> secondaryMetric, std::optional<double> progress,
                                           std::optional<std::string> symbolName, Tone tone, std::int64_t priority)
    : app(app), timestamp(timestamp), senderPID(senderPID), titleEN(std::move(titleEN)), titleTR(std::move(titleTR)),
      primaryMetric(std::move(primaryMetric)), secondaryMetric(std::move(secondaryMetric)),
      progress(clampedProgress(progress)),
      symbolName(symbolName ? std::move(*symbolName) : std::string(app.symbolName())), tone(tone), priority(priority) {}

// The age and process rules are the telemetry bus's; the tile only supplies its timestamp and
// sender.
bool ZarnLiveActivityTile::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

nlohmann::json ZarnLiveActivityTile::toJSON() const {
    nlohmann::json object = {
        {"app", app},
        {"timestamp", ZarnSuiteJSONCoding::date(timestamp)},
        {"senderPID", senderPID},
        {"titleEN", titleEN},
        {"titleTR", titleTR},
        {"primaryMetric", primaryMetric},
        {"symbolName", symbolName},
        {"tone", std::string(rawValue(tone))},
        {"priority", priority},
    };
    if (secondaryMetric) object["secondaryMetric"] = *secondaryMetric;
    if (progress) object["progress"] = *progress;
    return object;
}

ZarnLiveActivityTile ZarnLiveActivityTile::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live tile is a JSON object.");
    // The tone is settled first, so an object with both a bad tone and no "app" reports the tone.
    const auto tone = zarnLiveActivityToneFromRawValue(ZarnJSON::requireString(object, "tone"));
    if (!tone) throw ZarnJSONError("The value of \"tone\" is not a tile tone.");
    // Tested by hand because at() would throw the JSON library's own exception type instead of
    // ZarnJSONError.
    if (!object.contains("app")) throw ZarnJSONError("The key \"app\" is missing.");
    ZarnLiveActivityTile tile(object.at("app").get<ZarnSuiteApp>(), ZarnSuiteJSONCoding::requireDate(object, "timestamp"),
                              ZarnSuiteJSONCoding::requirePID(object, "senderPID"),
                              ZarnJSON::requireString(object, "titleEN"), ZarnJSON::requireString(object, "titleTR"),
                              ZarnJSON::requireString(object, "primaryMetric"),
                              ZarnJSON::optionalString(object, "secondaryMetric"), std::nullopt,
                              ZarnJSON::requireString(object, "symbolName"), *tone,
                              ZarnJSON::requireWholeNumber(object, "priority"));
    // Set past the constructor, which was given no progress and would have clamped it: a stored
    // 1.5 is read as 1.5, so writing the tile out again keeps the value.
    tile.progress = ZarnJSON::optionalNumber(object, "progress");
    return tile;
}
