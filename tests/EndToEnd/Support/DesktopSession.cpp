/*
 * Builds a private desktop out of real servers and runs programs in it, then takes it all down
 * again. The constructor works in a fixed order, display, session bus, accessibility bus, window
 * manager and optional tray, because each step adds to `environment_` or needs what the earlier
 * ones started. Long-lived programs are recorded in `children_`, where `waitForExit` collects
 * their status and `stopAll` finds what is left to end. Short tools go through `run`, which waits
 * for them itself. Everything is started by `spawn`, whose process groups let a program be
 * signalled together with its helpers.
 */
#include "EndToEnd/Support/DesktopSession.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"

namespace sorvik::e2e {
namespace fs = std::filesystem;

namespace {

struct Spawned {
    pid_t pid = -1;
    int outputFd = -1; // the read end of the child's standard output, when captured
};

// posix_spawn with an argument vector and an environment, in a new process group; standard
// output to `logPath` (or a pipe), standard error to `logPath`, `passFd` kept as descriptor 3.
Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const fs::path& logPath, bool captureOutput, int passFd = -1) {
    // These arrays only point into `argv` and `environment`, which outlive the call. Both must end
    // in a null pointer.
    std::vector<char*> arguments;
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> variables;
    for (const auto& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the original ends out of the child; the copy made as descriptor 1 stays
    // open. The reader thus sees end of file once the tool's own output closes.
    if (captureOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The actions run in the order they are added. Descriptor 2 must be the log before it is
    // copied to 1, or standard output would go to the test's own standard error. Appending lets
    // several runs share one log.
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means a new group numbered like the child's pid, which is why `kill(-pid, ...)`
    // elsewhere reaches the program and its helpers.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    // A signal mask is inherited, so it is emptied here: a SIGTERM blocked in the test would
    // otherwise stay blocked in the program.
    posix_spawnattr_setsigmask(&attributes, &none);
    Spawned spawned;
    // The program is looked up on the test process's own PATH; the PATH in `environment` serves
    // what the program starts later. The result is an error number, 0 for success.
    const int failed = posix_spawnp(&spawned.pid, arguments[0], &actions, &attributes, arguments.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held the write end, its reads would never meet end of file.
    if (captureOutput) ::close(pipeEnds[1]);
    if (failed != 0) {
        if (captureOutput) ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    spawned.outputFd = pipeEnds[0];
    return spawned;
}

// A file that cannot be opened reads as an empty string.
std::string readAll(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The condition is tried before the clock is read, so even a timeout of zero gives it one
        // chance. `isRunning` depends on that.
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
}

DesktopSession::DesktopSession(DesktopOptions options) {
    root_ = test::makeTemporaryDirectory("desktop");
    home_ = root_ / "home";
    for (const fs::path& folder : {home_ / ".local/share", home_ / ".config", home_ / ".cache", home_ / "run",
                                   root_ / "bin", root_ / "logs"})
        fs::create_directories(folder);
    // The XDG rules ask for a runtime folder that only its owner can enter, whatever the umask
    // made of it.
    fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    // Revealing a file must not start a real file manager.
    const fs::path opener = root_ / "bin" / "xdg-open";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable. The session's bin folder comes first in PATH, so this script is found
    // ahead of a system one.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$HOME/xdg-open.log\"\n";
    fs::permissions(opener, fs::perms::owner_all);

    environment_ = {
        "HOME=" + home_.string(),
        "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
        "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
        "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
        "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
        "PATH=" + (root_ / "bin").string() + ":/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        // Widgets are found by name through the accessibility bus.
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
        "QT_QPA_PLATFORM=xcb",
    };

    // The server picks a free display and writes its number to descriptor 3. It runs ahead of
    // ordinary work: what it delays reaches the program late, which is not the program's doing.
    const auto number = [&] {
        const sorvik::test::ScopedRigPriority ahead;
        return startReporting(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"}, "xvfb");
    }();
    if (!number) throw std::runtime_error("Xvfb did not start: " + log("xvfb"));
    display_ = ":" + *number;
    // Set before the bus daemon starts, because services the daemon launches inherit its
    // environment.
    environment_.push_back("DISPLAY=" + display_);

    // A session bus of its own: nothing meets another engineer's studio or desktop.
    const auto address = startReporting({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, "dbus");
    if (!address) throw std::runtime_error("dbus-daemon did not start: " + log("dbus"));
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + *address);
    // Qt joins the accessibility bus only when it is already there.
    const ToolRun accessibility = run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                       "org.a11y.Bus.GetAddress"});
    const auto quoted = accessibility.output.find('"');
    if (accessibility.status != 0 || quoted == std::string::npos)
        throw std::runtime_error("the accessibility bus did not start");
    // Takes what stands between the first and the last quote. In `string "unix:path=/tmp/b"` they
    // are at 7 and 24, so 16 characters are taken from position 8.
    accessibilityBus_ = accessibility.output.substr(quoted + 1, accessibility.output.rfind('"') - quoted - 1);

    start({"openbox"}, "openbox");
    // `start` returns as soon as the process exists. The window manager is ready only once it has
    // set this property on the root window; until then `xprop` reports no window id.
    const bool managed = waitUntil([this] {
        return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") != std::string::npos;
    });
    if (!managed) throw std::runtime_error("openbox did not start: " + log("openbox"));
    if (options.statusArea) {
        start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"}, "trayer");
        // `xdotool search` prints the ids of matching windows, so any output means the tray has
        // its window.
        const bool tray = waitUntil([this] { return !run({"xdotool", "search", "--class", "trayer"}).output.empty(); });
        if (!tray) throw std::runtime_error("trayer did not start: " + log("trayer"));
    }
}

DesktopSession::~DesktopSession() {
    // Programs must be gone before the folder is removed, or they could still write into it. With
    // the variable set, even to nothing, the folder stays for inspection.
    stopAll();
    if (!std::getenv("SORVIK_KEEP_TEST_HOME")) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

std::optional<std::string> DesktopSession::startReporting(const std::vector<std::string>& argv,
                                                          const std::string& name) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    // The server gets the write end as descriptor 3. The parent closes its own copy next, so a
    // server that dies early ends the loop at once rather than after ten seconds.
    const Spawned spawned = spawn(argv, environment_, root_ / "logs" / (name + ".log"), false, ends[1]);
    ::close(ends[1]);
    children_.push_back({spawned.pid, name});
    std::string line;
    pollfd reading{ends[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Short waits bring the loop back to its deadline. The line may come in pieces, "4" and
        // then "2\n", so it is collected until the newline; anything after that is dropped.
        if (::poll(&reading, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, std::size_t(got));
    }
    ::close(ends[0]);
    if (line.find('\n') == std::string::npos) return std::nullopt;
    return line.substr(0, line.find('\n'));
}

// The pointer is good only until the next program is recorded, which may move the vector's
// elements.
DesktopSession::Child* DesktopSession::child(pid_t pid) {
    for (Child& candidate : children_)
        if (candidate.pid == pid) return &candidate;
    return nullptr;
}

pid_t DesktopSession::start(const std::vector<std::string>& argv, const std::string& name,
                            const std::vector<std::string>& extra) {
    // An extra variable replaces the session's own of that name: the program reads the first.
    std::vector<std::string> environment;
    for (const std::string& variable : environment_) {
        // The "=" is kept in the name, so an extra "PATHS=x" does not push out "PATH=...".
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(), [&](const std::string& added) { return added.starts_with(name); }))
            environment.push_back(variable);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    const Spawned spawned = spawn(argv, environment, root_ / "logs" / (name + ".log"), false);
    children_.push_back({spawned.pid, name});
    return spawned.pid;
}

bool DesktopSession::isRunning(pid_t pid) { return !waitForExit(pid, 0ms).has_value(); }

std::optional<int> DesktopSession::waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    // An unknown pid gives no status, just as a timeout does.
    Child* started = child(pid);
    if (!started) return std::nullopt;
    const bool ended = waitUntil(
        [started] {
            // The system hands out an exit status once. It is stored with the child, so later
            // calls get the same answer without another `waitpid`.
            if (started->reaped) return true;
            int status = 0;
            if (::waitpid(started->pid, &status, WNOHANG) != started->pid) return false;
            started->reaped = true;
            started->status = status;
            return true;
        },
        timeout);
    if (!ended) return std::nullopt;
    if (WIFEXITED(started->status)) return WEXITSTATUS(started->status);
    // Follows the shell's convention: a program ended by SIGKILL, signal 9, gives 137.
    return 128 + WTERMSIG(started->status);
}

std::string DesktopSession::log(const std::string& name) const { return readAll(root_ / "logs" / (name + ".log")); }

DesktopSession::ToolRun DesktopSession::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    // The tool is not added to `children_`, since it is reaped before this returns. Only its
    // standard output is captured; errors go to tools.log.
    const Spawned spawned = spawn(argv, environment_, root_ / "logs" / "tools.log", true);
    ToolRun result;
    pollfd reading{spawned.outputFd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&reading, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(spawned.outputFd, buffer, sizeof buffer);
        // Reading while the tool runs keeps it from blocking on a full pipe. End of file, not
        // exit, ends the loop.
        if (got <= 0) open = false;
        else result.output.append(buffer, std::size_t(got));
    }
    ::close(spawned.outputFd);
    // `open` still true means the time ran out, so the whole group is killed before the wait
    // below.
    if (open) ::kill(-spawned.pid, SIGKILL);
    int status = 0;
    ::waitpid(spawned.pid, &status, 0);
    // Unlike `waitForExit`, a timeout and a death by signal both give -1; output read so far is
    // kept.
    result.status = open ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return result;
}

void DesktopSession::stopAll() {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        // A reaped pid may already belong to another process, so it must not be signalled.
        if (it->reaped) continue;
        ::kill(-it->pid, SIGTERM);
        // Three seconds to leave in good order, then SIGKILL. The second wait reaps the program.
        if (!waitForExit(it->pid, 3s)) {
            ::kill(-it->pid, SIGKILL);
            waitForExit(it->pid, 3s);
        }
    }
}

} // namespace sorvik::e2e
