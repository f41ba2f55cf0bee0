#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Scripts through which an AI agent reads and operates a web page, the compact
// text of a snapshot handed to the model, and the check that asks the user
// before a risky action. Pure text: evaluating a script in the page and asking
// for confirmation is the calling application's job.
//
// Every script is one immediately invoked function whose value is JSON text; its
// inputs stand as constants at its head, strings always through
// jsonStringLiteral(). The page keeps `__zarnRefMap` (reference to element) and
// `__zarnLastSnapshot`, both replaced by every snapshot.
namespace ZarnWebPageAgentBridge {

inline constexpr std::array<std::string_view, 27> riskyButtonPatterns{
    "send",     "gönder",   "gonder", "reply",   "yanıtla", "pay",    "öde",      "ode",
    "checkout", "buy",      "satın al", "satin al", "purchase", "order", "sipariş", "delete",
    "sil",      "remove",   "kaldır", "kaldir",  "block",   "engelle", "report",  "şikayet",
    "transfer", "confirm payment", "onayla ve öde"};

// Tried before the patterns, as plain substrings.
inline constexpr std::array<std::string_view, 6> sendMarkers{
    "data-testid=\"send\"", "data-icon=\"send\"", "aria-label=\"send\"",
    "aria-label=\"gönder\"", "send-button", "message-send"};

// True when the action needs the user's confirmation. Besides the blank-separated
// forms, every character that is neither a letter nor a digit counts as a word
// boundary, so "Send." and "Pay!" ask too, while "sender" and "payment" do not.
bool isRiskyAction(std::string_view target, const std::optional<std::string>& label = std::nullopt,
                   const std::optional<std::string>& resolvedElementText = std::nullopt);

// Element limit clamped to 10...200, text limit to 400...16000; a mode other
// than "all", "forms", "buttons" or "links" reads as "all". Values of password,
// one-time-code and card fields are shown as "••••".
std::string snapshotScript(std::int64_t maxNodes, std::int64_t maxTextChars, std::string_view mode, bool diff);
// Text limit clamped to 500...20000; the last characters are kept.
std::string extractTextScript(std::int64_t maxChars);
// A target is "@e12" (or "@12"), "text=" and visible text, or a CSS selector.
std::string inspectTargetScript(std::string_view target);
std::string clickScript(std::string_view target, const std::optional<std::string>& label = std::nullopt);
// The badge reads "Draft" when no label is given.
std::string fillScript(std::string_view target, std::string_view value,
                       const std::optional<std::string>& label = std::nullopt);
std::string pressKeyScript(std::string_view key);
// "top", "bottom", "up", anything else scrolls down; distance clamped to 80...3000.
std::string scrollScript(std::string_view direction, std::int64_t amount);

// The text a model reads of a snapshot result; anything that is not a JSON
// object comes back unchanged.
std::string formatCompactSnapshot(std::string_view json);

// The string as a JSON string literal, quotes included ("/" written as "\/");
// two double quotes when the text is not UTF-8.
std::string jsonStringLiteral(std::string_view text);

} // namespace ZarnWebPageAgentBridge
