#pragma once

#include "Platform/Identity/ZarnUUID.hpp"

#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// Where a microphone take belongs, written beside it when it starts ("MicTake_….take.json" next
// to "MicTake_….wav"): the track it was recorded for, its place on the timeline and the input's
// rate. A take cut short by a crash or a kill keeps it, so the next start can still place the
// take; the studio removes it once the take is safely in the saved project.
struct SorvikTakeSidecar {
    std::optional<ZarnUUID> trackID;
    double timelineStart = 0;
    double sampleRate = 0;

    bool operator==(const SorvikTakeSidecar&) const = default;

    nlohmann::json toJSON() const;
    // Throws ZarnJSONError naming the key that is missing or of the wrong type.
    static SorvikTakeSidecar fromJSON(const nlohmann::json& object);

    // "<folder>/<name>.take.json" for the take "<folder>/<name>.wav".
    static std::filesystem::path url(const std::filesystem::path& take);
    // Atomically beside the take; throws ZarnFileError or ZarnJSONError.
    void write(const std::filesystem::path& take) const;
    // Nothing when the take has no sidecar; throws when one is there but cannot be read.
    static std::optional<SorvikTakeSidecar> read(const std::filesystem::path& take);
    static void remove(const std::filesystem::path& take) noexcept;

    struct LeftOver;
    // The takes in `folder` that still have a readable sidecar, by name. Sidecars whose take is
    // gone are removed; unreadable ones are left alone.
    static std::vector<LeftOver> leftOver(const std::filesystem::path& folder);
};

struct SorvikTakeSidecar::LeftOver {
    std::filesystem::path take;
    SorvikTakeSidecar placement;
};
