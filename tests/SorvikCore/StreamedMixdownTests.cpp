#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/SorvikExportEngine.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;

// FNV-1a over the samples' bytes, both channels.
std::uint64_t checksum(const StereoPCMBuffer& buffer) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto* channel : {&buffer.left, &buffer.right}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(channel->data());
        for (std::size_t i = 0; i < channel->size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

AudioClip clip(const std::filesystem::path& source, double timelineStart, double duration, double sourceStart,
               double gainDB, double fadeIn, double fadeOut) {
    return AudioClip::stored(ZarnUUID::random(), "clip", source.string(), sourceStart, duration,
                             sourceStart + duration, timelineStart, gainDB, fadeIn, fadeOut, 1, 0);
}

AudioTrack track(std::vector<AudioClip> clips, double volume, double pan, bool muted = false, bool solo = false) {
    return AudioTrack(ZarnUUID::random(), "Track", volume, pan, muted, solo, false, SorvikTrackColor::coral,
                      std::move(clips));
}

// An interview: a host cut into clips with gains and fades (one running past its source's end),
// a guest recorded in mono at 44.1 kHz, a muted music bed and a clip whose file is gone.
struct Interview {
    std::filesystem::path folder;
    SorvikProject project;
};

Interview interview(const char* name) {
    const auto folder = makeTemporaryDirectory(name);
    const auto host = folder / "host.wav";
    const auto guest = folder / "guest.wav";
    const auto bed = folder / "bed.wav";
    audio_test::writeWAV(host, {audio_test::speechLike(14, 48000, 61), audio_test::speechLike(14, 48000, 62)}, 48000,
                         audio_test::WAVEncoding::pcm24);
    audio_test::writeWAV(guest, {audio_test::speechLike(10, 44100, 63)}, 44100, audio_test::WAVEncoding::pcm16);
    audio_test::writeWAV(bed, {audio_test::pinkNoise(12, 48000, 0.1, 64), audio_test::pinkNoise(12, 48000, 0.1, 65)},
                         48000, audio_test::WAVEncoding::pcm16);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    SorvikProject project(ZarnUUID::random(), "Interview", 48000,
                          {track({clip(host, 0.25, 6, 0, -2, 0.3, 0.5), clip(host, 6.5, 4.2, 6.1, 1.5, 0, 1.0),
                                  clip(host, 11, 6, 10, 0, 0.02, 1.5)},
                                 0.9, -0.3),
                           track({clip(guest, 3, 9, 0.5, 3, 0.05, 0.2), clip(guest, 13.4, 2, 0, -6, 0, 0)}, 1.1, 0.4),
                           track({clip(bed, 0, 12, 0, 0, 2, 2)}, 0.3, 0, true),
                           track({clip(folder / "lost.wav", 2, 3, 0, 0, 0, 0)}, 1, 0)},
                          {}, MasteringChainSettings::bypass(), SilenceDetectionConfig(-42, 0.5, 0.1, 0.2), now, now);
    return {folder, project};
}

struct Variant {
    const char* name;
    SorvikProject project;
    std::optional<double> rate;
    bool master;
    std::uint64_t samples; // the checksum of the whole-buffer render's samples, as first made
};

std::vector<Variant> variants(const SorvikProject& base) {
    SorvikProject soloed = base;
    soloed.tracks[1].isSolo = true;
    SorvikProject podcast = base;
    podcast.mastering = makeSettings(MasteringPreset::applePodcasts);
    SorvikProject limiter = base;
    limiter.mastering.limiterEnabled = true;
    limiter.mastering.limiterCeilingDB = -9;
    SorvikProject loud = base;
    loud.mastering.normalizeEnabled = loud.mastering.limiterEnabled = true;
    loud.mastering.targetLUFS = -9; // the soft clip at -6 dB takes loudness away: a second gain
    loud.mastering.limiterCeilingDB = -6;
    SorvikProject soloedPodcast = podcast;
    soloedPodcast.tracks[1].isSolo = true;
    return {{"plain", base, std::nullopt, false, 0x26713162655e1952},
            {"plain at 44.1 kHz", base, 44100.0, false, 0x6cf5e7fbb12d80b},
            {"soloed guest", soloed, std::nullopt, false, 0x7a4e43b34282ba3c},
            {"podcast mastering", podcast, std::nullopt, true, 0x474ed90d8fce2673},
            {"podcast mastering at 44.1 kHz", podcast, 44100.0, true, 0x310a277e27134450},
            {"soloed guest, podcast mastering", soloedPodcast, std::nullopt, true, 0x2c15a3fa2c2931f5},
            {"limiter only", limiter, std::nullopt, true, 0x94ef341adb4c24fe},
            {"two gains", loud, std::nullopt, true, 0x2d0b6f211f5d601f},
            {"mastering off", podcast, std::nullopt, false, 0x26713162655e1952}};
}

} // namespace

TEST(StreamedMixdown, TheWholeBufferRenderKeepsItsSamples) {
    const auto [folder, base] = interview("whole-buffer-samples");
    for (const Variant& variant : variants(base)) {
        const StereoPCMBuffer mix =
            SorvikExportEngine::renderTimelineToBuffer(variant.project, variant.rate, variant.master);
        EXPECT_EQ(checksum(mix), variant.samples) << variant.name;
    }
}
