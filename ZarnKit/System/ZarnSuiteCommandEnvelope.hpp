#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCommandKind.hpp"

// One command left by one suite application for another in the shared mailbox.
struct ZarnSuiteCommandEnvelope {
    using TimePoint = std::chrono::system_clock::time_point;

    ZarnUUID id;
    TimePoint timestamp;
    ZarnSuiteApp sourceApp;
    ZarnSuiteApp targetApp;
    ZarnSuiteCommandKind kind;
    std::optional<std::int32_t> targetPID;
    std::optional<std::string> targetName;
    // The command's free argument; for sorvikOpenAudioFile the path of the file to open.
    std::optional<std::string> payload;

    // A new identifier and the current time.
    static ZarnSuiteCommandEnvelope make(ZarnSuiteCommandKind kind, ZarnSuiteApp sourceApp, ZarnSuiteApp targetApp,
                                         std::optional<std::int32_t> targetPID = std::nullopt,
                                         std::optional<std::string> targetName = std::nullopt,
                                         std::optional<std::string> payload = std::nullopt);

    // The payload as a file to open, only when it names an existing regular file by an
    // absolute path: the sender is any local program, so its text is outside input.
    std::optional<std::filesystem::path> payloadFilePath() const;

    // Absent optionals leave their keys out.
    nlohmann::json toJSON() const;
    // "id", "timestamp", "sourceApp", "targetApp" and "kind" are required; a null optional
    // reads as absent. Throws ZarnJSONError.
    static ZarnSuiteCommandEnvelope fromJSON(const nlohmann::json& object);

    friend bool operator==(const ZarnSuiteCommandEnvelope&, const ZarnSuiteCommandEnvelope&) = default;
};
