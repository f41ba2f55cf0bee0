#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/ZarnSuiteApp.hpp"

// One application's card in the suite's live strip: two-language title, a metric, an
// optional progress, a symbol, a colour role and an ordering weight (higher first).
struct ZarnLiveActivityTile {
    using TimePoint = std::chrono::system_clock::time_point;

    enum class Tone { neutral, active, success, warning, danger };

    ZarnSuiteApp app;
    TimePoint timestamp;
    std::int32_t senderPID = 0;
    std::string titleEN;
    std::string titleTR;
    std::string primaryMetric;
    std::optional<std::string> secondaryMetric;
    // 0...1 when made here; a file's value is taken as it stands.
    std::optional<double> progress;
    std::string symbolName;
    Tone tone = Tone::neutral;
    std::int64_t priority = 0;

    // Clamps the progress into 0...1 (not-a-number becomes 0); no symbol takes the app's own.
    ZarnLiveActivityTile(ZarnSuiteApp app, TimePoint timestamp, std::int32_t senderPID, std::string titleEN,
                         std::string titleTR, std::string primaryMetric, std::optional<std::string> secondaryMetric,
                         std::optional<double> progress, std::optional<std::string> symbolName, Tone tone,
                         std::int64_t priority);

    // The application's product name: one tile per application.
    std::string_view id() const noexcept { return app.rawValue(); }

    // Recent enough and published by a living process.
    bool isFresh(TimePoint now, double maxAgeSeconds) const;

    // Absent optionals leave their keys out.
    nlohmann::json toJSON() const;
    // Every key but "secondaryMetric" and "progress" is required; values as stored.
    // Throws ZarnJSONError.
    static ZarnLiveActivityTile fromJSON(const nlohmann::json& object);

    friend bool operator==(const ZarnLiveActivityTile&, const ZarnLiveActivityTile&) = default;
};

std::string_view rawValue(ZarnLiveActivityTile::Tone tone) noexcept;
std::optional<ZarnLiveActivityTile::Tone> zarnLiveActivityToneFromRawValue(std::string_view rawValue) noexcept;
