/*
 * Runs a PulseAudio process inside a desktop session and controls it with pactl, chrt and pacat
 * commands started through that session. The constructor only launches the server, so
 * waitUntilReady() has to succeed before streams, listeners or spoken samples can count on the
 * socket and the default devices. The runtime folder and socket address fixed at construction feed
 * the environment that the server, the players and the monitors receive.
 */
#include "EndToEnd/Support/PrivateSoundServer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "Support/ProcessSupport.hpp"

namespace sorvik::e2e {
namespace fs = std::filesystem;

PrivateSoundServer::PrivateSoundServer(DesktopSession& session, bool verbose) : session_(session) {
    runtime_ = session.home() / "pulse-runtime";
    fs::create_directories(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    socket_ = "unix:" + (runtime_ / "native").string();
    const std::string sink = " rate=48000 format=float32le channels=2";
    const sorvik::test::ScopedRigPriority ahead;
    // environment() reads runtime_ and socket_, so both have to be set before this call.
    pid_ = session.start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                   "--log-target=stderr", verbose ? "--log-level=debug" : "--log-level=error", "-L",
                   std::string("module-null-sink sink_name=") + outputSink + sink, "-L",
                   std::string("module-null-sink sink_name=") + microphoneSink + sink, "-L",
                   "module-native-protocol-unix auth-anonymous=1 socket=" + (runtime_ / "native").string()},
                  "pulseaudio", environment());
}

bool PrivateSoundServer::waitUntilReady() {
    // The && chain fixes the order: nothing else is sent until the server answers on its socket.
    // The comma operator drops chrt's status, while a failed default sink or source makes the
    // result false.
    return waitUntil([&] { return session_.run({"pactl", "-s", socket_, "info"}).status == 0; }, 10s) &&
           // Its sink threads ask for real-time priority; the thread serving the clients does
           // not, and a busy machine starves it into gaps. Where the machine refuses, it stays.
           (session_.run({"chrt", "--all-tasks", "--rr", "--pid", "10", std::to_string(pid_)}), true) &&
           session_.run({"pactl", "-s", socket_, "set-default-sink", outputSink}).status == 0 &&
           session_.run({"pactl", "-s", socket_, "set-default-source", std::string(microphoneSink) + ".monitor"}).status == 0;
}

std::vector<std::string> PrivateSoundServer::environment() const {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environmentMap()) entries.push_back(name + "=" + value);
    return entries;
}

std::map<std::string, std::string> PrivateSoundServer::environmentMap() const {
    return {{"PULSE_SERVER", socket_}, {"PULSE_RUNTIME_PATH", runtime_.string()}, {"XDG_RUNTIME_DIR", runtime_.string()}};
}

std::size_t PrivateSoundServer::playingStreams() {
    // The short listing prints one line per stream, so three newlines mean three streams and empty
    // output means none.
    const std::string listed = session_.run({"pactl", "-s", socket_, "list", "short", "sink-inputs"}).output;
    return static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n'));
}

void PrivateSoundServer::listen(std::chrono::milliseconds settle) {
    // Both old listeners go before new ones connect, which leaves references taken earlier from
    // output() or microphone() dangling.
    output_.reset();
    microphone_.reset();
    const sorvik::test::ScopedRigPriority ahead;
    output_ = std::make_unique<sorvik::test::SoundServerMonitor>((std::string(outputSink) + ".monitor").c_str(), 2,
                                                                 environmentMap());
    microphone_ = std::make_unique<sorvik::test::SoundServerMonitor>(
        (std::string(microphoneSink) + ".monitor").c_str(), 2, environmentMap());
    std::this_thread::sleep_for(settle);
}

void PrivateSoundServer::speak(const std::vector<float>& interleaved) {
    // The number goes up first, so the first call uses spoken-1.raw and the log speaker-1. A later
    // call cannot overwrite a file that an earlier pacat is still reading.
    const fs::path raw = session_.home() / ("spoken-" + std::to_string(++spoken_) + ".raw");
    // The temporary stream is closed at the end of this statement, so the samples are on file
    // before pacat opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(interleaved.data()),
               static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
    const sorvik::test::ScopedRigPriority ahead;
    session_.start({"pacat", "-s", socket_, "-d", microphoneSink, "--raw", "--format=float32le", "--rate=48000",
                    "--channels=2", "--latency-msec=5", raw.string()},
                   "speaker-" + std::to_string(spoken_), environment());
}

std::string PrivateSoundServer::log() const { return session_.log("pulseaudio"); }

} // namespace sorvik::e2e
