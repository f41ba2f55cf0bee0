/*
 * Starts the studio in a desktop session, sends it input through xdotool and reads back its
 * windows, logs and autosave file. launch() records the process and its window, which
 * waitForExit() and quit() later rely on. Two views decide when input may be sent: the X display
 * tells which window the window manager made active, and the accessibility side tells which window
 * the program itself holds active. Helpers that can fail return an assertion result with a reason,
 * so a test can stop at the step that went wrong.
 */
#include "EndToEnd/Support/StudioProgram.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"

#include "Support/TestSupport.hpp"

namespace sorvik::e2e {
namespace fs = std::filesystem;

namespace {

std::string program() { return (test::bundleDirectory() / "bin" / "Sorvik").string(); }

} // namespace

StudioProgram::StudioProgram(DesktopSession& session, std::vector<std::string> environment)
    : session_(session), display_(session.display()), widgets_(session), environment_(std::move(environment)) {
    // Reads the member because the parameter has been moved from. The name alone decides: an entry
    // with any value after the equals sign turns qtPanels_ off.
    for (const std::string& entry : environment_)
        if (entry.starts_with("QT_QPA_PLATFORMTHEME=")) qtPanels_ = false;
}

void StudioProgram::start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Each start replaces pid_, so after a second one waitForExit() and quit() follow the newer
    // process.
    pid_ = session_.start(argv, "studio", environment_);
}

::testing::AssertionResult StudioProgram::launch(const std::vector<std::string>& arguments) {
    start(arguments);
    // The title has to match exactly. On failure window_ keeps its earlier value, which is 0 if no
    // launch has succeeded.
    const auto window = display_.waitForWindow(windowTitle, std::chrono::seconds(20));
    if (!window) return ::testing::AssertionFailure() << "no studio window appeared\n" << log();
    window_ = *window;
    // The window manager focuses the new window; keys go nowhere before it did.
    if (!waitUntil([this] { return display_.state(window_).active; }, std::chrono::seconds(5)))
        return ::testing::AssertionFailure() << "the studio window never became active";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StudioProgram::shortcut(const std::string& combination) {
    // launch() checks only the window manager's view. This also waits for the program's own view,
    // since a shortcut sent before that could miss the window it is meant for.
    if (!widgets_.waitForActiveWindow("Sorvik", windowTitle))
        return ::testing::AssertionFailure() << "the studio window is not the program's active window for "
                                             << combination;
    keys(combination);
    return ::testing::AssertionSuccess();
}

std::optional<int> StudioProgram::launchAgain(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The process id stays local so that pid_ still names the first program. The first call logs
    // as studio-1, apart from the main program's log.
    const pid_t second = session_.start(argv, "studio-" + std::to_string(++launches_), environment_);
    return session_.waitForExit(second, std::chrono::seconds(15));
}

void StudioProgram::settle() { std::this_thread::sleep_for(3 * SorvikStudioWindowController::mappingDelay); }

void StudioProgram::keys(const std::string& combination) {
    session_.run({"xdotool", "key", "--clearmodifiers", combination});
}

void StudioProgram::type(const std::string& text) { session_.run({"xdotool", "type", "--delay", "4", text}); }

::testing::AssertionResult StudioProgram::click(const std::string& name, const std::string& role) {
    const auto where = widgets_.find("Sorvik", name, role);
    if (!where) return ::testing::AssertionFailure() << "no control named \"" << name << "\" is showing";
    clickAt(*where);
    return ::testing::AssertionSuccess();
}

void StudioProgram::clickAt(const ScreenRect& control) {
    // One xdotool command does both steps: --sync holds the click back until the pointer has
    // arrived at the control.
    session_.run({"xdotool", "mousemove", "--sync", std::to_string(control.centerX()), std::to_string(control.centerY()),
                  "click", "1"});
}

::testing::AssertionResult StudioProgram::scrollToolbarToEnd() {
    const auto toolbar = widgets_.find("Sorvik", "Import Audio", "push button");
    if (!toolbar) return ::testing::AssertionFailure() << "the timeline toolbar is not showing";
    // X delivers wheel steps as button presses, and button 5 is one step down. Twelve steps 20 ms
    // apart take about a quarter of a second.
    session_.run({"xdotool", "mousemove", "--sync", std::to_string(toolbar->centerX()), std::to_string(toolbar->centerY()),
                  "click", "--repeat", "12", "--delay", "20", "5"});
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StudioProgram::answerPanel(const std::string& title, const fs::path& path) {
    const auto panel = display_.waitForWindow(title, std::chrono::seconds(10));
    if (!panel) return ::testing::AssertionFailure() << "no panel titled \"" << title << "\" opened\n" << log();
    // The accessibility check runs only for Qt's panels, as the desktop's own never show up there
    // and waiting for them would always fail.
    if (!waitUntil([&] { return display_.state(*panel).active; }, std::chrono::seconds(5)) ||
        (qtPanels_ && !widgets_.waitForActiveWindow("Sorvik", title)))
        return ::testing::AssertionFailure() << "the panel \"" << title << "\" never became active";
    // The name field (Qt's) or the file list (GTK's open panels) has the focus; all of a proposed
    // name is selected first, since GTK selects it without its ending.
    const auto answer = [&] {
        // With everything selected, the typed path replaces a proposed name instead of being added
        // to it.
        keys("ctrl+a");
        type(path.string());
        keys("Return");
        return display_.waitForWindowGone(title, std::chrono::seconds(10));
    };
    // GTK's chooser completes a typed path on its own timer: on a loaded machine its completion
    // can take the Return meant for the panel, which then stays open with the path in it. That
    // is GTK's, not the studio's, so the path is given once more; whatever the panel takes is
    // still checked by the caller.
    if (!answer() && (qtPanels_ || !answer()))
        return ::testing::AssertionFailure() << "the panel \"" << title << "\" did not take " << path;
    return ::testing::AssertionSuccess();
}

std::optional<int> StudioProgram::waitForExit(std::chrono::milliseconds timeout) {
    return session_.waitForExit(pid_, timeout);
}

::testing::AssertionResult StudioProgram::quit(std::chrono::milliseconds timeout) {
    keys("alt+F4");
    const auto status = waitForExit(timeout);
    // An empty optional does not equal 0, so three cases part here: status 0 succeeds, another
    // status is reported as a bad end, and no status means the program was still running at the
    // timeout.
    if (status == 0) return ::testing::AssertionSuccess();
    if (status) return ::testing::AssertionFailure() << "Alt+F4 ended the studio with status " << *status << "\n" << log();
    // The window and focus are read after the timeout, to tell a key press that went elsewhere
    // from a window that had the focus and stayed open.
    const WindowState window = display_.state(window_);
    const auto focus = session_.run({"xdotool", "getwindowfocus", "getwindowname"});
    return ::testing::AssertionFailure() << "the studio was still running " << timeout.count() << " ms after Alt+F4; its window "
                                         << (window.mapped ? "mapped" : "not mapped") << ", "
                                         << (window.active ? "active" : "not active") << ", the X focus on \""
                                         << focus.output << "\"\n--- openbox ---\n" << session_.log("openbox") << log();
}

fs::path StudioProgram::autosavePath() const {
    return session_.dataHome() / "Tindralux" / "Sorvik" / "Projects" / "autosave.sorvik.json";
}

std::string StudioProgram::autosave() const {
    std::ifstream stream(autosavePath(), std::ios::binary);
    std::ostringstream contents;
    // If the file could not be opened, nothing is copied and only the string stream's fail bit is
    // set, so the result is empty.
    contents << stream.rdbuf();
    return contents.str();
}

std::string StudioProgram::log() const { return "--- Sorvik's output ---\n" + session_.log("studio"); }

std::string StudioProgram::studioLog() const {
    const fs::path file = session_.dataHome() / "Tindralux" / "Sorvik" / "logs" / "sorvik.log";
    return fs::is_regular_file(file) ? test::readFile(file) : std::string();
}

int StudioProgram::loggedCount(const std::string& start) const {
    int count = 0;
    std::istringstream lines(studioLog());
    for (std::string line; std::getline(lines, line);) {
        // With exceptions turned off, a blank or half-written line parses to a discarded value,
        // which is not an object and adds nothing. An object without a message counts as having an
        // empty one, so it matches only an empty start text.
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        count += entry.is_object() && entry.value("message", "").starts_with(start) ? 1 : 0;
    }
    return count;
}

} // namespace sorvik::e2e
