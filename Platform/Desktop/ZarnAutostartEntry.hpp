#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Start at login through the desktop's XDG autostart folder:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop.
namespace ZarnAutostartEntry {

struct Entry {
    std::string identifier;            // the file's name without ".desktop"
    std::string name;                  // shown by the desktop's session settings
    std::vector<std::string> command;  // the program and its arguments
};

std::filesystem::path folder();
std::filesystem::path entryPath(std::string_view identifier);

// The desktop entry's text; none when the command cannot be written as one
// (empty, or holding a line break).
std::optional<std::string> desktopFileText(const Entry& entry);
// One argument of an Exec line, quoted and escaped as desktop entries demand.
std::string execArgument(std::string_view argument);

// Writes the entry atomically; false (and the folder as it was) on failure.
bool write(const Entry& entry);
// True when no entry is left afterwards.
bool remove(std::string_view identifier);
// An entry exists and is not switched off (Hidden, X-GNOME-Autostart-enabled=false).
bool isEnabled(std::string_view identifier);

} // namespace ZarnAutostartEntry
