#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/Support/AccessibleWidgets.hpp"
#include "EndToEnd/Support/DesktopSession.hpp"
#include "EndToEnd/Support/X11Display.hpp"

namespace sorvik::e2e {

// The real `Sorvik` of the build's bundle in a desktop session, driven as a person drives it:
// keys and typing through the X server's test extension (xdotool), clicks on controls found by
// their names, answers to its panels typed into the panel's name field. Everything waits for
// what it needs with a time limit and says what it waited for when that passes.
class StudioProgram {
public:
    static constexpr const char* windowTitle = "Sorvik \u2014 by Tindralux";

    // `environment` ("KEY=value") goes to every launch; QT_QPA_PLATFORMTHEME there gives the
    // desktop's own panels (GTK's with "gtk3"), whose windows the accessibility bus does not show.
    explicit StudioProgram(DesktopSession& session, std::vector<std::string> environment = {});

    // Starts the program (a second one hands its arguments to the first and ends) and waits for
    // the studio window.
    ::testing::AssertionResult launch(const std::vector<std::string>& arguments = {});
    // Starts the program and returns at once, for a launch that may show no studio window.
    void start(const std::vector<std::string>& arguments = {});
    // Starts another `Sorvik` with the arguments and waits for it to end: its exit status.
    std::optional<int> launchAgain(const std::vector<std::string>& arguments = {});

    X11Display& display() { return display_; }
    AccessibleWidgets& widgets() { return widgets_; }
    X11Display::Window window() const { return window_; }
    pid_t pid() const { return pid_; }

    // Waits as long as the studio's own follow-up to showing its window runs (it asks the window
    // manager again when the window came up minimised or without focus), so what a person does
    // next is not mixed up with it.
    void settle();
    // Key presses as xdotool names them ("ctrl+shift+s", "Return", "alt+F4"), to the focused window.
    void keys(const std::string& combination);
    // A key shortcut of the studio window, once the program holds that window as its active one.
    ::testing::AssertionResult shortcut(const std::string& combination);
    void type(const std::string& text);
    // Clicks the middle of the control named `name` (a push button unless told otherwise).
    ::testing::AssertionResult click(const std::string& name, const std::string& role = "push button");
    // Clicks the middle of a control found before (AccessibleWidgets::find).
    void clickAt(const ScreenRect& control);
    // The timeline toolbar is wider than the timeline beside the inspector: the wheel over its
    // first button scrolls its last ones ("+ Chapter") into view.
    ::testing::AssertionResult scrollToolbarToEnd();
    // Waits for the panel titled `title`, types `path` into its name field, presses Return and
    // waits for the panel to go.
    ::testing::AssertionResult answerPanel(const std::string& title, const std::filesystem::path& path);

    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Alt+F4, as a person closes the window, and the program's end with status 0 within
    // `timeout`; otherwise what the desktop said of the window and focus, and the program's output.
    ::testing::AssertionResult quit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::filesystem::path autosavePath() const;
    // The autosaved project's JSON text, empty while there is none.
    std::string autosave() const;
    // The program's own output so far, for failure messages.
    std::string log() const;
    // The studio's own log (JSON lines), empty while there is none.
    std::string studioLog() const;
    // How many entries of the studio's log have a message that starts with `start`.
    int loggedCount(const std::string& start) const;

private:
    DesktopSession& session_;
    X11Display display_;
    AccessibleWidgets widgets_;
    pid_t pid_ = -1;
    X11Display::Window window_ = 0;
    int launches_ = 0;
    std::vector<std::string> environment_;
    bool qtPanels_ = true;
};

} // namespace sorvik::e2e
