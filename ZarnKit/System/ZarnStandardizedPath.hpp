#pragma once

#include <string>
#include <string_view>

// Paths as the bookmark store and the permission rules compare them.
namespace ZarnStandardizedPath {

// A leading "~" or "~user" expanded, made absolute against the current folder,
// "." removed and ".." resolved (symbolic links are not followed), repeated and
// trailing "/" dropped.
std::string ofPath(std::string_view path);

// The same without expanding a tilde (a URL's path is never abbreviated).
std::string ofLocation(std::string_view path);

} // namespace ZarnStandardizedPath
