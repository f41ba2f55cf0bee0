/*
 * Reads, writes, compares and hashes catalog records through templates that need only fromJSON,
 * toJSON and fields() from a record. Reading checks the JSON type under a key, then runs the
 * record's fromJSON inside within(), so an error gains the path down to the failing value.
 * Comparison and hashing start in the two macros at the end, which unpack the tuple of fields and
 * pick an overload for each one, recursing through optionals and lists. The two must stay in step:
 * values that compare equal have to give the same hash.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"

// What the AI model catalog's records share: strict readers for their nested
// records and lists, and memberwise equality and hashing over each record's
// fields() in which texts compare as canonically equivalent Unicode.
namespace ZarnAICatalogCoding {

// Runs `read`, putting `place` in front of the description of a ZarnJSONError it throws.
template <typename Read>
auto within(std::string_view place, Read&& read) -> decltype(read());
// Being noreturn, it lets within() end in its catch block without a value to return.
[[noreturn]] void rethrowWithin(std::string_view place, const ZarnJSONError& error);

std::vector<std::string> requireTextList(const nlohmann::json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalTextList(const nlohmann::json& object, std::string_view key);

template <typename Record>
Record requireRecord(const nlohmann::json& object, std::string_view key) {
    // This check stays outside within(), so the key is put in front only of errors from inside the
    // nested record.
    const auto& value = ZarnJSON::requireObject(object, key);
    return within(key, [&] { return Record::fromJSON(value); });
}

template <typename Record>
std::optional<Record> optionalRecord(const nlohmann::json& object, std::string_view key) {
    auto value = ZarnJSON::optionalObject(object, key);
    // An absent record gives nullopt, while one that is present but malformed still throws, with
    // the key in front.
    if (!value) return std::nullopt;
    return within(key, [&] { return Record::fromJSON(*value); });
}

template <typename Record>
std::vector<Record> requireRecordList(const nlohmann::json& object, std::string_view key) {
    const auto& array = ZarnJSON::requireArray(object, key);
    std::vector<Record> records;
    records.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        // Nested calls add their places from the inside out: a bad "price" record in the third
        // element of "models" reads "models[2]: price: ...".
        const std::string place = std::string(key) + "[" + std::to_string(index) + "]";
        if (!array[index].is_object()) {
            throw ZarnJSONError(place + ": The value is not an object.");
        }
        records.push_back(within(place, [&] { return Record::fromJSON(array[index]); }));
    }
    return records;
}

template <typename Record>
nlohmann::json encodeList(const std::vector<Record>& records) {
    // Starting from an explicit array makes an empty list encode as [], where a default JSON value
    // would be null.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& record : records) array.push_back(record.toJSON());
    return array;
}

// Sets the key only when the value is present: absent optionals are left out.
template <typename Value>
void putOptional(nlohmann::json& object, std::string_view key, const std::optional<Value>& value) {
    if (!value) return;
    // A type with toJSON() is encoded through it; any other must convert to JSON by itself.
    if constexpr (requires { value->toJSON(); }) {
        object[std::string(key)] = value->toJSON();
    } else {
        object[std::string(key)] = *value;
    }
}

// Equality -----------------------------------------------------------------

// Every overload is declared before any is defined, so nested lists and optionals find each other.
bool equalValue(const std::string& left, const std::string& right);
template <typename Value>
bool equalValue(const Value& left, const Value& right);
template <typename Value>
bool equalValue(const std::optional<Value>& left, const std::optional<Value>& right);
template <typename Value>
bool equalValue(const std::vector<Value>& left, const std::vector<Value>& right);
std::size_t hashValue(const std::string& text);
std::size_t hashValue(double number);
template <typename Value>
std::size_t hashValue(const Value& value);
template <typename Value>
std::size_t hashValue(const std::optional<Value>& value);
template <typename Value>
std::size_t hashValue(const std::vector<Value>& values);

// The fallback for plain values and nested records; a nested record brings its own operator==, so
// its texts are still compared canonically if that comes from the macro.
template <typename Value>
bool equalValue(const Value& left, const Value& right) {
    return left == right;
}

template <typename Value>
bool equalValue(const std::optional<Value>& left, const std::optional<Value>& right) {
    if (left.has_value() != right.has_value()) return false;
    // Past the check above both sides are present or both absent, and two absent values are equal.
    return !left || equalValue(*left, *right);
}

template <typename Value>
bool equalValue(const std::vector<Value>& left, const std::vector<Value>& right) {
    // The sizes must match before the loop, which indexes both lists by the length of the left
    // one.
    if (left.size() != right.size()) return false;
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (!equalValue(left[index], right[index])) return false;
    }
    return true;
}

// Both tuples hold references of the same field types, so fields() must refer to members that
// outlive the call, not to temporaries.
template <typename... Fields>
bool equalFields(const std::tuple<const Fields&...>& left, const std::tuple<const Fields&...>& right) {
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        // The fold compares field by field and stops at the first difference; a record with no
        // fields equals any other of its type.
        return (equalValue(std::get<Index>(left), std::get<Index>(right)) && ...);
    }(std::index_sequence_for<Fields...>{});
}

// Hashing ------------------------------------------------------------------

inline void combine(std::size_t& seed, std::size_t value) {
    // The earlier seed is shifted into the result, so the order of the values matters: a list of
    // a, b normally hashes unlike b, a.
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t hashValue(double number) {
    // 0.0 and -0.0 are equal, so they hash alike.
    return std::hash<double>{}(number == 0.0 ? 0.0 : number);
}

template <typename Value>
std::size_t hashValue(const Value& value) {
    // A nested record lands here, so its std::hash specialization must be declared before this is
    // instantiated for it.
    return std::hash<Value>{}(value);
}

template <typename Value>
std::size_t hashValue(const std::optional<Value>& value) {
    // The + 1 keeps a present value whose hash is 0 apart from an absent one.
    return value ? hashValue(*value) + 1 : 0;
}

template <typename Value>
std::size_t hashValue(const std::vector<Value>& values) {
    // Starting from the length makes it part of the hash; an empty list gives 0.
    std::size_t seed = values.size();
    for (const auto& value : values) combine(seed, hashValue(value));
    return seed;
}

template <typename... Fields>
std::size_t hashFields(const std::tuple<const Fields&...>& fields) {
    std::size_t seed = 0;
    std::apply([&](const auto&... field) { (combine(seed, hashValue(field)), ...); }, fields);
    return seed;
}

template <typename Read>
auto within(std::string_view place, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const ZarnJSONError& error) {
        // Only ZarnJSONError gains the place; other exceptions pass through as they are.
        rethrowWithin(place, error);
    }
}

} // namespace ZarnAICatalogCoding

// Memberwise equality and hashing of a catalog record from its fields().
#define ZARN_AI_CATALOG_EQUALITY(Record)                                                  \
    friend bool operator==(const Record& left, const Record& right) {                     \
        return ZarnAICatalogCoding::equalFields(left.fields(), right.fields());           \
    }

// Use it at global scope after the record is complete, and before anything needs the record's
// hash, because a specialization must come before its first use.
#define ZARN_AI_CATALOG_HASH(Record)                                                      \
    template <>                                                                           \
    struct std::hash<Record> {                                                            \
        std::size_t operator()(const Record& record) const {                              \
            return ZarnAICatalogCoding::hashFields(record.fields());                      \
        }                                                                                 \
    };
