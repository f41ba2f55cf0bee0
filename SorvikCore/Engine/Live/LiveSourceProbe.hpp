#pragma once

#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"

#include <atomic>
#include <memory>
#include <string>

class LiveAudioFileReader;

// Learns one source's facts on a decoder thread, so scheduling finds them known.
class LiveSourceProbe final : public LiveDecoderPool::Job {
public:
    LiveSourceProbe(std::string path, LiveSourceCatalog& catalog) : path_(std::move(path)), catalog_(catalog) {}

    // Opens the file for decoding and records what the open learned (or that it failed) in the
    // catalog; nothing when it cannot be played.
    static std::unique_ptr<LiveAudioFileReader> open(const std::string& path, LiveSourceCatalog& catalog);

    // Waits behind every segment that needs its decoder.
    Plan plan(std::uint64_t) const noexcept override;
    void work(std::stop_token stop) override;

private:
    const std::string path_;
    LiveSourceCatalog& catalog_;
    std::atomic<bool> isDone_{false};
};

inline std::shared_ptr<LiveDecoderPool::Job> makeSourceProbe(const std::string& path, LiveSourceCatalog& catalog) {
    return std::make_shared<LiveSourceProbe>(path, catalog);
}
