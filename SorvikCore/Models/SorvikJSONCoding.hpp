#pragma once

#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/JSON/ZarnJSON.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Strict reading and writing of the model's records. Readers take values as
// stored and throw ZarnJSONError; an error inside a nested record names where it
// sits ("In tracks[1].clips[0]: The key \"gainDB\" is missing.").
namespace SorvikJSONCoding {

// A ZarnJSONError that knows the path of the record it came from.
class LocatedError : public ZarnJSONError {
public:
    LocatedError(std::string path, std::string reason);
    const std::string& path() const noexcept { return path_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Runs a nested decode; its failure gets `segment` ("clips[2]", "mastering") put in front of its path.
template <class Decode>
auto decodingIn(const std::string& segment, Decode&& decode) -> decltype(decode()) {
    try {
        return decode();
    } catch (const LocatedError& error) {
        throw LocatedError(segment + "." + error.path(), error.reason());
    } catch (const ZarnJSONError& error) {
        throw LocatedError(segment, error.description());
    }
}

std::string indexed(std::string_view key, std::size_t index);

// A UUID string in either case.
ZarnUUID requireUUID(const nlohmann::json& object, std::string_view key);

// An internet date-time string.
std::chrono::system_clock::time_point requireDate(const nlohmann::json& object, std::string_view key);

// A whole number that fits an int.
int requireInt(const nlohmann::json& object, std::string_view key);

// A string naming one case of an enumeration exactly.
template <class Enum, class FromRawValue>
Enum requireCase(const nlohmann::json& object, std::string_view key, FromRawValue fromRawValue) {
    const std::string text = ZarnJSON::requireString(object, key);
    if (const std::optional<Enum> found = fromRawValue(text)) {
        return *found;
    }
    throw ZarnJSONError("The value \"" + ZarnJSON::excerpt(text) + "\" of the key \"" + std::string(key) +
                        "\" names no known case.");
}

// An array of records, each read by decodeElement and located by its index.
template <class Element, class DecodeElement>
std::vector<Element> requireRecords(const nlohmann::json& object, std::string_view key, DecodeElement decodeElement) {
    const nlohmann::json& array = ZarnJSON::requireArray(object, key);
    std::vector<Element> elements;
    elements.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        elements.push_back(decodingIn(indexed(key, index), [&] { return decodeElement(array[index]); }));
    }
    return elements;
}

// A nested record read by decodeRecord and located by its key.
template <class DecodeRecord>
auto requireRecord(const nlohmann::json& object, std::string_view key, DecodeRecord decodeRecord) {
    const nlohmann::json& record = ZarnJSON::requireObject(object, key);
    return decodingIn(std::string(key), [&] { return decodeRecord(record); });
}

template <class Element>
nlohmann::json encodeRecords(const std::vector<Element>& elements) {
    nlohmann::json array = nlohmann::json::array();
    for (const Element& element : elements) {
        array.push_back(element.toJSON());
    }
    return array;
}

// Whole seconds in UTC with "Z".
nlohmann::json encodeDate(std::chrono::system_clock::time_point date);

} // namespace SorvikJSONCoding
