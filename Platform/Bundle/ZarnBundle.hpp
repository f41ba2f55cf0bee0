#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A bundle folder: bin/ with the programs, Info.plist and Resources/.
class ZarnBundle {
public:
    explicit ZarnBundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The running program's bundle: the override if one is set, else the
    // folder named by $SORVIK_BUNDLE, else the folder above the folder of the
    // real executable (/proc/self/exe, links resolved).
    static ZarnBundle main();
    // For tests; an empty path clears the override.
    static void setMainOverride(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return folder_; }

    // A string of Info.plist (read with libplist, XML or binary); nothing when
    // the file, the key or a string under it is missing.
    std::optional<std::string> infoValue(std::string_view key) const;

    std::filesystem::path resourcesDirectory() const { return folder_ / "Resources"; }
    // "<Resources>/<name>.<extension>" (an empty extension adds no dot) when it
    // is a regular file.
    std::optional<std::filesystem::path> resourcePath(std::string_view name, std::string_view extension) const;

private:
    std::filesystem::path folder_;
};
