#pragma once

// What a private sound server plays, read from a null sink's monitor with parec as 48 kHz stereo
// 32-bit floats, each frame timed on the steady clock by its arrival. Header-only: the programs
// that use it link the platform library.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Applications/ZarnSearchPath.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/TestSupport.hpp"

namespace sorvik::test {

class SoundServerMonitor {
public:
    static constexpr int rate = 48000;
    using Clock = std::chrono::steady_clock;

    // False outside tests/SorvikCore/run-with-sound-server.sh: the tests that need its server skip then.
    static bool isAvailable() {
        return std::getenv("SORVIK_TEST_SOUND_SERVER_MONITOR") && std::getenv("SORVIK_TEST_PAREC");
    }

    // `source` defaults to the script's null sink's monitor; `environment` names another server
    // (PULSE_SERVER and its neighbours) and `parec` the program, when not the script's.
    explicit SoundServerMonitor(const char* source = std::getenv("SORVIK_TEST_SOUND_SERVER_MONITOR"),
                                int latencyMilliseconds = 20,
                                std::optional<std::map<std::string, std::string>> environment = std::nullopt,
                                std::filesystem::path parec = defaultParec()) {
        recorder_ = ZarnChildProcess::prepare({parec,
                                               {"-d", source,
                                                "--format=float32le", "--rate=48000", "--channels=2", "--raw",
                                                "--latency-msec=" + std::to_string(latencyMilliseconds)},
                                               std::nullopt,
                                               std::move(environment)});
        recorder_->launch();
        pump_ = std::jthread([this] {
            recorder_->pump([this](ZarnChildStream stream, std::span<const char> bytes) {
                if (stream != ZarnChildStream::standardOutput) {
                    return;
                }
                std::lock_guard lock(mutex_);
                pending_.append(bytes.data(), bytes.size());
                const std::size_t whole = pending_.size() / sizeof(float);
                const std::size_t start = received_.size();
                received_.resize(start + whole);
                std::memcpy(received_.data() + start, pending_.data(), whole * sizeof(float));
                pending_.erase(0, whole * sizeof(float));
                // No frame arrives before it is captured: each arrival bounds the first frame's time.
                const auto now = Clock::now();
                const auto sinceFirst = std::chrono::duration_cast<Clock::duration>(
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

    // When the first received frame was captured, on the steady clock.
    Clock::time_point firstFrameTime() const {
        std::lock_guard lock(mutex_);
        return firstFrame_;
    }

    // While recording: the first frame at or after `from` whose left or right sample is above
    // `threshold`, with the time it was captured.
    struct Sound {
        std::size_t frame;
        Clock::time_point time;
    };
    std::optional<Sound> soundAfter(Clock::time_point from, float threshold = 0.01f) const {
        std::lock_guard lock(mutex_);
        if (received_.empty()) return std::nullopt;
        const double offset = from > firstFrame_ ? std::chrono::duration<double>(from - firstFrame_).count() : 0.0;
        const auto first = static_cast<std::size_t>(offset * rate);
        for (std::size_t frame = first; frame * 2 + 1 < received_.size(); ++frame) {
            if (std::fabs(received_[frame * 2]) > threshold || std::fabs(received_[frame * 2 + 1]) > threshold) {
                return Sound{frame, timeOf(frame)};
            }
        }
        return std::nullopt;
    }

    // A copy of the frames from `frame` on (at most `count`), interleaved.
    std::vector<float> frames(std::size_t frame, std::size_t count) const {
        std::lock_guard lock(mutex_);
        const std::size_t begin = std::min(frame * 2, received_.size());
        const std::size_t end = std::min(begin + count * 2, received_.size());
        return {received_.begin() + static_cast<std::ptrdiff_t>(begin), received_.begin() + static_cast<std::ptrdiff_t>(end)};
    }

    // The script's parec, else the first on PATH.
    static std::filesystem::path defaultParec() {
        if (const char* given = std::getenv("SORVIK_TEST_PAREC")) return given;
        for (const auto& folder : ZarnSearchPath::absoluteFolders(std::getenv("PATH"), "/usr/bin:/bin"))
            if (ZarnSearchPath::isExecutableFile(folder / "parec")) return folder / "parec";
        return "/usr/bin/parec";
    }

private:
    Clock::time_point timeOf(std::size_t frame) const {
        return firstFrame_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(frame) / rate));
    }

    mutable std::mutex mutex_;
    Clock::time_point firstFrame_ = Clock::time_point::max();
    std::shared_ptr<ZarnChildProcess> recorder_;
    std::vector<float> received_;
    std::string pending_;
    std::jthread pump_;
};

} // namespace sorvik::test
