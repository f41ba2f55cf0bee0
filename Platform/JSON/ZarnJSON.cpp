#include "Platform/JSON/ZarnJSON.hpp"

#include <cmath>
#include <limits>

namespace ZarnJSON {
namespace {

// Deeper documents are refused: the writer recurses, and nothing the system
// stores comes near this.
constexpr int maximumDepth = 1000;

const char hexDigits[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at text[index], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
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
    if (index + length > text.size()) return 0;
    for (std::size_t offset = 1; offset < length; ++offset) {
        if ((byte(offset) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(offset) & 0x3F);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
    return length;
}

class Writer {
public:
    explicit Writer(bool indented) : indented_(indented) {}

    std::string take() { return std::move(output_); }

    void write(const nlohmann::json& value, int depth) {
        if (depth > maximumDepth) throw ZarnJSONError("The JSON value is nested too deeply to be written.");
        switch (value.type()) {
        case nlohmann::json::value_t::object: writeObject(value, depth); break;
        case nlohmann::json::value_t::array: writeArray(value, depth); break;
        case nlohmann::json::value_t::string: writeString(value.get_ref<const std::string&>()); break;
        case nlohmann::json::value_t::number_float: {
            const double number = value.get<double>();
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

// nlohmann's own DOM builder behind a count of open containers. Its callback parser, the usual
// way to limit depth, looks through a container's members again at the end of each child, so
// an array of objects took quadratic time; this stays linear. Once too deep, nothing more is
// built but the rest is still read, so a syntax error anywhere wins as it always did.
class DepthLimitedBuilder {
public:
    using json = nlohmann::json;

    explicit DepthLimitedBuilder(json& root) : builder_(root) {}
    bool tooDeep() const { return tooDeep_; }

    bool null() { return tooDeep_ || builder_.null(); }
    bool boolean(bool value) { return tooDeep_ || builder_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return tooDeep_ || builder_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return tooDeep_ || builder_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return tooDeep_ || builder_.number_float(value, text);
    }
    bool string(json::string_t& value) { return tooDeep_ || builder_.string(value); }
    bool binary(json::binary_t& value) { return tooDeep_ || builder_.binary(value); }
    bool key(json::string_t& value) { return tooDeep_ || builder_.key(value); }
    bool start_object(std::size_t length) { return !enter() || builder_.start_object(length); }
    bool end_object() { return leave() || builder_.end_object(); }
    bool start_array(std::size_t length) { return !enter() || builder_.start_array(length); }
    bool end_array() { return leave() || builder_.end_array(); }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return builder_.parse_error(position, token, error);
    }

private:
    // Whether the container opening now is built.
    bool enter() {
        if (!tooDeep_ && openContainers_ > maximumDepth) tooDeep_ = true;
        if (tooDeep_) return false;
        ++openContainers_;
        return true;
    }
    // Whether the closing container was left unbuilt.
    bool leave() {
        if (tooDeep_) return true;
        --openContainers_;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> builder_;
    int openContainers_ = 0;
    bool tooDeep_ = false;
};

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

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

template <typename Reader>
auto optionalMember(const nlohmann::json& object, std::string_view key, Reader reader)
    -> std::optional<std::decay_t<decltype(reader(object, key))>> {
    const nlohmann::json* value = member(object, key);
    if (!value || value->is_null()) return std::nullopt;
    return reader(*value, key);
}

} // namespace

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

nlohmann::json parse(std::string_view text) {
    nlohmann::json value;
    DepthLimitedBuilder builder(value);
    try {
        nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const nlohmann::json::exception& error) {
        throw ZarnJSONError(std::string("The JSON text could not be read: ") + error.what());
    }
    if (builder.tooDeep()) throw ZarnJSONError("The JSON text is nested too deeply.");
    return value;
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is exactly representable; every double below it converts safely.
        constexpr double limit = 9223372036854775808.0;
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
const nlohmann::json& requireObject(const nlohmann::json& object, std::string_view key) {
    return objectValue(required(object, key), key);
}
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key) {
    return arrayValue(required(object, key), key);
}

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
std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, objectValue);
}
std::optional<nlohmann::json> optionalArray(const nlohmann::json& object, std::string_view key) {
    return optionalMember(object, key, arrayValue);
}

} // namespace ZarnJSON
