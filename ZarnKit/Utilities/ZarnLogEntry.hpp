#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Utilities/ZarnLogLevel.hpp"

// One logged event; coded with keys equal to the field names, every key required on reading.
struct ZarnLogEntry {
    std::string id;        // upper-case hyphenated UUID
    std::string timestamp; // "2025-03-01T09:15:42.117Z"
    ZarnLogLevel level = ZarnLogLevel::info;
    std::string category;
    std::string message; // already redacted
    std::string version;
    std::string build;

    bool operator==(const ZarnLogEntry&) const = default;
};

void to_json(nlohmann::json& value, const ZarnLogEntry& entry);
// Throws ZarnJSONError naming a missing or mistyped key.
void from_json(const nlohmann::json& value, ZarnLogEntry& entry);
