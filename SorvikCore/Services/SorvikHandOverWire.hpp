#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a second launch and the running studio say to each other over the studio's socket. A
// message is its items (automation URLs and absolute paths), one a line, ended by an empty
// line; the studio answers "taken N" when it took the message's first N items, and closes
// without a word a message it cannot take.
namespace SorvikHandOverWire {

inline constexpr std::size_t maximumMessageBytes = 64 * 1024;
inline constexpr std::size_t maximumItems = 256;

// Whether an item can be sent at all: not empty, no line break or NUL, and short enough for a
// message of its own.
bool isSendable(std::string_view item);

// The sendable items in messages of at most maximumItems items and maximumMessageBytes bytes
// each, in order; always at least one (an empty one asks the studio to come forward).
std::vector<std::vector<std::string>> messagesFor(const std::vector<std::string>& items);
std::string encode(const std::vector<std::string>& message);
// Whether `received` is a whole message (it ends with its empty line).
bool isComplete(std::string_view received);
// The items of a message: its non-empty lines, at most maximumItems.
std::vector<std::string> decode(std::string_view message);

std::string answer(std::size_t taken);
// The count of an answer, none when it is not one ("taken " and a decimal count, then a line
// break); never more than `sent`.
std::optional<std::size_t> parseAnswer(std::string_view answer, std::size_t sent);

// An item as a launch names it on standard error and in the log: whole, with each control
// character (C0, DEL, C1) as the \xNN of its bytes and a backslash doubled, so a path holding a
// NUL or a line break never reads as another file.
std::string shown(std::string_view item);

} // namespace SorvikHandOverWire
