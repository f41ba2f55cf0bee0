#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EndToEnd/Support/DesktopSession.hpp"
#include "Support/SoundServerMonitor.hpp"

namespace sorvik::e2e {

// A PulseAudio server of the session's own on a socket in its home: a null sink as the output and
// a second one standing in for the microphone (its monitor is the default source). The real
// program reaches it through ALSA's pulse plugin, as on a desktop.
//
// A null sink that nobody listens to renders up to two seconds ahead, so a new stream on it waits
// up to that long for its first frames, which a real device never makes it do. listen() puts a
// listener on both monitors at a few milliseconds' latency; a sink that has had one for two
// seconds renders that little ahead, as a device does.
class PrivateSoundServer {
public:
    static constexpr const char* outputSink = "sorvik_out";
    static constexpr const char* microphoneSink = "sorvik_mic";

    // `verbose`: the server logs at its debug level, underruns included.
    explicit PrivateSoundServer(DesktopSession& session, bool verbose = false);
    bool waitUntilReady();
    // What a program needs to play through this server.
    std::vector<std::string> environment() const;
    std::map<std::string, std::string> environmentMap() const;
    // Streams playing into the server now.
    std::size_t playingStreams();
    // Starts the listeners on both monitors (anew) and waits `settle`: two and a half seconds
    // leave each sink running at the listener's latency.
    void listen(std::chrono::milliseconds settle = std::chrono::milliseconds(2500));
    sorvik::test::SoundServerMonitor& output() { return *output_; }
    sorvik::test::SoundServerMonitor& microphone() { return *microphone_; }
    // Plays 48 kHz stereo float samples into the microphone's sink now; returns at once.
    void speak(const std::vector<float>& interleaved);
    // The server's log.
    std::string log() const;

private:
    DesktopSession& session_;
    pid_t pid_ = 0;
    std::filesystem::path runtime_;
    std::string socket_;
    std::unique_ptr<sorvik::test::SoundServerMonitor> output_;
    std::unique_ptr<sorvik::test::SoundServerMonitor> microphone_;
    int spoken_ = 0;
};

} // namespace sorvik::e2e
