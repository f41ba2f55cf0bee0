/*
 * Turns a command line into a desktop entry in the autostart folder, and removes or inspects that
 * entry. Writing builds the whole text in memory first, then hands it to the atomic file writer.
 * Writing, removing and checking share one identifier test and answer false when it fails. Nothing
 * is remembered between calls; the file on disk is the state.
 */
#include "Platform/Desktop/ZarnAutostartEntry.hpp"

#include <limits>
#include <optional>
#include <sstream>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

namespace {

// The identifier names a file in the folder: nothing that could leave it.
bool isSafeIdentifier(std::string_view identifier) {
    // Refusing a leading dot covers ".." as well as hidden files; a NUL would cut the path short
    // at the system call.
    return !identifier.empty() && identifier.front() != '.' && identifier.find('/') == std::string_view::npos &&
           identifier.find('\0') == std::string_view::npos && identifier.find('\n') == std::string_view::npos;
}

// A string value of a desktop entry: backslashes and line breaks escaped.
std::string escapedValue(std::string_view text) {
    std::string escaped;
    for (char character : text) {
        switch (character) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            // Other control characters are dropped. Without the cast, UTF-8 bytes from 0x80 up
            // would be negative where char is signed, and be dropped too.
            if (static_cast<unsigned char>(character) >= 0x20) escaped.push_back(character);
        }
    }
    return escaped;
}

std::string lowercasedASCII(std::string text) {
    for (auto& character : text) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return text;
}

} // namespace

namespace ZarnAutostartEntry {

std::filesystem::path folder() {
    return ZarnPaths::configuration() / "autostart";
}

std::filesystem::path entryPath(std::string_view identifier) {
    return folder() / (std::string(identifier) + ".desktop");
}

// For a\b the first pass gives "a\\b" and the second "a\\\\b". The quotes are always added, so an
// empty argument still counts as one.
std::string execArgument(std::string_view argument) {
    // Quoting rule first, then the string escaping every value gets (so a
    // backslash ends up doubled twice).
    std::string quoted = "\"";
    for (char character : argument) {
        if (character == '"' || character == '`' || character == '$' || character == '\\') {
            quoted.push_back('\\');
            quoted.push_back(character);
        } else if (character == '%') {
            // A single % starts a field code in an Exec line, so a literal one is doubled.
            quoted += "%%";
        } else {
            quoted.push_back(character);
        }
    }
    quoted.push_back('"');
    std::string escaped;
    for (char character : quoted) {
        escaped += character == '\\' ? std::string("\\\\") : std::string(1, character);
    }
    return escaped;
}

std::optional<std::string> desktopFileText(const Entry& entry) {
    if (entry.command.empty()) {
        return std::nullopt;
    }
    std::string exec;
    for (const auto& argument : entry.command) {
        // execArgument passes these characters through unchanged, so they are caught here; one
        // such argument rejects the whole command.
        if (argument.find_first_of("\r\n") != std::string::npos || argument.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        if (!exec.empty()) exec.push_back(' ');
        exec += execArgument(argument);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + escapedValue(entry.name) + "\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool write(const Entry& entry) {
    auto text = desktopFileText(entry);
    // Both checks come before the folder is created, so a refused entry leaves the disk untouched.
    if (!text || !isSafeIdentifier(entry.identifier)) {
        return false;
    }
    try {
        ZarnPaths::ensureDirectory(folder());
        ZarnAtomicFile::write(entryPath(entry.identifier), *text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool remove(std::string_view identifier) {
    if (!isSafeIdentifier(identifier)) {
        return false;
    }
    std::error_code error;
    std::filesystem::remove(entryPath(identifier), error);
    // Looks again instead of using the removal's result, so an entry that never existed also
    // counts as removed.
    return !std::filesystem::exists(entryPath(identifier), error);
}

bool isEnabled(std::string_view identifier) {
    if (!isSafeIdentifier(identifier)) {
        return false;
    }
    const auto contents =
        ZarnFileContents::readRegularFile(entryPath(identifier), std::numeric_limits<std::size_t>::max());
    if (!contents) {
        return false;
    }
    std::istringstream stream(*contents);
    bool inMainGroup = false;
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.front() == '[') {
            // Keys count only under this exact header; another group's header clears the flag.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) continue;
        auto key = line.substr(0, equals);
        auto value = lowercasedASCII(line.substr(equals + 1));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        // One switch-off line settles it, and with neither key present the entry is enabled. Only
        // the value was lowercased: "Hidden=True" matches, "hidden=true" does not.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return true;
}

} // namespace ZarnAutostartEntry
