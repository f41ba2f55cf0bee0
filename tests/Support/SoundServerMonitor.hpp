#pragma once

// What the private sound server of tests/SorvikCore/run-with-sound-server.sh plays, read from its
// null sink's monitor with parec as 48 kHz stereo 32-bit floats. Header-only: the programs that
// use it link the platform library.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/TestSupport.hpp"

namespace sorvik::test {

class SoundServerMonitor {
public:
    static constexpr int rate = 48000;

    // False outside the script: the tests that need the server skip then.
    static bool isAvailable() {
        return std::getenv("SORVIK_TEST_SOUND_SERVER_MONITOR") && std::getenv("SORVIK_TEST_PAREC");
    }

    // `source` defaults to the null sink's monitor.
    explicit SoundServerMonitor(const char* source = std::getenv("SORVIK_TEST_SOUND_SERVER_MONITOR"),
                                int latencyMilliseconds = 20) {
        recorder_ = ZarnChildProcess::prepare({std::getenv("SORVIK_TEST_PAREC"),
                                               {"-d", source,
                                                "--format=float32le", "--rate=48000", "--channels=2", "--raw",
                                                "--latency-msec=" + std::to_string(latencyMilliseconds)},
                                               std::nullopt,
                                               std::nullopt});
        recorder_->launch();
        pump_ = std::jthread([this] {
            recorder_->pump([this](ZarnChildStream stream, std::span<const char> bytes) {
                if (stream != ZarnChildStream::standardOutput) {
                    return;
                }
                pending_.append(bytes.data(), bytes.size());
                const std::size_t whole = pending_.size() / sizeof(float);
                const std::size_t start = received_.size();
                received_.resize(start + whole);
                std::memcpy(received_.data() + start, pending_.data(), whole * sizeof(float));
                pending_.erase(0, whole * sizeof(float));
                // No frame arrives before it is captured: each arrival bounds the first frame's time.
                const auto now = std::chrono::steady_clock::now();
                const auto sinceFirst = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(received_.size() / 2) / rate));
                firstFrame_ = std::min(firstFrame_, now - sinceFirst);
            });
        });
        // parec needs a moment before its stream records.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~SoundServerMonitor() { stop(); }
    SoundServerMonitor(const SoundServerMonitor&) = delete;
    SoundServerMonitor& operator=(const SoundServerMonitor&) = delete;

    // Ends the recording; interleaved stereo.
    const std::vector<float>& stop() {
        if (pump_.joinable()) {
            recorder_->terminate(std::chrono::seconds(1));
            pump_.join();
        }
        return received_;
    }

    // When the first received frame was captured, on the steady clock (after stop()).
    std::chrono::steady_clock::time_point firstFrameTime() const { return firstFrame_; }

private:
    std::chrono::steady_clock::time_point firstFrame_ = std::chrono::steady_clock::time_point::max();
    std::shared_ptr<ZarnChildProcess> recorder_;
    std::vector<float> received_;
    std::string pending_;
    std::jthread pump_;
};

} // namespace sorvik::test
