#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base addresses of the maker's services, which a caller, the environment or
// the user defaults may override. Read anew on every call.
namespace ZarnServiceAddress {

// The first of `override`, the environment variable and the user-defaults
// string that is not blank once trimmed of white space and line breaks,
// returned trimmed and without "/" at either end; else `fallback` unchanged.
std::string resolved(const std::optional<std::string>& override, std::string_view environmentVariable,
                     std::string_view defaultsKey, std::string_view fallback);

// The text without any "/" at either end.
std::string withoutEdgeSlashes(std::string_view text);

} // namespace ZarnServiceAddress
