/*
 * Checks the null audio device's block sizes, host times, delays, capture and start failures, and
 * that the default PortAudio device either opens or gives a reason. Most tests drive a manual
 * device with render() or capture() on a manual clock, so their timing is exact and does not
 * depend on the machine. The real-time test instead waits for callbacks from the device's own
 * thread, with a time limit. The callbacks record what they receive, and the expected numbers
 * follow from the sample rate and the block size.
 */
#include "Platform/Audio/AudioDeviceError.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Audio/PortAudioDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

struct RenderCall {
    std::size_t frameCount;
    std::uint64_t hostTime;
};

} // namespace

TEST(NullAudioDevice, ManualRenderRunsBlocksAndAdvancesTheClockByTheFramesRendered) {
    auto clock = std::make_shared<ManualAudioClock>(5'000'000'000);
    auto device = NullAudioDevice::manual({{48000, 2}, {44100, 1}, 480}, clock);
    std::vector<RenderCall> calls;
    device->startOutput([&](float* samples, std::size_t frames, int channels, std::uint64_t hostTime) {
        calls.push_back({frames, hostTime});
        for (std::size_t index = 0; index < frames * static_cast<std::size_t>(channels); ++index) {
            samples[index] = 0.25f;
        }
    });
    std::vector<float> output;
    // With blocks of 480, 1000 frames split into 480, 480 and a short last block of 40.
    device->render(1000, &output);

    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].frameCount, 480u);
    EXPECT_EQ(calls[2].frameCount, 40u);
    EXPECT_EQ(calls[0].hostTime, 5'000'000'000u);
    // One block lasts 480 / 48000 s = 10 ms, so the second starts 10,000,000 ns after the first.
    EXPECT_EQ(calls[1].hostTime, 5'010'000'000u);
    // 1000 / 48000 s is 20.833333 ms, cut to whole nanoseconds. The clock moves by the frames
    // rendered, not by three full blocks.
    EXPECT_EQ(clock->nowNanoseconds(), 5'020'833'333u);
    // 1000 frames of two channels make 2000 interleaved samples.
    ASSERT_EQ(output.size(), 2000u);
    EXPECT_FLOAT_EQ(output.back(), 0.25f);

    device->stopOutput();
    EXPECT_FALSE(device->isOutputRunning());
    // Rendering while stopped still fills the buffer, but with silence and without a callback: the
    // last sample was 0.25 before and is 0 now.
    device->render(10, &output);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_FLOAT_EQ(output.back(), 0.0f);
}

TEST(NullAudioDevice, StartupDelayAndOutputLatencyActLikeASoundServer) {
    // The first callback comes 0.9 s after the start; each block is heard 0.5 s after it runs.
    auto clock = std::make_shared<ManualAudioClock>(1'000'000'000);
    NullAudioDevice::Options options{{48000, 2}, {48000, 1}, 480};
    options.startupDelaySeconds = 0.9;
    options.outputLatencySeconds = 0.5;
    auto device = NullAudioDevice::manual(options, clock);
    std::vector<RenderCall> calls;
    device->startOutput([&](float* samples, std::size_t frames, int, std::uint64_t hostTime) {
        calls.push_back({frames, hostTime});
        std::fill_n(samples, frames * 2, 1.0f);
    });
    std::vector<float> output;
    device->render(48000, &output);

    // The delay takes 0.9 x 48000 = 43200 of the 48000 frames. The remaining 4800 make ten blocks
    // of 480.
    ASSERT_EQ(calls.size(), 10u);
    // The host time says when the block is heard, not when it is rendered: 1.0 s on the clock,
    // plus 0.9 s delay, plus 0.5 s latency, gives 2.4 s.
    EXPECT_EQ(calls.front().hostTime, 1'000'000'000u + 900'000'000u + 500'000'000u);
    // Frame 43199 is the last silent one and frame 43200 the first with sound; the factor 2 picks
    // the left sample of a stereo frame.
    EXPECT_EQ(output[(43200 - 1) * 2], 0.0f);
    EXPECT_EQ(output[43200 * 2], 1.0f);

    // Restarting the output waits again.
    device->stopOutput();
    device->startOutput([&](float*, std::size_t frames, int, std::uint64_t hostTime) { calls.push_back({frames, hostTime}); });
    // Exactly the delay's 43200 frames pass without a callback, so the count stays at 10 until the
    // next 480 frames bring the eleventh.
    device->render(43200);
    EXPECT_EQ(calls.size(), 10u);
    device->render(480);
    EXPECT_EQ(calls.size(), 11u);
}

TEST(NullAudioDevice, CaptureFeedsTheInputSignalWithRunningFrameIndexes) {
    auto device = NullAudioDevice::manual({{48000, 2}, {44100, 2}, 256}, std::make_shared<ManualAudioClock>());
    device->setInputSignal([](float* samples, std::size_t frames, int channels, std::int64_t firstFrame) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < channels; ++channel) {
                // Every sample holds its frame's number since the start of the input. A count that
                // began again with a block would show up as a repeated low number.
                samples[frame * 2 + static_cast<std::size_t>(channel)] = static_cast<float>(firstFrame) + frame;
            }
        }
    });
    std::vector<float> captured;
    device->startInput([&](const float* samples, std::size_t frames, int channels, std::uint64_t) {
        captured.insert(captured.end(), samples, samples + frames * static_cast<std::size_t>(channels));
    });
    // 600 frames are more than two blocks of 256, so the check crosses block borders and includes
    // a partial block.
    device->capture(600);
    ASSERT_EQ(captured.size(), 1200u);
    for (std::size_t frame = 0; frame < 600; ++frame) {
        ASSERT_EQ(captured[frame * 2], static_cast<float>(frame));
    }
}

TEST(NullAudioDevice, RequestedStartFailureThrowsOnceAndLeavesTheStreamStopped) {
    auto device = NullAudioDevice::manual({}, std::make_shared<ManualAudioClock>());
    device->failNextOutputStart("Device unplugged");
    try {
        device->startOutput([](float*, std::size_t, int, std::uint64_t) {});
        FAIL() << "start should fail";
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.description(), "Device unplugged");
    }
    EXPECT_FALSE(device->isOutputRunning());
    // The requested failure is used up by the first attempt, so the same device starts normally
    // now.
    device->startOutput([](float*, std::size_t, int, std::uint64_t) {});
    EXPECT_TRUE(device->isOutputRunning());

    // An input format of zero rate and zero channels stands for a device without input, and
    // starting it has to throw.
    auto silentInput = NullAudioDevice::manual({{48000, 2}, {0, 0}, 512}, std::make_shared<ManualAudioClock>());
    EXPECT_THROW(silentInput->startInput([](const float*, std::size_t, int, std::uint64_t) {}), AudioDeviceError);
}

TEST(NullAudioDevice, RealTimeModeRendersOnItsOwnThreadUntilStopped) {
    const auto threads = [] {
        // Linux lists one entry per thread of the process in this folder, so the distance is the
        // thread count.
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    auto device = NullAudioDevice::realTime({{48000, 2}, {48000, 1}, 480});
    // Atomic because the callback counts on the device's thread while the test reads on its own.
    std::atomic<int> calls{0};
    device->startOutput([&](float*, std::size_t frames, int channels, std::uint64_t) {
        EXPECT_EQ(frames, 480u);
        EXPECT_EQ(channels, 2);
        calls.fetch_add(1);
    });
    // Three blocks of 10 ms need only about 30 ms. The long limit allows for a busy machine and
    // still ends the wait if no callback comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(calls.load(), 3);
    // Counted while the stream runs, so that the count after the stop has to be lower by exactly
    // the one pacing thread.
    const auto runningThreads = threads();
    device->stopOutput();
    const int stopped = calls.load();
    // 50 ms would be time for about five more blocks if the thread were still rendering.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.load(), stopped);
    // With no stream running the pacing thread is gone: an idle device costs nothing.
    EXPECT_EQ(threads(), runningThreads - 1);
}

TEST(PortAudioDevice, OpensTheDefaultOutputOrSaysWhyNot) {
    // Either outcome is fine on a build machine; what matters is a usable device or a reason.
    try {
        const auto device = PortAudioDevice::openDefault();
        EXPECT_TRUE(device->outputFormat().isUsable());
        // Opening a device must not start its stream.
        EXPECT_FALSE(device->isOutputRunning());
    } catch (const AudioDeviceError& error) {
        EXPECT_FALSE(error.description().empty());
    }
}
