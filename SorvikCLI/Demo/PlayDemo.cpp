// Plays the demo podcast once through the live engine on the default output device,
// printing the meters twice a second: the `make run` check that playback reaches the
// speakers. Part of the build tree only. Usage: sorvik-play-demo <demo.wav>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <demo.wav>\n", argv[0]);
        return 2;
    }
    try {
        const auto info = AudioDSPEngine::inspectAudioFile(argv[1]);
        auto project = SorvikProject::starterSession();
        project.sampleRate = info.sampleRate;
        project.tracks.front().clips.push_back(AudioClip(ZarnUUID::random(), "Demo", argv[1], 0, info.duration,
                                                         info.duration, 0, 0, 0, 0, 1, 0));
        SorvikAudioEngine engine;
        engine.play(project, 0);
        const auto started = std::chrono::steady_clock::now();
        // The studio's transport ticks at 60 Hz; half a second is enough for a printout.
        while (!engine.hasReachedPlaybackEnd() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const double position = engine.currentPlaybackTime();
            if (position <= 0) {
                continue; // the device has not played the first frame yet
            }
            const auto meters = engine.currentMeters();
            std::printf("  %5.2f s  peak L %6.1f dB  R %6.1f dB  momentary %6.1f LUFS\n", position,
                        meters.leftPeakDB, meters.rightPeakDB, meters.momentaryLUFS);
            std::fflush(stdout);
        }
        engine.stopPlayback();
        engine.tearDown();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error: %s\n", error.what());
        return 1;
    }
}
