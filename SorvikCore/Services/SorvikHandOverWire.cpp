/*
 * Defines the text exchanged between a launch and the running studio, with no socket work of its
 * own. The sender filters and groups its items with messagesFor and turns each group into bytes
 * with encode; the receiver checks for a whole message with isComplete, calls decode, and replies
 * with answer, which the sender reads through parseAnswer.
 */
#include "SorvikCore/Services/SorvikHandOverWire.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace SorvikHandOverWire {

namespace {

constexpr std::string_view answerPrefix = "taken ";

void appendEscaped(std::string& text, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    text += escaped;
}

} // namespace

bool isSendable(std::string_view item) {
    // The item, its line break and the message's empty line.
    return !item.empty() && item.size() + 2 <= maximumMessageBytes && item.find('\n') == std::string_view::npos &&
           item.find('\0') == std::string_view::npos;
}

std::vector<std::vector<std::string>> messagesFor(const std::vector<std::string>& items) {
    std::vector<std::vector<std::string>> messages(1);
    // Counts the empty line that ends the message; each item adds its size and a line break. An
    // item of 65,534 bytes thus reaches 65,536 exactly and fills a message alone.
    std::size_t bytes = 1;
    for (const std::string& item : items) {
        if (!isSendable(item)) continue;
        if (messages.back().size() == maximumItems || bytes + item.size() + 1 > maximumMessageBytes) {
            messages.emplace_back();
            bytes = 1;
        }
        messages.back().push_back(item);
        bytes += item.size() + 1;
    }
    return messages;
}

std::string encode(const std::vector<std::string>& message) {
    std::string text;
    for (const std::string& item : message) text += item + '\n';
    return text + '\n';
}

// A message without items is a single line break, which the test for a double break would miss.
bool isComplete(std::string_view received) { return received.ends_with("\n\n") || received == "\n"; }

std::vector<std::string> decode(std::string_view message) {
    std::vector<std::string> items;
    while (!message.empty() && items.size() < maximumItems) {
        const std::size_t end = std::min(message.find('\n'), message.size());
        if (end > 0) items.emplace_back(message.substr(0, end));
        // The last line may lack its break; the min keeps the removal within the text.
        message.remove_prefix(std::min(end + 1, message.size()));
    }
    return items;
}

std::string answer(std::size_t taken) { return std::string(answerPrefix) + std::to_string(taken) + "\n"; }

std::optional<std::size_t> parseAnswer(std::string_view answer, std::size_t sent) {
    if (!answer.starts_with(answerPrefix) || !answer.ends_with('\n')) return std::nullopt;
    // "taken 3" and its line break leave "3". The prefix ends in a space, so the final line break
    // lies beyond it and the length cannot go below 0.
    const std::string_view number = answer.substr(answerPrefix.size(), answer.size() - answerPrefix.size() - 1);
    std::size_t taken = 0;
    // For an unsigned type from_chars takes no sign or blanks and reports overflow, and the end
    // check refuses trailing characters.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), taken);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || taken > sent)
        return std::nullopt;
    return taken;
}

std::string shown(std::string_view item) {
    std::string text;
    text.reserve(item.size());
    for (std::size_t at = 0; at < item.size(); ++at) {
        const auto byte = static_cast<unsigned char>(item[at]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && at + 1 < item.size() && static_cast<unsigned char>(item[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(item[at + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(text, byte);
        } else if (c1) {
            appendEscaped(text, byte);
            appendEscaped(text, static_cast<unsigned char>(item[++at]));
        } else if (byte == '\\') {
            // Doubling keeps a backslash in a name apart from the start of an escape.
            text += "\\\\";
        } else {
            text += char(byte);
        }
    }
    return text;
}

} // namespace SorvikHandOverWire
