/*
 * Stores a JSON value as a case tag plus one member for each kind of payload, and converts it to
 * and from two JSON forms. The factories set the tag and the matching member and leave the others
 * at their defaults, so readers must go by the tag. Both conversions walk lists and maps
 * recursively, and the readers carry a depth that bounds the recursion. Plain JSON is read
 * leniently, with null for what does not fit, while the coded form throws on a mismatch.
 */
#include "ZarnKit/Cloud/AnySendableValue.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// Writing and reading the coded form share this table, so renaming an entry makes values already
// written under the old name unreadable. The names need not match the enumerators: a boolean is
// written as {"bool": {"_0": true}}.
constexpr std::array<std::pair<AnySendableValue::Case, std::string_view>, 6> caseNames = {{
    {AnySendableValue::Case::string, "string"},
    {AnySendableValue::Case::number, "number"},
    {AnySendableValue::Case::boolean, "bool"},
    {AnySendableValue::Case::array, "array"},
    {AnySendableValue::Case::object, "object"},
    {AnySendableValue::Case::null, "null"},
}};

// 2^63: every double below it in magnitude converts to int64 safely.
constexpr double int64Limit = 9223372036854775808.0;

} // namespace

AnySendableValue AnySendableValue::string(std::string text) {
    AnySendableValue value;
    value.case_ = Case::string;
    value.text_ = std::move(text);
    return value;
}

AnySendableValue AnySendableValue::number(double number) {
    AnySendableValue value;
    value.case_ = Case::number;
    value.number_ = number;
    return value;
}

AnySendableValue AnySendableValue::boolean(bool flag) {
    AnySendableValue value;
    value.case_ = Case::boolean;
    value.boolean_ = flag;
    return value;
}

AnySendableValue AnySendableValue::array(Array elements) {
    AnySendableValue value;
    value.case_ = Case::array;
    value.array_ = std::move(elements);
    return value;
}

AnySendableValue AnySendableValue::object(Object members) {
    AnySendableValue value;
    value.case_ = Case::object;
    value.object_ = std::move(members);
    return value;
}

nlohmann::json AnySendableValue::toFoundation() const {
    switch (case_) {
    case Case::string: return text_;
    // The number stays a double, even when it is whole. Unlike toCodedJSON, this does not throw
    // for NaN or infinity, which nlohmann later prints as null.
    case Case::number: return number_;
    case Case::boolean: return boolean_;
    case Case::array: {
        // Starting from an explicit array makes an empty list come out as [] and not as null; the
        // map below does the same for {}.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& element : array_) list.push_back(element.toFoundation());
        return list;
    }
    case Case::object: {
        nlohmann::json map = nlohmann::json::object();
        for (const auto& [key, member] : object_) map[key] = member.toFoundation();
        return map;
    }
    case Case::null: break;
    }
    return nullptr;
}

AnySendableValue AnySendableValue::fromFoundation(const nlohmann::json& value) { return fromFoundation(value, 0); }

AnySendableValue AnySendableValue::fromFoundation(const nlohmann::json& value, std::size_t depth) {
    if (value.is_string()) return string(value.get<std::string>());
    if (value.is_boolean()) return boolean(value.get<bool>());
    // Integers become doubles too, so those beyond 2^53 can lose their last digits:
    // 9007199254740993 is kept as 9007199254740992.
    if (value.is_number()) return number(value.get<double>());
    // Tested after the scalars, so only containers are cut off. With the outermost list at depth
    // 0, the 64th nested list has depth 63 and is kept, a 65th becomes null, and a number at depth
    // 64 survives.
    if (depth >= maxDepth) return null();
    if (value.is_array()) {
        Array elements;
        elements.reserve(value.size());
        for (const auto& element : value) elements.push_back(fromFoundation(element, depth + 1));
        return array(std::move(elements));
    }
    if (value.is_object()) {
        Object members;
        for (const auto& [key, member] : value.items()) members.emplace(key, fromFoundation(member, depth + 1));
        return object(std::move(members));
    }
    return null();
}

std::optional<std::string> AnySendableValue::stringValue() const {
    switch (case_) {
    case Case::string: return text_;
    case Case::boolean: return boolean_ ? "true" : "false";
    case Case::number: {
        // Whole numbers go through int64 so that 3.0 gives "3". The limit keeps the cast defined:
        // 1e20 is whole but too large, so it takes the path below and gives "1e+20".
        if (std::isfinite(number_) && std::trunc(number_) == number_ && std::abs(number_) < int64Limit) {
            return std::to_string(static_cast<std::int64_t>(number_));
        }
        // The shortest form of a double is far below 64 characters, so to_chars cannot run out of
        // room and its error code needs no test.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number_);
        return std::string(buffer, result.ptr);
    }
    default: return std::nullopt;
    }
}

std::optional<bool> AnySendableValue::boolValue() const {
    if (case_ == Case::boolean) return boolean_;
    if (case_ == Case::string) {
        const std::string lowered = ZarnUnicodeText::lowercased(text_);
        // The text is compared without trimming, so " true" counts as false. Numbers do not reach
        // this point and give nothing, even 1 and 0.
        return lowered == "true" || lowered == "1" || lowered == "yes";
    }
    return std::nullopt;
}

std::optional<std::int64_t> AnySendableValue::intValue() const {
    if (case_ == Case::number) {
        // A model may send anything as a number; only what an integer can hold becomes one.
        if (!std::isfinite(number_)) return std::nullopt;
        // Truncating first means the range test sees the value that will be cast; -2.7 becomes -2.
        const double truncated = std::trunc(number_);
        if (truncated <= -int64Limit - 1 || truncated >= int64Limit) return std::nullopt;
        return static_cast<std::int64_t>(truncated);
    }
    if (case_ != Case::string) return std::nullopt;
    std::string_view digits = text_;
    const bool negative = !digits.empty() && digits.front() == '-';
    // Just one sign is removed, so "+-5" fails the digit test below, as do "3.0", "1e3" and text
    // with blanks.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char character : digits) {
        if (character < '0' || character > '9') return std::nullopt;
    }
    // from_chars accepts a minus but no plus, so only the minus is put back. It has to be parsed
    // together with the digits: "-9223372036854775808" fits, while its digits alone would
    // overflow.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto result = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Digits beyond the int64 range end here through the error code, giving nothing and not a
    // clamped value.
    if (result.ec != std::errc() || result.ptr != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

nlohmann::json AnySendableValue::toCodedJSON() const {
    nlohmann::json inner = nlohmann::json::object();
    switch (case_) {
    case Case::string: inner["_0"] = text_; break;
    case Case::number:
        // JSON has no notation for NaN or infinity. Throwing here also stops the writing of a list
        // or map that holds such a number at any depth.
        if (!std::isfinite(number_)) throw ZarnJSONError("A number that is not finite cannot be written.");
        inner["_0"] = number_;
        break;
    case Case::boolean: inner["_0"] = boolean_; break;
    case Case::array: {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& element : array_) list.push_back(element.toCodedJSON());
        inner["_0"] = std::move(list);
        break;
    }
    case Case::object: {
        nlohmann::json map = nlohmann::json::object();
        for (const auto& [key, member] : object_) map[key] = member.toCodedJSON();
        inner["_0"] = std::move(map);
        break;
    }
    // Null leaves the inner object empty, without a "_0" key.
    case Case::null: break;
    }
    for (const auto& [value, name] : caseNames) {
        // The doubled braces make nlohmann build an object with one key; single braces would give
        // a two-element array.
        if (value == case_) return {{std::string(name), std::move(inner)}};
    }
    return nullptr;
}

AnySendableValue AnySendableValue::fromCodedJSON(const nlohmann::json& coded) { return fromCodedJSON(coded, 0); }

AnySendableValue AnySendableValue::fromCodedJSON(const nlohmann::json& coded, std::size_t depth) {
    // Tested before the kind is known, so scalars count as a level here, unlike in fromFoundation:
    // a number inside 64 lists throws.
    if (depth >= maxDepth) throw ZarnJSONError("The coded value is nested too deeply.");
    if (!coded.is_object()) throw ZarnJSONError("Expected a coded value object.");
    std::optional<Case> found;
    std::string foundName;
    int count = 0;
    // Only known case names are counted. {} and an object with both "string" and "null" are
    // refused, while an unknown extra key is ignored.
    for (const auto& [value, name] : caseNames) {
        if (coded.contains(name)) {
            found = value;
            foundName = name;
            ++count;
        }
    }
    if (count != 1) throw ZarnJSONError("Invalid number of keys found, expected one.");
    const auto& inner = coded.at(foundName);
    if (!inner.is_object()) throw ZarnJSONError("The value of \"" + foundName + "\" is not an object.");
    // Has to come before the payload lookup, because a coded null carries no "_0".
    if (*found == Case::null) return null();
    const auto payload = inner.find("_0");
    if (payload == inner.end()) throw ZarnJSONError("The key \"_0\" is missing.");
    // Nothing is coerced: a payload of the wrong type breaks out of the switch and reaches the
    // throw at the end, so "1" under "number" is an error.
    switch (*found) {
    case Case::string:
        if (!payload->is_string()) break;
        return string(payload->get<std::string>());
    case Case::number:
        if (!payload->is_number()) break;
        return number(payload->get<double>());
    case Case::boolean:
        if (!payload->is_boolean()) break;
        return boolean(payload->get<bool>());
    case Case::array: {
        if (!payload->is_array()) break;
        Array elements;
        for (const auto& element : *payload) elements.push_back(fromCodedJSON(element, depth + 1));
        return array(std::move(elements));
    }
    case Case::object: {
        if (!payload->is_object()) break;
        Object members;
        for (const auto& [key, member] : payload->items()) members.emplace(key, fromCodedJSON(member, depth + 1));
        return object(std::move(members));
    }
    case Case::null: break;
    }
    throw ZarnJSONError("The value of the key \"_0\" is not of the type \"" + foundName + "\" holds.");
}

bool operator==(const AnySendableValue& left, const AnySendableValue& right) {
    // Values of different cases differ even when they read alike, such as the text "1" and the
    // number 1. Lists and maps come back to this operator for their elements.
    if (left.case_ != right.case_) return false;
    switch (left.case_) {
    case AnySendableValue::Case::string: return left.text_ == right.text_;
    case AnySendableValue::Case::number: return left.number_ == right.number_;
    case AnySendableValue::Case::boolean: return left.boolean_ == right.boolean_;
    case AnySendableValue::Case::array: return left.array_ == right.array_;
    case AnySendableValue::Case::object: return left.object_ == right.object_;
    case AnySendableValue::Case::null: return true;
    }
    return false;
}
