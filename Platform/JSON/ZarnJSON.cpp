/*
 * Turns nlohmann::json values into text and text into values, and reads typed members out of
 * objects. Writing recurses through one Writer per document, which checks strings with the same
 * UTF-8 test that isWritableText and excerpt use. Reading feeds nlohmann's SAX parser into a
 * BoundedBuilder, which charges each value before it may reach nlohmann's DOM builder and keeps
 * flags that parse() turns into errors afterwards. The strict readers share one set of type
 * checks, reached through a mandatory lookup or through one that lets a missing or null member go.
 */
#include "Platform/JSON/ZarnJSON.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace ZarnJSON {
namespace {

// Deeper documents are refused: the writer recurses, and nothing the system
// stores comes near this.
constexpr int maximumDepth = 1000;

const char hexDigits[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at text[index], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    // char may be signed, so bytes are read as unsigned; otherwise a lead such as 0xC2 could come
    // out negative and pass for ASCII at the first test.
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[index + offset]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t codePoint;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop: it keeps the continuation bytes inside the text when a sequence
    // is cut off at its end.
    if (index + length > text.size()) return 0;
    for (std::size_t offset = 1; offset < length; ++offset) {
        if ((byte(offset) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for E2 82 AC the lead gives 0x2, then 0x82, then
        // 0x20AC, the euro sign.
        codePoint = (codePoint << 6) | (byte(offset) & 0x3F);
    }
    // Two-byte forms need no test here, since a lead of 0xC2 already gives at least 0x80. E0 80 80
    // decodes to 0 and is refused as overlong.
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
    return length;
}

// Appends one document to output_ by recursion. When a value cannot be written it throws midway,
// and the partial text goes away with the writer, so callers get the whole text or none.
class Writer {
public:
    explicit Writer(bool indented) : indented_(indented) {}

    std::string take() { return std::move(output_); }

    void write(const nlohmann::json& value, int depth) {
        // The root is at depth 0 and each nested member or element one deeper, so a value at depth
        // 1001 is refused before the recursion goes on.
        if (depth > maximumDepth) throw ZarnJSONError("The JSON value is nested too deeply to be written.");
        switch (value.type()) {
        case nlohmann::json::value_t::object: writeObject(value, depth); break;
        case nlohmann::json::value_t::array: writeArray(value, depth); break;
        case nlohmann::json::value_t::string: writeString(value.get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::number_float: {
            const double number = value.get<double>();
            // dump() would write NaN or an infinity as null and so lose the value silently; it is
            // refused instead.
            if (!std::isfinite(number))
                throw ZarnJSONError("The number " + std::to_string(number) + " cannot be written as JSON.");
            output_ += value.dump();
            break;
        }
        case nlohmann::json::value_t::binary:
            throw ZarnJSONError("Binary data cannot be written as JSON.");
        case nlohmann::json::value_t::discarded:
            throw ZarnJSONError("A discarded value cannot be written as JSON.");
        default: output_ += value.dump(); break; // null, booleans, integers
        }
    }

private:
    void newline(int depth) {
        if (!indented_) return;
        output_ += '\n';
        output_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    void writeObject(const nlohmann::json& value, int depth) {
        if (value.empty()) {
            output_ += "{}";
            return;
        }
        output_ += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) output_ += ',';
            first = false;
            newline(depth + 1);
            writeString(key);
            output_ += indented_ ? " : " : ":";
            write(member, depth + 1);
        }
        // The closing brace goes back to the object's own depth: for {"a":[1]} the key stands
        // after two blanks, the 1 after four, the ] after two and the last } after none.
        newline(depth);
        output_ += '}';
    }

    void writeArray(const nlohmann::json& value, int depth) {
        if (value.empty()) {
            output_ += "[]";
            return;
        }
        output_ += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) output_ += ',';
            first = false;
            newline(depth + 1);
            write(element, depth + 1);
        }
        newline(depth);
        output_ += ']';
    }

    // Copies UTF-8 sequences whole and escapes ASCII where needed. The index moves by the sequence
    // length for multi-byte characters and by one otherwise, so the switch sees ASCII only.
    void writeString(std::string_view text) {
        output_ += '"';
        for (std::size_t index = 0; index < text.size();) {
            const char character = text[index];
            const auto code = static_cast<unsigned char>(character);
            if (code >= 0x80) {
                const std::size_t length = utf8SequenceLength(text, index);
                if (length == 0)
                    throw ZarnJSONError("A string is not valid UTF-8 and cannot be written as JSON.");
                output_.append(text.substr(index, length));
                index += length;
                continue;
            }
            switch (character) {
            case '"': output_ += "\\\""; break;
            case '\\': output_ += "\\\\"; break;
            case '/': output_ += "\\/"; break;
            case '\b': output_ += "\\b"; break;
            case '\f': output_ += "\\f"; break;
            case '\n': output_ += "\\n"; break;
            case '\r': output_ += "\\r"; break;
            case '\t': output_ += "\\t"; break;
            default:
                if (code < 0x20) {
                    output_ += "\\u00";
                    output_ += hexDigits[code >> 4];
                    output_ += hexDigits[code & 0xF];
                } else {
                    output_ += character;
                }
            }
            ++index;
        }
        output_ += '"';
    }

    bool indented_;
    std::string output_;
};

// What each value costs once built, roughly (libstdc++, glibc's malloc, as measured by
// bench_json_parse). A member of an object lives in a map node that holds its key, its
// 16-byte nlohmann::json and the tree's links; an element of an array takes 16 bytes in the
// array's vector, which grows by doubling (up to as much again unused, and the old and new
// storage both held while it moves). An object adds its map and an array its vector, each a
// heap block; a string or key longer than the 15 characters kept inline adds a heap block of
// its length.
constexpr std::size_t rootCost = 16;
constexpr std::size_t elementCost = 48;
constexpr std::size_t keyCost = 96;
constexpr std::size_t objectCost = 64;
constexpr std::size_t arrayCost = 48;
// A text of 15 characters adds nothing, one of 16 adds 33.
std::size_t textCost(const std::string& text) { return text.size() > 15 ? text.size() + 17 : 0; }

// nlohmann's own DOM builder behind a count of open containers, of values and keys, and of
// what they cost. Its callback parser, the usual way to limit depth, looks through a
// container's members again at the end of each child, so an array of objects took quadratic
// time; this stays linear. Once too deep, nothing more is built but the rest is still read, so
// a syntax error anywhere wins as it always did. Once over a bound, reading stops there: what
// was built is all the text cost.
class BoundedBuilder {
public:
    using json = nlohmann::json;

    BoundedBuilder(json& root, std::size_t maximumValues, std::size_t maximumCost)
        : builder_(root), valuesLeft_(maximumValues), costLeft_(maximumCost) {}
    bool tooDeep() const { return tooDeep_; }
    bool tooMany() const { return tooMany_; }
    bool tooCostly() const { return tooCostly_; }

    // The value handlers work alike: the charge comes first, and a false answer makes the parser
    // stop. Past the depth limit they answer true without building, so reading goes on.
    bool null() { return count(slotCost()) && (tooDeep_ || builder_.null()); }
    bool boolean(bool value) { return count(slotCost()) && (tooDeep_ || builder_.boolean(value)); }
    bool number_integer(json::number_integer_t value) {
        return count(slotCost()) && (tooDeep_ || builder_.number_integer(value));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return count(slotCost()) && (tooDeep_ || builder_.number_unsigned(value));
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return count(slotCost()) && (tooDeep_ || builder_.number_float(value, text));
    }
    bool string(json::string_t& value) {
        return count(slotCost() + textCost(value)) && (tooDeep_ || builder_.string(value));
    }
    bool binary(json::binary_t& value) {
        return count(slotCost() + value.size()) && (tooDeep_ || builder_.binary(value));
    }
    // Keys use up the value count as well: {"a":1} takes three of it, and costs 16 + 64 for the
    // object, 96 for the key and nothing more for the number, 176 in all.
    bool key(json::string_t& value) { return count(keyCost + textCost(value)) && (tooDeep_ || builder_.key(value)); }
    bool start_object(std::size_t length) { return open(false, length); }
    bool end_object() { return leave() || builder_.end_object(); }
    bool start_array(std::size_t length) { return open(true, length); }
    bool end_array() { return leave() || builder_.end_array(); }
    // nlohmann's reason quotes the whole last token ("last read: '<token>'"), which for an
    // unterminated string is the rest of the text: it is kept with the token cut to an excerpt.
    template <typename Exception>
    bool parse_error(std::size_t, const std::string& token, const Exception& error) {
        constexpr std::string_view marker = "; last read: '";
        const std::string_view reason = error.what();
        const std::size_t at = reason.find(marker);
        const std::size_t quoted = at + marker.size();
        // The position in `quoted` has wrapped round when the marker was not found, so the test
        // for npos has to come first. A reason that does not quote the token right after the
        // marker is kept whole.
        if (at != std::string_view::npos && reason.substr(quoted).starts_with(token))
            syntaxError_ = std::string(reason.substr(0, quoted)) + excerpt(token) +
                           std::string(reason.substr(quoted + token.size()));
        else
            syntaxError_ = std::string(reason);
        return false;
    }
    const std::optional<std::string>& syntaxError() const { return syntaxError_; }

private:
    // What the next value's place costs: a map node's is paid with its key.
    std::size_t slotCost() const {
        if (arrays_.empty()) return rootCost;
        return arrays_.back() ? elementCost : 0;
    }
    // Whether one more value (or key) costing `cost` is within the bounds; false ends the reading.
    bool count(std::size_t cost) {
        // With a maximum of 5 the fifth value or key still passes and the sixth fails here.
        if (valuesLeft_ == 0) {
            tooMany_ = true;
            return false;
        }
        // Compared before subtracting, because costLeft_ is unsigned and would wrap round to a
        // huge rest.
        if (cost > costLeft_) {
            tooCostly_ = true;
            return false;
        }
        --valuesLeft_;
        costLeft_ -= cost;
        return true;
    }
    // Counts the container opening now and builds it unless too deep.
    bool open(bool array, std::size_t length) {
        // The charge has to come before the push: slotCost() looks at the enclosing container, not
        // at the one opening.
        if (!count(slotCost() + (array ? arrayCost : objectCost))) return false;
        arrays_.push_back(array);
        // openContainers_ does not count this one yet, so 1001 nested containers are built and the
        // 1002nd sets the flag, which is never reset.
        if (!tooDeep_ && openContainers_ > maximumDepth) tooDeep_ = true;
        if (tooDeep_) return true;
        ++openContainers_;
        return array ? builder_.start_array(length) : builder_.start_object(length);
    }
    // Whether the closing container was left unbuilt.
    bool leave() {
        arrays_.pop_back();
        // Once the flag is set, even containers that were built stay unclosed in builder_; parse()
        // then throws and drops the tree.
        if (tooDeep_) return true;
        --openContainers_;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> builder_;
    std::size_t valuesLeft_;
    std::size_t costLeft_;
    // For each open container, whether it is an array; kept past the depth limit too.
    std::vector<bool> arrays_;
    int openContainers_ = 0;
    bool tooDeep_ = false;
    bool tooMany_ = false;
    bool tooCostly_ = false;
    std::optional<std::string> syntaxError_;
};

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Answers a pointer into the object, valid while the object is unchanged, or nullptr for a missing
// key. A value that is no object throws, even for the optional readers.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) throw ZarnJSONError("Expected an object holding the key " + quoted(key) + ".");
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (!value) throw ZarnJSONError("The key " + quoted(key) + " is missing.");
    return *value;
}

[[noreturn]] void wrongType(std::string_view key, const char* expected) {
    throw ZarnJSONError("The value of the key " + quoted(key) + " is not " + expected + ".");
}

std::string stringValue(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) wrongType(key, "a string");
    return value.get<std::string>();
}

bool boolValue(const nlohmann::json& value, std::string_view key) {
    if (!value.is_boolean()) wrongType(key, "a boolean");
    return value.get<bool>();
}

double numberValue(const nlohmann::json& value, std::string_view key) {
    if (!value.is_number()) wrongType(key, "a number");
    return value.get<double>();
}

std::int64_t wholeNumberValue(const nlohmann::json& value, std::string_view key) {
    const auto number = wholeNumber(value);
    if (!number) wrongType(key, "a whole number");
    return *number;
}

const nlohmann::json& objectValue(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) wrongType(key, "an object");
    return value;
}

const nlohmann::json& arrayValue(const nlohmann::json& value, std::string_view key) {
    if (!value.is_array()) wrongType(key, "an array");
    return value;
}

// The call in the return type is never run; it only tells the reader's type. decay_t turns the
// const reference of objectValue and arrayValue into a plain value, since an optional cannot hold
// a reference, so those two copy.
template <typename Reader>
auto optionalMember(const nlohmann::json& object, std::string_view key, Reader reader)
    -> std::optional<std::decay_t<decltype(reader(object, key))>> {
    const nlohmann::json* value = member(object, key);
    // null counts as missing, and is let go before the reader could refuse it as a wrong type.
    if (!value || value->is_null()) return std::nullopt;
    return reader(*value, key);
}

} // namespace

// Uses the check writeString makes, one sequence at a time. Control characters pass, because the
// writer escapes them, and an empty text passes too.
bool isWritableText(std::string_view text) {
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t length = utf8SequenceLength(text, index);
        if (length == 0) return false;
        index += length;
    }
    return true;
}

std::string pretty(const nlohmann::json& value) {
    Writer writer(true);
    writer.write(value, 0);
    return writer.take();
}

std::string compact(const nlohmann::json& value) {
    Writer writer(false);
    writer.write(value, 0);
    return writer.take();
}

std::string excerpt(std::string_view text) {
    std::size_t end = 0;
    // Counts characters rather than bytes, so a cut never splits a sequence. An invalid byte has
    // length 0 and is taken as 1, without which `end` would not move past it.
    for (std::size_t characters = 0; end < text.size() && characters < excerptLength; ++characters)
        end += std::max<std::size_t>(utf8SequenceLength(text, end), 1);
    if (end >= text.size()) return std::string(text);
    return std::string(text.substr(0, end)) + "…";
}

// A text of 100 bytes gets 1048576 + 100 * 12 = 1049776 bytes. The test divides instead of
// multiplying, so it cannot overflow itself, and a size too large for the formula gets the largest
// size_t rather than a wrapped, far too small budget.
std::size_t memoryBudgetFor(std::size_t textSize) {
    return textSize > (std::numeric_limits<std::size_t>::max() - memoryAllowance) / memoryPerTextByte
               ? std::numeric_limits<std::size_t>::max()
               : memoryAllowance + textSize * memoryPerTextByte;
}

nlohmann::json parse(std::string_view text) {
    return parse(text, std::numeric_limits<std::size_t>::max(), {});
}

nlohmann::json parse(std::string_view text, std::size_t maximumValues, std::string_view limitHolder) {
    nlohmann::json value;
    const std::size_t budget = memoryBudgetFor(text.size());
    BoundedBuilder builder(value, maximumValues, budget);
    try {
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& error) {
        throw ZarnJSONError("The JSON text could not be read: " + excerpt(error.what()));
    }
    // A bound on count or cost ends the reading at once, so a syntax error after it goes unseen.
    // Depth does not end it, so it is tested last and gives way to the other failures.
    if (builder.syntaxError()) throw ZarnJSONError("The JSON text could not be read: " + *builder.syntaxError());
    if (builder.tooMany())
        throw ZarnJSONError("The JSON text holds more than " + std::to_string(maximumValues) +
                            " values and keys, the most " + std::string(limitHolder) + " may hold.");
    if (builder.tooCostly())
        throw ZarnJSONError("The JSON text of " + std::to_string(text.size()) + " bytes would take more than " +
                            std::to_string(budget) + " bytes of memory to read, the most a text of its size may take (" +
                            std::to_string(memoryPerTextByte) + " times its size and " +
                            std::to_string(memoryAllowance / 1024) + " KiB).");
    if (builder.tooDeep()) throw ZarnJSONError("The JSON text is nested too deeply.");
    return value;
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    // is_number_integer() is true for unsigned numbers as well, so they are kept out here and get
    // the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; one more is refused, where the cast would turn it
        // negative.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exactly representable; every double below it converts safely.
        constexpr double limit = 9223372036854775808.0;
        // The range is half open: -2^63 passes and 2^63 does not. It has to be tested before the
        // cast, which is undefined for a double outside int64.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::string requireString(const nlohmann::json& object, std::string_view key) {
    return stringValue(required(object, key), key);
}
bool requireBool(const nlohmann::json& object, std::string_view key) {
    return boolValue(required(object, key), key);
}
double requireNumber(const nlohmann::json& object, std::string_view key) {
    return numberValue(required(object, key), key);
}
std::int64_t requireWholeNumber(const nlohmann::json& object, std::string_view key) {
    return wholeNumberValue(required(object, key), key);
}
// The reference points into the object passed in, so it must not outlive that object; the same
// goes for requireArray.
const nlohmann::json& requireObject(const nlohmann::json& object, std::string_view key) {
    return objectValue(required(object, key), key);
}
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key) {
    return arrayValue(required(object, key), key);
}

// For {"a":null} the key "a" answers nothing, while {"a":1} throws because 1 is not a string.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, stringValue);
}
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, boolValue);
}
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, numberValue);
}
std::optional<std::int64_t> optionalWholeNumber(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, wholeNumberValue);
}
// Answers a copy, unlike requireObject, so it stays valid after the source object is gone, at the
// price of copying the whole subtree.
std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, objectValue);
}
std::optional<nlohmann::json> optionalArray(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, arrayValue);
}

} // namespace ZarnJSON
