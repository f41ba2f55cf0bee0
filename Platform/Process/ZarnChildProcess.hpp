#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

// What to start: the executable itself (never a shell), its arguments and,
// optionally, a working folder and environment entries that are added to or
// replace the caller's own.
struct ZarnSpawnRequest {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<std::map<std::string, std::string>> environment;
};

// How a child ended: its exit code, or the number of the signal that ended it.
struct ZarnTerminationStatus {
    bool exitedNormally = true;
    int32_t code = 0;
};

enum class ZarnChildStream { standardOutput, standardError };

// A child process on posix_spawn: standard input from /dev/null, standard output
// and standard error each on a pipe of their own. It is prepared first and
// launched later, so a caller can hand it to a canceller before it runs; a
// termination asked for before the launch keeps it from ever starting.
class ZarnChildProcess {
public:
    using OutputHandler = std::function<void(ZarnChildStream stream, std::span<const char> bytes)>;

    static std::shared_ptr<ZarnChildProcess> prepare(ZarnSpawnRequest request);
    ~ZarnChildProcess();

    ZarnChildProcess(const ZarnChildProcess&) = delete;
    ZarnChildProcess& operator=(const ZarnChildProcess&) = delete;

    // Starts the child. False when a termination was asked for first (nothing
    // was started). A failure to start throws std::system_error with the
    // system's reason.
    bool launch();

    // Reads both pipes as the child writes (so a chatty child never blocks on a
    // full pipe) until the child has ended, then takes what is left in the
    // pipes without waiting for descendants that may still hold them open.
    // Runs on the calling thread; `onOutput` is called there.
    ZarnTerminationStatus pump(const OutputHandler& onOutput);

    // Sends the terminate signal and, when the child is still there after
    // `grace`, the kill signal. Before the launch it only records the request.
    // Safe from any thread; does nothing once the child has been reaped.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(3));

    bool isRunning() const;
    bool wasLaunched() const;
    bool terminationRequested() const;
    pid_t pid() const;

private:
    explicit ZarnChildProcess(ZarnSpawnRequest request);
    bool reapIfEnded();
    void wake();

    ZarnSpawnRequest request_;
    mutable std::mutex mutex_;
    pid_t pid_ = -1;
    int pidDescriptor_ = -1;
    int outputDescriptor_ = -1;
    int errorDescriptor_ = -1;
    int wakeDescriptor_ = -1;
    bool launched_ = false;
    bool reaped_ = false;
    bool terminateRequested_ = false;
    std::optional<std::chrono::steady_clock::time_point> killDeadline_;
    ZarnTerminationStatus status_;
};
