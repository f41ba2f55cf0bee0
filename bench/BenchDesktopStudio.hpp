#pragma once
// The real studio on a private desktop with a private PulseAudio server, driven through the X
// server's test extension (xdotool) as the end-to-end tests drive it: what the benchmarks that
// launch the real `Sorvik` share.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/Support/DesktopSession.hpp"
#include "EndToEnd/Support/PrivateSoundServer.hpp"
#include "EndToEnd/Support/X11Display.hpp"

namespace bench {

inline constexpr const char* studioTitle = "Sorvik \u2014 by Tindralux";

// A desktop session and its sound server, ready.
struct StudioDesktop {
    explicit StudioDesktop(bool verbose = false);
    // Key presses as xdotool names them, to the focused window.
    void keys(const std::string& combination);
    void focus(sorvik::e2e::X11Display::Window window);
    // A left click at a screen point.
    void clickAt(int x, int y);

    sorvik::e2e::DesktopSession session;
    sorvik::e2e::PrivateSoundServer server;
    sorvik::e2e::X11Display display{session.display()};
};

// One launch of the studio program in a desktop.
struct StudioRun {
    StudioDesktop& desktop;
    std::string program;
    pid_t pid = -1;
    sorvik::e2e::X11Display::Window window = 0;

    // Starts the program, waits for its window, lets the launch's own work (effect scan,
    // waveforms, loudness) settle for 3 s and focuses the window.
    bool launch(const std::vector<std::string>& arguments);
    // Ctrl+Q, then waits for the process to end: the milliseconds that took.
    double quit();
    std::filesystem::path logFile() const;
    std::filesystem::path recordings() const;
    // The studio's autosaved project of this session's home.
    std::filesystem::path autosave() const;
    // When the log said `message`, on the wall clock, the newest such entry.
    std::optional<std::chrono::system_clock::time_point> logged(const std::string& message) const;
    std::optional<std::filesystem::path> newestTake() const;
};

} // namespace bench
