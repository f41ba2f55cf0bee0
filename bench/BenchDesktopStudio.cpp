/*
 * Runs the studio program inside a private desktop session and reads back what it left on disk.
 * StudioDesktop sends keys, focus and clicks by running xdotool in the session. StudioRun borrows
 * a desktop, starts the program with the sound server's environment and keeps the pid and window.
 * launch has to come before quit, which waits on the pid that launch stored.
 */
#include "BenchDesktopStudio.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Time/ZarnISO8601.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"

namespace bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Members are built in the order they are declared, so the server gets a finished session. A
// server that never becomes ready ends construction with its own log in the message.
StudioDesktop::StudioDesktop(bool verbose) : server(session, verbose) {
    if (!server.waitUntilReady()) throw std::runtime_error("the sound server did not start:\n" + server.log());
}

void StudioDesktop::keys(const std::string& combination) {
    session.run({"xdotool", "key", "--clearmodifiers", combination});
}

void StudioDesktop::focus(sorvik::e2e::X11Display::Window window) {
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
    std::this_thread::sleep_for(300ms);
}

void StudioDesktop::clickAt(int x, int y) {
    session.run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

bool StudioRun::launch(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The pid is stored before the wait for the window, so it is set even when launch answers
    // false.
    pid = desktop.session.start(argv, "studio", desktop.server.environment());
    const auto found = desktop.display.waitForWindow(studioTitle, 20s);
    if (!found) return false;
    window = *found;
    std::this_thread::sleep_for(3s);
    desktop.focus(window);
    return true;
}

double StudioRun::quit() {
    // Taken before the shortcut is sent, so the figure includes the time spent sending it.
    const auto pressed = std::chrono::steady_clock::now();
    desktop.keys("ctrl+q");
    desktop.session.waitForExit(pid, 15s);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
}

fs::path StudioRun::logFile() const { return desktop.session.dataHome() / "Tindralux/Sorvik/logs/sorvik.log"; }
fs::path StudioRun::recordings() const { return desktop.session.dataHome() / "Tindralux/Sorvik/Recordings"; }
fs::path StudioRun::autosave() const {
    return desktop.session.dataHome() / "Tindralux/Sorvik/Projects" / SorvikProjectStore::autosaveFileName;
}

// Reads the whole log and lets each later match replace the earlier one, so the answer is the last
// match in file order. `message` may be any part of the logged text. Lines that are not JSON or
// lack a field throw and are skipped.
std::optional<std::chrono::system_clock::time_point> StudioRun::logged(const std::string& message) const {
    std::ifstream lines(logFile());
    std::optional<std::chrono::system_clock::time_point> found;
    for (std::string line; std::getline(lines, line);) {
        try {
            const auto entry = nlohmann::json::parse(line);
            if (entry.at("message").get<std::string>().find(message) == std::string::npos) continue;
            if (const auto when = ZarnISO8601::parse(entry.at("timestamp").get<std::string>())) found = *when;
        } catch (const std::exception&) {
        }
    }
    return found;
}

// Newest means the path that sorts last, not the file time. With the error code, a missing folder
// gives no take instead of an exception.
std::optional<fs::path> StudioRun::newestTake() const {
    std::optional<fs::path> newest;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(recordings(), error))
        if (entry.path().extension() == ".wav" && (!newest || entry.path() > *newest)) newest = entry.path();
    return newest;
}

} // namespace bench

// The desktop session's scratch folders; the test programs have theirs from their support library.
namespace sorvik::test {
std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / ("sorvik-bench-" + prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}
} // namespace sorvik::test
