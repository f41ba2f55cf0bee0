#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// One release of an application's history, one line of the "release-log.jsonl" resource.
struct ZarnReleaseLogRecord {
    std::string timestamp; // its first ten characters are the date
    std::string app;
    std::string fromVersion = "0.0.0";
    std::string toVersion = "1.0.0";
    std::int64_t fromBuild = 0;
    std::int64_t toBuild = 100;
    std::string bumpKind = "patch"; // normally a ZarnVersionBumpKind name; any text is kept
    std::string section = "Changed";
    std::string summary;              // English
    std::vector<std::string> details; // English
    std::map<std::string, std::string> summaryI18n;              // by language code
    std::map<std::string, std::vector<std::string>> detailsI18n; // by language code
    std::string gitCommit;

    // "<timestamp>-<app>-<toVersion>-<toBuild>"
    std::string id() const;
    std::string shortDate() const;

    // The language's own text, else its parent's, else the English entry, else the plain
    // field; an empty text or list counts as missing.
    std::string localizedSummary(ZarnLanguage language) const;
    std::vector<std::string> localizedDetails(ZarnLanguage language) const;

    bool operator==(const ZarnReleaseLogRecord&) const = default;
};

// Writes all thirteen keys ("summary_i18n", "details_i18n" for the maps).
void to_json(nlohmann::json& value, const ZarnReleaseLogRecord& record);
// Every key is optional (a missing or null key keeps its default), but a present key of the
// wrong type throws ZarnJSONError; unknown keys are ignored.
void from_json(const nlohmann::json& value, ZarnReleaseLogRecord& record);
