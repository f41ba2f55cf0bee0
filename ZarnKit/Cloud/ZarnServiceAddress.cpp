/*
 * Picks a service address from several sources in a fixed order. Each source but the fallback
 * passes through one filter that trims it and treats blank text as absent, so a blank setting lets
 * the next source decide.
 */
#include "ZarnKit/Cloud/ZarnServiceAddress.hpp"

#include <cstdlib>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnServiceAddress {
namespace {

std::optional<std::string> usable(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string trimmed = ZarnUnicodeText::trimmed(*value);
    if (trimmed.empty()) return std::nullopt;
    return withoutEdgeSlashes(trimmed);
}

} // namespace

std::string withoutEdgeSlashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of('/');
    // Inner slashes stay: "//a/b/" has first 2 and last 4, so the 3 characters "a/b" are kept.
    return std::string(text.substr(first, last - first + 1));
}

std::string resolved(const std::optional<std::string>& override, std::string_view environmentVariable,
                     std::string_view defaultsKey, std::string_view fallback) {
    if (auto value = usable(override)) return *value;
    // The view is copied because getenv needs text with a closing NUL.
    const char* environment = std::getenv(std::string(environmentVariable).c_str());
    if (auto value = usable(environment ? std::optional<std::string>(environment) : std::nullopt)) return *value;
    if (auto value = usable(ZarnUserDefaults::shared().string(defaultsKey))) return *value;
    return std::string(fallback);
}

} // namespace ZarnServiceAddress
