/*
 * Turns the suite's dates, process identifiers, lists and floats into JSON values and back. Each
 * strict reader first fetches the member through ZarnJSON, then adds its own check of range or
 * kind, and throws ZarnJSONError when that check fails. The two text functions, encode and
 * decodeObject, catch that error instead and answer nothing. The functions share no state and may
 * be called in any order.
 */
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"

#include <cmath>
#include <limits>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Platform/Time/ZarnISO8601.hpp"

namespace ZarnSuiteJSONCoding {
namespace {

// The one range check behind the three identifier readers. Zero and negative numbers pass it, so a
// caller that needs a real process has to test the sign itself.
std::int32_t pidValue(const nlohmann::json& value, std::string_view key) {
    const auto number = ZarnJSON::wholeNumber(value);
    // Tested before the cast, so 2147483648, one above the 32-bit maximum, throws instead of
    // turning into another identifier.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
        throw ZarnJSONError("The value of \"" + std::string(key) + "\" is not a process identifier.");
    return static_cast<std::int32_t>(*number);
}

} // namespace

nlohmann::json date(TimePoint time) { return ZarnISO8601::format(time); }

TimePoint requireDate(const nlohmann::json& object, std::string_view key) {
    const auto parsed = ZarnISO8601::parse(ZarnJSON::requireString(object, key));
    if (!parsed) throw ZarnJSONError("The value of \"" + std::string(key) + "\" is not an ISO-8601 date.");
    return *parsed;
}

std::int32_t requirePID(const nlohmann::json& object, std::string_view key) {
    // Called for its check alone; pidValue needs the JSON value itself to tell whether the number
    // is whole.
    ZarnJSON::requireNumber(object, key);
    return pidValue(object.at(std::string(key)), key);
}

std::optional<std::int32_t> optionalPID(const nlohmann::json& object, std::string_view key) {
    // Only a missing number gives nothing; one that is present but out of range still throws in
    // pidValue.
    if (!ZarnJSON::optionalNumber(object, key)) return std::nullopt;
    return pidValue(object.at(std::string(key)), key);
}

std::vector<std::int32_t> requirePIDList(const nlohmann::json& object, std::string_view key) {
    std::vector<std::int32_t> result;
    // One bad element throws and the whole list is lost; an empty array gives an empty list.
    for (const auto& element : ZarnJSON::requireArray(object, key)) result.push_back(pidValue(element, key));
    return result;
}

std::vector<std::string> requireStringList(const nlohmann::json& object, std::string_view key) {
    std::vector<std::string> result;
    for (const auto& element : ZarnJSON::requireArray(object, key)) {
        if (!element.is_string()) throw ZarnJSONError("The list \"" + std::string(key) + "\" holds a value that is not text.");
        result.push_back(element.get<std::string>());
    }
    return result;
}

float requireFloat(const nlohmann::json& object, std::string_view key) {
    const double number = ZarnJSON::requireNumber(object, key);
    // NaN would slip through the size comparison, hence the finite test first. 1e39 is finite but
    // above the float maximum of about 3.4e38, so it throws.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
        throw ZarnJSONError("The value of \"" + std::string(key) + "\" does not fit a 32-bit number.");
    return static_cast<float>(number);
}

std::optional<std::string> encode(const nlohmann::json& value) {
    try {
        return ZarnJSON::compact(value);
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> decodeObject(std::string_view text) {
    try {
        nlohmann::json value = ZarnJSON::parse(text);
        // Valid JSON of another kind, such as [1], is turned down here.
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
}

bool isWithin(TimePoint time, TimePoint now, double maximumAgeSeconds) {
    // The double duration keeps fractions of a second: with a limit of 18, a distance of 18.0
    // passes and 18.5 does not.
    const double distance = std::fabs(std::chrono::duration<double>(time - now).count());
    return distance <= maximumAgeSeconds;
}

} // namespace ZarnSuiteJSONCoding
