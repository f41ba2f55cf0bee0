#pragma once

#include <optional>
#include <string>
#include <string_view>

// What an automation URL of the "sorvik" scheme asks the application to do.
struct SorvikURLCommand {
    enum class Kind { openFile, record, studio, playPause, normalize };

    Kind kind;
    std::string path;       // openFile only
    double targetLUFS = 0;  // normalize only, -30 to -8

    static SorvikURLCommand openFile(std::string path);
    static SorvikURLCommand record();
    static SorvikURLCommand studio();
    static SorvikURLCommand playPause();
    static SorvikURLCommand normalize(double targetLUFS);

    bool operator==(const SorvikURLCommand&) const = default;

    // The command of a "sorvik:" URL; nothing for another scheme, an unknown host,
    // or a file path that holds a NUL character.
    static std::optional<SorvikURLCommand> parse(std::string_view url);
};
