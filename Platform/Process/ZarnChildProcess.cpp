/*
 * Runs one child process from launch to reaping while collecting its output. One thread calls
 * launch and then stays in pump, which polls both pipes, the process descriptor and a wake
 * descriptor until reapIfEnded sees the end. Other threads may call terminate, which sends the
 * first signal, sets killDeadline_ and wakes pump to enforce it. The mutex guards the pid, the
 * flags, the deadline and the status; pump uses the pipe descriptors without it, so only one
 * thread may pump.
 */
#include "Platform/Process/ZarnChildProcess.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t readChunkBytes = 65536;
// Without a process descriptor the end of the child is noticed by polling.
constexpr int exitPollMilliseconds = 20;

// Resetting to -1 makes a second call harmless, as pump and the destructor may both reach the same
// descriptor.
void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// Leaves out inherited entries that an override replaces, so no overridden name appears twice.
// With PATH=/bin and HOME=/x inherited and PATH overridden by /opt, the result is HOME=/x,
// PATH=/opt.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!overrides.contains(std::string(name))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into `texts`, which
// must neither change nor go away while they are in use.
std::vector<char*> pointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// An exit with code 3 gives {true, 3}; an end by SIGKILL gives {false, 9}.
ZarnTerminationStatus statusFromWait(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        return {false, WTERMSIG(waitStatus)};
    }
    return {true, WEXITSTATUS(waitStatus)};
}

// Reads what the pipe holds now. False once the writer side has closed.
bool readAvailable(int descriptor, ZarnChildStream stream, const ZarnChildProcess::OutputHandler& onOutput) {
    std::array<char, readChunkBytes> buffer;
    while (true) {
        ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count > 0) {
            if (onOutput) {
                // The span points into the local buffer, so the handler must copy whatever it
                // wants to keep.
                onOutput(stream, std::span<const char>(buffer.data(), static_cast<size_t>(count)));
            }
            continue;
        }
        if (count == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        // An empty pipe is the normal way out and keeps the stream open. Other read errors count
        // as closed, so the caller stops watching the descriptor.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

std::shared_ptr<ZarnChildProcess> ZarnChildProcess::prepare(ZarnSpawnRequest request) {
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ZarnChildProcess>(new ZarnChildProcess(std::move(request)));
}

ZarnChildProcess::ZarnChildProcess(ZarnSpawnRequest request) : request_(std::move(request)) {
    // If this fails the descriptor is -1, which pump and wake both skip.
    wakeDescriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ZarnChildProcess::~ZarnChildProcess() {
    if (launched_ && !reaped_) {
        // Nobody waits for it any more: end it rather than leave a zombie.
        ::kill(pid_, SIGKILL);
        int waitStatus = 0;
        while (::waitpid(pid_, &waitStatus, 0) < 0 && errno == EINTR) {
        }
    }
    closeDescriptor(outputDescriptor_);
    closeDescriptor(errorDescriptor_);
    closeDescriptor(pidDescriptor_);
    closeDescriptor(wakeDescriptor_);
}

bool ZarnChildProcess::launch() {
    // Held across the whole spawn, so a concurrent terminate either comes first and prevents the
    // start, or finds a valid pid to signal.
    std::lock_guard lock(mutex_);
    if (terminateRequested_) {
        return false;
    }
    if (launched_) {
        throw std::logic_error("child process launched twice");
    }

    int outputPipe[2];
    int errorPipe[2];
    // Close-on-exec keeps these descriptors out of children started elsewhere in the process. The
    // copies that dup2 makes as the child's output and error lose the flag and stay open.
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        // Saved because the close calls may overwrite errno.
        int error = errno;
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        throw std::system_error(error, std::generic_category(), "pipe");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    if (request_.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, request_.workingDirectory->c_str());
    }

    // The child starts with no blocked signals and the usual dispositions, even
    // when this process ignores SIGPIPE or blocks signals on its threads.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaultSignals, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A relative executable names a file from the caller's folder, not from the
    // child's working folder (which posix_spawn enters first).
    std::error_code absoluteError;
    auto executable = request_.executable.is_relative() ? std::filesystem::absolute(request_.executable, absoluteError)
                                                        : request_.executable;

    std::vector<std::string> argumentTexts;
    // By convention the program is its own first argument; the caller's arguments follow from
    // index 1.
    argumentTexts.push_back(executable.string());
    argumentTexts.insert(argumentTexts.end(), request_.arguments.begin(), request_.arguments.end());
    auto argumentPointers = pointerList(argumentTexts);

    // Declared outside the condition because the strings and pointers must live until posix_spawn
    // returns. Without overrides the child simply gets this process's environment.
    std::vector<std::string> environmentTexts;
    std::vector<char*> environmentPointers;
    char** environment = environ;
    if (request_.environment) {
        environmentTexts = mergedEnvironment(*request_.environment);
        environmentPointers = pointerList(environmentTexts);
        environment = environmentPointers.data();
    }

    pid_t child = -1;
    // posix_spawn returns the error number instead of setting errno, and unlike posix_spawnp it
    // does not search PATH.
    int result = ::posix_spawn(&child, executable.c_str(), &actions, &attributes,
                               argumentPointers.data(), environment);
    // The parent's copies of the write ends are closed below as well: a pipe reports its end only
    // when no writer is left, and this process would count as one.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (result != 0) {
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        throw std::system_error(result, std::generic_category(), executable.string());
    }

    pid_ = child;
    launched_ = true;
    // From here the object owns the read ends. They become non-blocking so that readAvailable can
    // read until the pipe is empty without getting stuck.
    outputDescriptor_ = outputPipe[0];
    errorDescriptor_ = errorPipe[0];
    ::fcntl(outputDescriptor_, F_SETFL, ::fcntl(outputDescriptor_, F_GETFL) | O_NONBLOCK);
    ::fcntl(errorDescriptor_, F_SETFL, ::fcntl(errorDescriptor_, F_GETFL) | O_NONBLOCK);
    // Becomes readable when the child ends, which lets pump sleep in poll. Where the kernel lacks
    // the call it stays -1 and pump checks at short intervals.
    pidDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    return true;
}

// Collects the exit status without waiting. This happens under the lock so that terminate never
// signals a pid already released to the system.
bool ZarnChildProcess::reapIfEnded() {
    std::lock_guard lock(mutex_);
    if (!launched_ || reaped_) {
        return reaped_;
    }
    int waitStatus = 0;
    pid_t result = ::waitpid(pid_, &waitStatus, WNOHANG);
    if (result == pid_) {
        reaped_ = true;
        status_ = statusFromWait(waitStatus);
    } else if (result < 0 && errno == ECHILD) {
        // Reaped behind our back (SIGCHLD ignored by the host): no status to tell.
        reaped_ = true;
        // A real exit code lies between 0 and 255, so -1 cannot be mistaken for one.
        status_ = {true, -1};
    }
    if (reaped_) {
        // The pid may now be given to another process, so no kill may remain pending.
        killDeadline_.reset();
    }
    return reaped_;
}

ZarnTerminationStatus ZarnChildProcess::pump(const OutputHandler& onOutput) {
    if (!wasLaunched()) {
        throw std::logic_error("child process pumped before launch");
    }
    while (true) {
        // Checked before reading: once the child has ended, all it wrote is already in the pipes,
        // so one last read of each gets it.
        if (reapIfEnded()) {
            for (int* descriptor : {&outputDescriptor_, &errorDescriptor_}) {
                if (*descriptor >= 0) {
                    auto stream = descriptor == &outputDescriptor_ ? ZarnChildStream::standardOutput
                                                                    : ZarnChildStream::standardError;
                    // The result does not matter here, as the pipe is closed either way, even if a
                    // descendant still holds the other end.
                    readAvailable(*descriptor, stream, onOutput);
                    closeDescriptor(*descriptor);
                }
            }
            std::lock_guard lock(mutex_);
            return status_;
        }

        // Rebuilt each round, because a pipe that has closed must drop out; poll would otherwise
        // report its hang-up at once every time.
        std::vector<pollfd> watched;
        if (outputDescriptor_ >= 0) watched.push_back({outputDescriptor_, POLLIN, 0});
        if (errorDescriptor_ >= 0) watched.push_back({errorDescriptor_, POLLIN, 0});
        if (pidDescriptor_ >= 0) watched.push_back({pidDescriptor_, POLLIN, 0});
        if (wakeDescriptor_ >= 0) watched.push_back({wakeDescriptor_, POLLIN, 0});

        int timeout = pidDescriptor_ >= 0 ? -1 : exitPollMilliseconds;
        {
            std::lock_guard lock(mutex_);
            if (killDeadline_) {
                // Rounded up so that poll does not wake just short of the deadline and spin. With
                // 0.4 ms left it waits 1 ms; once the deadline has passed, it waits 0.
                auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                    *killDeadline_ - std::chrono::steady_clock::now());
                int untilKill = static_cast<int>(std::max<int64_t>(0, remaining.count()));
                timeout = timeout < 0 ? untilKill : std::min(timeout, untilKill);
            }
        }

        int ready = ::poll(watched.data(), watched.size(), timeout);
        // A wait interrupted by a signal is no failure; the loop goes round and checks everything
        // again.
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }

        for (const auto& entry : watched) {
            // The process descriptor has no branch below: its event only ends the wait, and
            // reapIfEnded at the top of the loop does the rest.
            if (entry.revents == 0) continue;
            if (entry.fd == outputDescriptor_) {
                if (!readAvailable(outputDescriptor_, ZarnChildStream::standardOutput, onOutput)) {
                    closeDescriptor(outputDescriptor_);
                }
            } else if (entry.fd == errorDescriptor_) {
                if (!readAvailable(errorDescriptor_, ZarnChildStream::standardError, onOutput)) {
                    closeDescriptor(errorDescriptor_);
                }
            } else if (entry.fd == wakeDescriptor_) {
                // Reading sets the counter back to zero; otherwise the descriptor would stay
                // readable and poll would never sleep again.
                eventfd_t ignored;
                ::eventfd_read(wakeDescriptor_, &ignored);
            }
        }

        std::lock_guard lock(mutex_);
        // Clearing the deadline afterwards means the kill signal is sent once per deadline. The
        // next rounds then wait for the child to end.
        if (killDeadline_ && std::chrono::steady_clock::now() >= *killDeadline_ && !reaped_) {
            ::kill(pid_, SIGKILL);
            killDeadline_.reset();
        }
    }
}

void ZarnChildProcess::terminate(std::chrono::milliseconds grace) {
    std::lock_guard lock(mutex_);
    if (reaped_) {
        return;
    }
    // Set before the launch check, since launch reads this flag to refuse the start.
    terminateRequested_ = true;
    if (!launched_) {
        return;
    }
    // The pid cannot have been reused: it is reaped only under this lock.
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    // A repeated call can only bring the kill forward. With 3 s of grace asked at 0 s and 500 ms
    // at 1 s, the deadline moves from 3 s to 1.5 s; a later one is ignored.
    if (!killDeadline_ || deadline < *killDeadline_) {
        killDeadline_ = deadline;
    }
    // pump may be asleep without a timeout; waking it makes it work out a new one from the
    // deadline.
    wake();
}

// A write made while pump is not in poll is not lost, as the descriptor stays readable until it is
// read.
void ZarnChildProcess::wake() {
    if (wakeDescriptor_ >= 0) {
        ::eventfd_write(wakeDescriptor_, 1);
    }
}

// A child that has ended but is not yet reaped still counts as running.
bool ZarnChildProcess::isRunning() const {
    std::lock_guard lock(mutex_);
    return launched_ && !reaped_;
}

bool ZarnChildProcess::wasLaunched() const {
    std::lock_guard lock(mutex_);
    return launched_;
}

bool ZarnChildProcess::terminationRequested() const {
    std::lock_guard lock(mutex_);
    return terminateRequested_;
}

// It is -1 before the launch and keeps its value after reaping, when the system may already use
// the number for another process.
pid_t ZarnChildProcess::pid() const {
    std::lock_guard lock(mutex_);
    return pid_;
}
