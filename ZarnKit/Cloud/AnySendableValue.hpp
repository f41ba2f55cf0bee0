#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A self-contained JSON value that the agent hands between threads: text, number, boolean,
// list, text-keyed map or null. Two JSON forms meet it: the plain JSON of chat back-ends and
// tools (toFoundation / fromFoundation) and its own wrapped coded form (toCodedJSON /
// fromCodedJSON), which are not to be confused.
class AnySendableValue {
public:
    enum class Case { string, number, boolean, array, object, null };
    using Array = std::vector<AnySendableValue>;
    using Object = std::map<std::string, AnySendableValue>;

    // Nesting deeper than this is cut off (as null) when read from outside JSON.
    static constexpr std::size_t maxDepth = 64;

    AnySendableValue() = default;  // null
    static AnySendableValue string(std::string text);
    static AnySendableValue number(double value);
    static AnySendableValue boolean(bool value);
    static AnySendableValue array(Array elements);
    static AnySendableValue object(Object members);
    static AnySendableValue null() { return {}; }

    Case valueCase() const noexcept { return case_; }
    const std::string& text() const noexcept { return text_; }
    double numberValue() const noexcept { return number_; }
    const Array& elements() const noexcept { return array_; }
    const Object& members() const noexcept { return object_; }

    nlohmann::json toFoundation() const;
    // Text, boolean, integer, floating point, list and dictionary, tested in that order;
    // anything else is null.
    static AnySendableValue fromFoundation(const nlohmann::json& value);

    // Texts as they are, booleans as "true"/"false", whole numbers in plain decimal, other
    // numbers in their shortest exact decimal form; nothing for lists, maps and null.
    std::optional<std::string> stringValue() const;
    // Booleans; texts "true", "1" and "yes" in any case (every other text is false).
    std::optional<bool> boolValue() const;
    // Finite numbers within range, truncated toward zero; texts of an optional sign and digits.
    std::optional<std::int64_t> intValue() const;

    // {"<case>": {"_0": payload}}, and {"null": {}}. Throws ZarnJSONError.
    nlohmann::json toCodedJSON() const;
    static AnySendableValue fromCodedJSON(const nlohmann::json& coded);

    // Numbers compare as floating point (NaN equals nothing), lists in order, maps by key.
    friend bool operator==(const AnySendableValue& left, const AnySendableValue& right);

private:
    static AnySendableValue fromFoundation(const nlohmann::json& value, std::size_t depth);
    static AnySendableValue fromCodedJSON(const nlohmann::json& coded, std::size_t depth);

    Case case_ = Case::null;
    std::string text_;
    double number_ = 0;
    bool boolean_ = false;
    Array array_;
    Object object_;
};
