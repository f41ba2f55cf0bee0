/*
 * Keeps a take's placement as a small JSON file next to the audio and finds the ones left behind.
 * Writing, reading and removing all get the path from url(), so they agree on the name without
 * storing it. The folder scan works the other way, from sidecar name to take, and loads each match
 * through read().
 */
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

#include <algorithm>
#include <system_error>

namespace {

constexpr std::string_view sidecarEnding = ".take.json";
constexpr std::size_t largestSidecar = 64 * 1024;

} // namespace

nlohmann::json SorvikTakeSidecar::toJSON() const {
    nlohmann::json object = {{"timelineStart", timelineStart}, {"sampleRate", sampleRate}};
    // The key is left out when there is no track, and fromJSON() takes its absence as just that.
    if (trackID) object["trackID"] = trackID->string();
    return object;
}

SorvikTakeSidecar SorvikTakeSidecar::fromJSON(const nlohmann::json& object) {
    SorvikTakeSidecar sidecar;
    if (const auto track = ZarnJSON::optionalString(object, "trackID")) {
        sidecar.trackID = ZarnUUID::parse(*track);
        // An ID that is present but malformed is an error, so it does not pass for a take without
        // a track.
        if (!sidecar.trackID) throw ZarnJSONError("The value of the key \"trackID\" is not a UUID.");
    }
    sidecar.timelineStart = ZarnJSON::requireNumber(object, "timelineStart");
    sidecar.sampleRate = ZarnJSON::requireNumber(object, "sampleRate");
    return sidecar;
}

std::filesystem::path SorvikTakeSidecar::url(const std::filesystem::path& take) {
    // Only the last extension goes: "a.b.wav" gives "a.b.take.json".
    return take.parent_path() / (take.stem().string() + std::string(sidecarEnding));
}

void SorvikTakeSidecar::write(const std::filesystem::path& take) const {
    ZarnAtomicFile::write(url(take), ZarnJSON::pretty(toJSON()), ZarnPaths::privateFileMode);
}

std::optional<SorvikTakeSidecar> SorvikTakeSidecar::read(const std::filesystem::path& take) {
    const auto path = url(take);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and goes on to
    // the read below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    const auto bytes = ZarnFileContents::readRegularFile(path, largestSidecar);
    if (!bytes) throw ZarnFileError("The take's placement file " + path.filename().string() + " cannot be read.");
    return fromJSON(ZarnJSON::parse(*bytes));
}

void SorvikTakeSidecar::remove(const std::filesystem::path& take) noexcept {
    std::error_code error;
    std::filesystem::remove(url(take), error);
}

std::vector<SorvikTakeSidecar::LeftOver> SorvikTakeSidecar::leftOver(const std::filesystem::path& folder) {
    std::vector<LeftOver> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list; an error midway ends the scan with what
    // was found so far.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= sidecarEnding.size() || !name.ends_with(sidecarEnding)) continue;
        // Cutting the ten characters of the ending turns "Mic_1.take.json" into "Mic_1.wav".
        const auto take = folder / (name.substr(0, name.size() - sidecarEnding.size()) + ".wav");
        std::error_code missing;
        if (!std::filesystem::exists(std::filesystem::symlink_status(take, missing))) {
            std::filesystem::remove(entry->path(), missing);
            continue;
        }
        try {
            if (auto placement = read(take)) found.push_back({take, *placement});
        } catch (const std::exception&) {
            // Not ours to judge: an unreadable sidecar stays where it is.
        }
    }
    // Directory iteration has no defined order.
    std::sort(found.begin(), found.end(), [](const LeftOver& a, const LeftOver& b) { return a.take < b.take; });
    return found;
}
