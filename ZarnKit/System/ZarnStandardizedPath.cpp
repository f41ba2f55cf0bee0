/*
 * Gives differently spelled paths one textual form, so that they can be compared as plain strings.
 * ofPath expands a leading tilde and passes the result to ofLocation, which does the rest on the
 * text alone, so the path need not exist.
 */
#include "ZarnKit/System/ZarnStandardizedPath.hpp"

#include <filesystem>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "Platform/Paths/ZarnPaths.hpp"

namespace {

std::string expandingTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') {
        return std::string(path);
    }
    auto slash = path.find('/');
    // For "~ana/docs" the slash is at 4, so user is "ana" and rest is "/docs"; "~ana" alone leaves
    // rest empty.
    auto user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    auto rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (user.empty()) {
        return ZarnPaths::home().string() + std::string(rest);
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown user gives return value 0 with a null result, so both are tested; the tilde text
    // is then kept unexpanded.
    if (::getpwnam_r(std::string(user).c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::string(path);
    }
    return std::string(found->pw_dir) + std::string(rest);
}

} // namespace

namespace ZarnStandardizedPath {

std::string ofLocation(std::string_view path) {
    std::filesystem::path location(path);
    if (location.is_relative()) {
        std::error_code error;
        location = std::filesystem::current_path(error) / location;
    }
    auto text = location.lexically_normal().string();
    // The size test keeps the root "/" from becoming an empty string.
    while (text.size() >= 2 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string ofPath(std::string_view path) {
    return ofLocation(expandingTilde(path));
}

} // namespace ZarnStandardizedPath
