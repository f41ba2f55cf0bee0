/*
 * Opens a source through LiveAudioFileReader and records the outcome in the catalog, as a job
 * whose plan() reports done once work() has run.
 */
#include "SorvikCore/Engine/Live/LiveSourceProbe.hpp"

#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"

#include <limits>

std::unique_ptr<LiveAudioFileReader> LiveSourceProbe::open(const std::string& path, LiveSourceCatalog& catalog) {
    // Taken before the open, so if the file is replaced in between, a lookup with the new identity
    // misses.
    const auto identity = LiveSourceIdentity::of(path);
    if (!identity) {
        // The default identity equals the one work() falls back to, so a missing file already
        // recorded is not tried again.
        catalog.record(path, {{}, std::nullopt});
        return nullptr;
    }
    try {
        auto reader = std::make_unique<LiveAudioFileReader>(path);
        catalog.record(path, {*identity, LiveSourceFacts{reader->sampleRate(), reader->lengthFrames()}});
        return reader;
    } catch (const std::exception&) {
        catalog.record(path, {*identity, std::nullopt});
        return nullptr;
    }
}

LiveDecoderPool::Job::Plan LiveSourceProbe::plan(std::uint64_t) const noexcept {
    if (isDone_.load(std::memory_order_acquire)) {
        return {true, 0, 0};
    }
    return {false, 0, std::numeric_limits<std::uint64_t>::max() - 1};
}

void LiveSourceProbe::work(std::stop_token stop) {
    if (!stop.stop_requested()) {
        // Known by now when a segment of the same file opened it first.
        if (!catalog_.find(path_, LiveSourceIdentity::of(path_).value_or(LiveSourceIdentity{}))) {
            open(path_, catalog_);
        }
    }
    // Set after a stop too, when nothing may have been learned, so plan() still reports done.
    isDone_.store(true, std::memory_order_release);
}
