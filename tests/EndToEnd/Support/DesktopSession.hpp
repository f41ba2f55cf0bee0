#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sorvik::e2e {

using namespace std::chrono_literals;

// Polls `ready` every few milliseconds until it holds or `timeout` passes.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 10s);

struct DesktopOptions {
    // A status area (an XEmbed tray) beside the window manager.
    bool statusArea = false;
};

// A private desktop for the real program: an Xvfb display of its own (a free number, chosen
// by the server), a small window manager without a status area (openbox), a session bus of
// its own with the accessibility bus started, and a fresh home with its XDG folders. Programs
// are started in it with exactly its environment, each in a process group of its own; the
// session ends all of them, newest first, when it goes. `xdg-open` is a stand-in that writes
// its arguments to `openedLog()`, so nothing real is opened.
class DesktopSession {
public:
    explicit DesktopSession(DesktopOptions options = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path dataHome() const { return home_ / ".local/share"; }
    std::filesystem::path configHome() const { return home_ / ".config"; }
    std::filesystem::path openedLog() const { return home_ / "xdg-open.log"; }
    const std::string& display() const { return display_; }
    const std::vector<std::string>& environment() const { return environment_; }
    const std::string& accessibilityBus() const { return accessibilityBus_; }

    // Starts a program with the session's environment (plus `extra`, "KEY=value", in place of
    // the session's own variable of that name); its output
    // goes to logs/<name>.log in the session's folder.
    pid_t start(const std::vector<std::string>& argv, const std::string& name,
                const std::vector<std::string>& extra = {});
    // Waits for a started program to end: its exit status, none after `timeout`.
    std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout);
    bool isRunning(pid_t pid);
    std::string log(const std::string& name) const;

    struct ToolRun {
        int status = -1;
        std::string output;
    };
    // Runs a tool (xdotool, xclip) in the session to its end, at most `timeout`.
    ToolRun run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s);

private:
    struct Child {
        pid_t pid;
        std::string name;
        bool reaped = false;
        int status = 0;
    };
    Child* child(pid_t pid);
    // Starts a server that writes one line (its display, its address) to descriptor 3: the line.
    std::optional<std::string> startReporting(const std::vector<std::string>& argv, const std::string& name);
    void stopAll();

    std::filesystem::path root_, home_;
    std::string display_;
    std::string accessibilityBus_;
    std::vector<std::string> environment_;
    std::vector<Child> children_;
};

} // namespace sorvik::e2e
