#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Opening pages, files and folders in the desktop's own applications, through xdg-open.
// The program is started with an argument vector (never a shell) and not waited for.
namespace ZarnWorkspace {

// Starts a program given as argv[0] (searched on PATH) with the rest as its arguments;
// answers whether it started.
using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;

// Opens an absolute URL (a scheme, then ":"); text that is no URL is refused.
bool openURL(std::string_view url);
// Opens a file or folder with its default application (the file manager for a folder).
bool open(const std::filesystem::path& path);
// Shows a file in the file manager: its folder is opened, as xdg-open cannot select an item.
bool revealFile(const std::filesystem::path& file);

// Starts `arguments` (argv[0] searched on PATH unless it holds a "/") through the launcher,
// without waiting for it.
bool launchProgram(const std::vector<std::string>& arguments);

// Tests replace the launcher to see the argument vector; an empty function restores xdg-open.
void setLauncherOverride(Launcher launcher);

} // namespace ZarnWorkspace
