#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// A language pack file: exact strings and templates for one language, with its names.
struct ZarnLocalizationPack {
    std::string code;
    std::string nativeName;
    std::string englishName;
    bool isRTL = false;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::string> templates;

    // Missing or null members take their defaults and unknown members are ignored; a member
    // of another type fails the whole pack. Throws ZarnJSONError naming the member.
    static ZarnLocalizationPack decode(const nlohmann::json& json);
    // Writes all six members.
    nlohmann::json encode() const;

    // A flat map: one object whose every value is a string. Throws ZarnJSONError otherwise.
    static std::map<std::string, std::string> decodeFlatMap(const nlohmann::json& json);
};
