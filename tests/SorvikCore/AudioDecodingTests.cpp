/*
 * Writes small audio files into a temporary folder, decodes them, and compares the samples,
 * lengths, rates and errors with values known from how the files were made. The fixture makes one
 * stereo source per suite and derives compressed or repackaged copies from it on demand, so tests
 * share files by name and can run in any order or alone. Decoding goes through AudioDSPEngine,
 * either into one buffer or in blocks, and several tests require LiveAudioFileReader to agree with
 * it. The helpers build MP3 and WAV headers byte by byte where a test needs header values that an
 * encoder would not write.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"
#include "SorvikCore/Engine/DSP/MP3GaplessInfo.hpp"
#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using audio_test::WAVEncoding;

namespace {

// Leaves out `skip` samples at each end, where a codec or resampler may still be settling. The
// vector must hold more than 2 * skip samples: the sizes are unsigned, so a shorter one would wrap
// the loop's bound, and an equal one would divide zero by zero.
double rms(const std::vector<float>& samples, std::size_t skip = 0) {
    double sum = 0;
    for (std::size_t i = skip; i < samples.size() - skip; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / (samples.size() - 2 * skip));
}

// Only AudioDSPError is caught, so any other exception type ends the test as an unexpected throw.
// When nothing is thrown, the recorded failure is what counts and the returned kind merely
// completes the function: a case that expects emptyAudio still fails.
AudioDSPError::Kind errorKind(const fs::path& path, std::optional<double> target = std::nullopt) {
    try {
        AudioDSPEngine::loadStereoBuffer(path, target);
    } catch (const AudioDSPError& error) {
        return error.kind();
    }
    ADD_FAILURE() << path << " decoded without an error";
    return AudioDSPError::Kind::emptyAudio;
}

class AudioDecoding : public ::testing::Test {
protected:
    // Runs once for the suite, which is why the folder is static: the tests share the source and
    // whatever was encoded from it.
    static void SetUpTestSuite() {
        folder = new fs::path(sorvik::test::makeTemporaryDirectory("decoding"));
        // One second: a 440 Hz sine at half scale on the left, 1 kHz at a quarter on the right.
        audio_test::writeWAV(path("source.wav"),
                             {audio_test::sine(440, 0.5, 1.0, 44100), audio_test::sine(1000, 0.25, 1.0, 44100)}, 44100,
                             WAVEncoding::float32);
    }
    static void TearDownTestSuite() { delete folder; }

    static fs::path path(const std::string& name) { return *folder / name; }

    // The file name is the whole cache key. The options count only for the first call with a name,
    // so tests that share a name such as pcm24.wav must pass the same options, whichever of them
    // runs first.
    static fs::path encoded(const std::string& name, const std::vector<std::string>& options) {
        const fs::path target = path(name);
        if (!fs::exists(target)) audio_test::ffmpegEncode(path("source.wav"), target, options);
        return target;
    }

    static inline fs::path* folder = nullptr;
};

} // namespace

TEST_F(AudioDecoding, EveryInputFormatDecodesToTwoChannelsInOrder) {
    // A row without a sample rate takes 44100. The lossless formats get a level tolerance of 0.01
    // dB, and the lossy ones more, because their coding changes the level slightly.
    const struct {
        std::string name;
        std::vector<std::string> options;
        double durationTolerance;
        double levelToleranceDB;
        double sampleRate = 44100;
    } cases[] = {
        {"pcm16.wav", {"-c:a", "pcm_s16le"}, 0, 0.01},
        {"pcm24.wav", {"-c:a", "pcm_s24le"}, 0, 0.01},
        {"float.wav", {"-c:a", "pcm_f32le"}, 0, 0.01},
        {"pcm24.aiff", {"-c:a", "pcm_s24be"}, 0, 0.01},
        {"lossless.flac", {"-c:a", "flac"}, 0, 0.01},
        {"lossless.m4a", {"-c:a", "alac"}, 0, 0.01},
        {"aac.m4a", {"-c:a", "aac", "-b:a", "128k"}, 0, 0.3},
        {"lame.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 0, 0.6},
        {"vorbis.ogg", {"-c:a", "libvorbis"}, 0, 0.3},
        // Opus runs at 48 kHz whatever it is given.
        {"speech.opus", {"-c:a", "libopus", "-b:a", "96k"}, 0, 0.3, 48000},
        {"opus.ogg", {"-c:a", "libopus", "-b:a", "96k"}, 0, 0.3, 48000},
    };
    for (const auto& example : cases) {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(encoded(example.name, example.options));
        EXPECT_EQ(buffer.sampleRate, example.sampleRate) << example.name;
        EXPECT_EQ(buffer.left.size(), buffer.right.size()) << example.name;
        // With a tolerance of 0 only the 1e-9 remains, far less than one frame at 48 kHz (about
        // 2e-5 s), so one frame too many or too few fails.
        EXPECT_NEAR(buffer.duration(), 1.0, example.durationTolerance + 1e-9) << example.name;
        // A sine's RMS is its amplitude over the square root of 2, so 0.5 gives about 0.354 and
        // the ratio is 0 dB when the level is kept. The right channel is half as loud as the left,
        // so swapped channels would be about 6 dB off on both sides, well beyond any tolerance in
        // the table.
        EXPECT_NEAR(20 * std::log10(rms(buffer.left, 2048) / (0.5 / std::sqrt(2))), 0, example.levelToleranceDB)
            << example.name;
        EXPECT_NEAR(20 * std::log10(rms(buffer.right, 2048) / (0.25 / std::sqrt(2))), 0, example.levelToleranceDB)
            << example.name;
    }
}

namespace {

// The lag (within `range` frames) at which `decoded` best matches `source`, over a stretch in
// the middle: 0 when the encoder's delay was dropped exactly.
int bestLag(const std::vector<float>& source, const std::vector<float>& decoded, int range) {
    const std::size_t start = source.size() / 2;
    const std::size_t length = 8192;
    int best = 0;
    double bestScore = -1;
    for (int lag = -range; lag <= range; ++lag) {
        double product = 0;
        double energy = 0;
        for (std::size_t index = start; index < start + length; ++index) {
            // The index is made signed before the lag is added, so that a negative lag steps back
            // from it.
            const double value = decoded[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + lag)];
            product += source[index] * value;
            energy += value * value;
        }
        // Dividing by the decoded stretch's own level keeps a louder stretch from winning over a
        // better match. The source's energy is the same for every lag, so it can be left out. The
        // small constant avoids dividing by zero when the stretch is silent.
        const double score = product / std::sqrt(energy + 1e-12);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

} // namespace

TEST_F(AudioDecoding, ALossyFileIsAsLongAsItsAudioWithoutTheEncodersDelayOrPadding) {
    // Lengths that no codec's frame divides, so padding is always there to drop.
    const struct {
        std::string name;
        std::vector<std::string> options;
        int sampleRate;
        std::size_t frames;
    } cases[] = {
        {"gapless.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 88'237},
        {"gapless-mono-lsf.mp3", {"-c:a", "libmp3lame", "-ac", "1", "-b:a", "64k"}, 22050, 33'333},
        // FFmpeg's MP4 writer keeps the edit list in milliseconds unless told a finer scale.
        {"gapless.m4a", {"-c:a", "aac", "-b:a", "128k", "-movie_timescale", "44100"}, 44100, 88'237},
        {"gapless.ogg", {"-c:a", "libvorbis"}, 44100, 88'237},
        {"second.ogg", {"-c:a", "libvorbis"}, 44100, 44'100},
        {"gapless.opus", {"-c:a", "libopus", "-b:a", "128k"}, 48000, 96'011},
        // Opus in MP4: the edit list leaves the pre-skip out already.
        {"gapless-opus.mp4", {"-c:a", "libopus", "-b:a", "128k", "-movie_timescale", "48000"}, 48000, 96'011},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // A rising tone with a beat, so one lag alone matches.
        std::vector<float> tone(example.frames);
        // The phase (300 + 400t)t gives a frequency of 300 + 800t Hz, from 300 Hz to about 1900 Hz
        // after two seconds. The beat moves the level between 0.06 and 0.3 three times a second. A
        // steady tone would match again after every period, and bestLag could then report a wrong
        // lag.
        for (std::size_t frame = 0; frame < tone.size(); ++frame) {
            const double time = static_cast<double>(frame) / example.sampleRate;
            tone[frame] = static_cast<float>(0.3 * std::sin(2 * M_PI * (300 + 400 * time) * time) *
                                             (0.6 + 0.4 * std::sin(2 * M_PI * 3 * time)));
        }
        const fs::path source = path("source-" + example.name + ".wav");
        audio_test::writeWAV(source, {tone, tone}, example.sampleRate, WAVEncoding::float32);
        const fs::path file = path(example.name);
        // Calls the encoder directly and not through encoded(), because each row has a source of
        // its own length and rate.
        audio_test::ffmpegEncode(source, file, example.options);

        const AudioDSPEngine::AudioFileInfo info = AudioDSPEngine::inspectAudioFile(file);
        EXPECT_EQ(info.sampleRate, example.sampleRate);
        // The duration is in seconds as a double, so it is rounded back to frames before the exact
        // comparison.
        EXPECT_EQ(std::llround(info.duration * example.sampleRate), static_cast<long long>(example.frames));
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(file);
        // The length has to match before the samples are compared, since the checks below index
        // the buffer by the source's frame numbers.
        ASSERT_EQ(buffer.frameCount(), example.frames);
        // A reach of 1200 frames is more than a whole AAC frame (1024) or MPEG-1 Layer III frame
        // (1152), so a codec frame dropped or kept by mistake shows up as a lag. The right length
        // alone would not prove this: audio cut at the wrong end can have it too.
        EXPECT_EQ(bestLag(tone, buffer.left, 1200), 0);
        // Resampling must start from the trimmed audio as well: 33,333 frames at 22050 Hz become
        // about 72,562 at 48 kHz. The two frames of slack are for rounding and the filter's ends.
        EXPECT_NEAR(static_cast<double>(AudioDSPEngine::loadStereoBuffer(file, 48000).frameCount()),
                    example.frames * 48000.0 / example.sampleRate, 2);

        // The live engine's reader agrees, in its length and in what it decodes.
        LiveAudioFileReader reader(file.string());
        EXPECT_EQ(reader.lengthFrames(), static_cast<std::int64_t>(example.frames));
        std::vector<float> live;
        // Each call appends its samples to `live` and the last returns false, so the vector ends
        // up holding the whole file as interleaved stereo, even for the mono row.
        while (reader.decodeNext(live)) {
        }
        ASSERT_EQ(live.size(), 2 * example.frames);
        // The left channel is at the even positions. A stride of 997, a prime, samples the whole
        // file at changing positions within the codec's frames, and the values must be equal bit
        // for bit.
        for (std::size_t frame = 0; frame < example.frames; frame += 997)
            ASSERT_EQ(live[2 * frame], buffer.left[frame]) << frame;
    }
}

namespace {

// An MP3 info frame: `header`, zeros for the side information, the Xing fields and a LAME tag.
std::string infoFrame(std::uint32_t header, std::size_t sideInformation, std::string_view tag, std::uint32_t flags,
                      std::uint32_t frames, std::string_view encoder, int delay, int padding) {
    std::string bytes;
    const auto put = [&](std::uint32_t value, int count) {
        for (int index = count - 1; index >= 0; --index) bytes.push_back(static_cast<char>(value >> (8 * index)));
    };
    put(header, 4);
    bytes.append(sideInformation, '\0');
    bytes += tag;
    put(flags, 4);
    if (flags & 1) put(frames, 4);
    if (flags & 2) put(123456, 4);
    if (flags & 4) bytes.append(100, '\x11');
    if (flags & 8) put(57, 4);
    // The encoder's name has a fixed field of 9 bytes: "LAME" gets five dots, while "LAME3.100"
    // fills it.
    bytes += std::string(encoder) + std::string(9 - encoder.size(), '.');
    bytes.append(12, '\x22');
    // Delay and padding share three bytes, 12 bits each. 576 is 0x240 and 479 is 0x1DF, so
    // together they are stored as 24 01 DF. Neither value may exceed 4095.
    put(static_cast<std::uint32_t>(delay) << 12 | static_cast<std::uint32_t>(padding), 3);
    bytes.append(200, '\0');
    return bytes;
}

} // namespace

TEST(MP3GaplessInfo, ReadsTheFrameCountAndTheEncodersDelayAndPaddingAsFFmpegDoes) {
    constexpr std::uint32_t mpeg1Stereo = 0xFFFB9064;
    constexpr std::uint32_t mpeg1Mono = 0xFFFB90C4;
    constexpr std::uint32_t mpeg2Mono = 0xFFF390C4;
    constexpr std::uint32_t mpeg25Stereo = 0xFFE39064;
    // The side information's size depends on version and channels: 32 bytes for MPEG-1 stereo, 17
    // for MPEG-1 mono and MPEG-2 stereo, 9 for MPEG-2 mono. A tag is accepted only at the offset
    // its header implies. A frame holds 1152 samples in MPEG-1 and 576 in MPEG-2 and 2.5, so the
    // first row expects 767 * 1152 - 1055 = 882,529. In the last row the delays occupy bytes 177
    // to 179, and cutting at 179 takes away just the third of them.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> audible;
    } cases[] = {
        {"MPEG-1 stereo, every field", infoFrame(mpeg1Stereo, 32, "Xing", 15, 767, "LAME3.100", 576, 479),
         767 * 1152 - 576 - 479},
        {"MPEG-1 mono, CBR's Info", infoFrame(mpeg1Mono, 17, "Info", 1, 100, "Lavc59.37", 1105, 0), 100 * 1152 - 1105},
        {"MPEG-2 mono", infoFrame(mpeg2Mono, 9, "Xing", 1 | 4, 40, "Lavf", 576, 1000), 40 * 576 - 576 - 1000},
        {"MPEG-2.5 stereo", infoFrame(mpeg25Stereo, 17, "Info", 1 | 8, 40, "LAME", 0, 0), 40 * 576},
        {"another encoder's delays are not used", infoFrame(mpeg1Stereo, 32, "Xing", 15, 767, "GOGO", 576, 479),
         std::nullopt},
        {"no frame count", infoFrame(mpeg1Stereo, 32, "Xing", 2 | 4, 0, "LAME", 576, 479), std::nullopt},
        {"the tag where MPEG-2's would be", infoFrame(mpeg1Stereo, 17, "Xing", 1, 767, "LAME", 576, 479),
         std::nullopt},
        {"more delay than audio", infoFrame(mpeg1Stereo, 32, "Xing", 1, 1, "LAME", 1000, 1000), std::nullopt},
        {"layer II", infoFrame(0xFFFD9064, 32, "Xing", 1, 767, "LAME", 576, 479), std::nullopt},
        {"no frame header", infoFrame(0x49443303, 32, "Xing", 1, 767, "LAME", 576, 479), std::nullopt},
        {"cut off before the delays", infoFrame(mpeg1Stereo, 32, "Xing", 15, 767, "LAME", 576, 479).substr(0, 179),
         std::nullopt},
    };
    for (const auto& example : cases) {
        const auto info = MP3GaplessInfo::parseInfoFrame(example.bytes);
        // Both sides must agree on whether there is a result before either is dereferenced. A
        // frame that yields none is skipped by the `if` below.
        ASSERT_EQ(info.has_value(), example.audible.has_value()) << example.name;
        if (info) EXPECT_EQ(info->audibleSamples(), *example.audible) << example.name;
    }

    // Read from a file: behind ID3v2 tags (two, the second a version 4 tag with a footer).
    const fs::path file = sorvik::test::makeTemporaryDirectory("lame") / "tagged.mp3";
    const std::string frame = infoFrame(mpeg1Stereo, 32, "Xing", 15, 767, "LAME3.100", 576, 479);
    // ID3v2 sizes use 7 bits per byte, so 01 05 means 128 + 5 = 133, the number of bytes that
    // follow. Read as plain bytes it would be 261 and the search would land in the wrong place.
    // The explicit length of 10 keeps the zero bytes inside the literal.
    const std::string firstTag = std::string("ID3\x03\x00\x00\x00\x00\x01\x05", 10) + std::string(133, 'a');
    // The flag 0x10 announces a footer, which the stated size of 7 does not include. The tag
    // therefore takes 10 + 7 + 10 = 27 bytes, and skipping only 17 would stop at the footer
    // instead of the MP3 frame.
    const std::string secondTag =
        std::string("ID3\x04\x00\x10\x00\x00\x00\x07", 10) + std::string(7, 'b') + std::string("3DI\x04\x00\x10\x00\x00\x00\x07", 10);
    sorvik::test::writeFile(file, firstTag + secondTag + frame);
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const auto info = MP3GaplessInfo::read(descriptor);
    // The caller may go on to decode from the same descriptor, so reading the tag must not move
    // its position.
    EXPECT_EQ(::lseek(descriptor, 0, SEEK_CUR), 0) << "the offset stays";
    ::close(descriptor);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->frameCount, 767);
    EXPECT_EQ(info->encoderDelay, 576);
    EXPECT_EQ(info->encoderPadding, 479);
}

TEST_F(AudioDecoding, MonoFillsBothChannelsAtFullLevel) {
    const fs::path mono = path("mono.wav");
    audio_test::writeWAV(mono, {audio_test::sine(440, 0.5, 0.5, 22050)}, 22050, WAVEncoding::pcm16);
    // Runs once at the file's own rate and once resampled, as both paths have to fill the second
    // channel.
    for (const std::optional<double> target : {std::optional<double>{}, std::optional<double>{48000}}) {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(mono, target);
        EXPECT_EQ(buffer.left, buffer.right);
        // About 0.354 is the full level of the mono source. Spreading it over two channels at -3
        // dB each would give 0.25.
        EXPECT_NEAR(rms(buffer.left, 1024), 0.5 / std::sqrt(2), 0.002);
    }
}

TEST_F(AudioDecoding, SurroundIsMixedDownWithCentreAndSurroundAtMinus3dBAndNoLFE) {
    const auto tone = audio_test::sine(500, 0.5, 0.3, 48000);
    const std::vector<float> silence(tone.size(), 0.0f);
    const struct {
        int channel; // of FL FR FC LFE SL SR
        double left;
        double right;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, M_SQRT1_2, M_SQRT1_2}, {3, 0, 0}, {4, M_SQRT1_2, 0}, {5, 0, M_SQRT1_2}};
    // One channel sounds at a time, so the ratio of output to input level is that channel's gain
    // in the mix. The front channels must keep a gain of exactly 1, which rules out scaling the
    // whole mix down to make room for the others.
    for (const auto& example : cases) {
        std::vector<std::vector<float>> channels(6, silence);
        channels[example.channel] = tone;
        const fs::path file = path("surround" + std::to_string(example.channel) + ".wav");
        audio_test::writeWAV(file, channels, 48000, WAVEncoding::float32);
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(file);
        EXPECT_NEAR(rms(buffer.left) / rms(tone), example.left, 0.001) << "channel " << example.channel;
        EXPECT_NEAR(rms(buffer.right) / rms(tone), example.right, 0.001) << "channel " << example.channel;
    }
}

TEST_F(AudioDecoding, TargetRateConvertsExceptWithinHalfAHertz) {
    const fs::path source = encoded("pcm24.wav", {"-c:a", "pcm_s24le"});
    const StereoPCMBuffer converted = AudioDSPEngine::loadStereoBuffer(source, 48000);
    EXPECT_EQ(converted.sampleRate, 48000);
    EXPECT_NEAR(double(converted.frameCount()), 48000, 48);
    EXPECT_NEAR(rms(converted.left, 4096), 0.5 / std::sqrt(2), 0.003);

    // At 0.3 Hz from the file's rate the samples pass through untouched, but the buffer is
    // labelled with the rate that was asked for and not with the file's.
    const StereoPCMBuffer near = AudioDSPEngine::loadStereoBuffer(source, 44100.3);
    EXPECT_EQ(near.frameCount(), 44100u);
    EXPECT_EQ(near.sampleRate, 44100.3);
    EXPECT_EQ(near.left, AudioDSPEngine::loadStereoBuffer(source).left);
}

TEST_F(AudioDecoding, RatesBelowTheFloorAreConvertedToTheLabelledRate) {
    const fs::path slow = path("6000.wav");
    audio_test::writeWAV(slow, {audio_test::sine(300, 0.5, 2.0, 6000)}, 6000, WAVEncoding::pcm16);
    // Neither leaving the rate open nor asking for 4000 may go below 8000, so both runs expect the
    // same result.
    for (const std::optional<double> target : {std::optional<double>{}, std::optional<double>{4000}}) {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(slow, target);
        EXPECT_EQ(buffer.sampleRate, 8000);
        // Two seconds stay two seconds: the samples are at the rate they are labelled with.
        EXPECT_NEAR(buffer.duration(), 2.0, 0.01);
        EXPECT_NEAR(rms(buffer.left, 512), 0.5 / std::sqrt(2), 0.003);
    }
}

TEST_F(AudioDecoding, AVeryLowRateIsConvertedInSlicesThatStayWithinABlock) {
    // 2 Hz up to the 8000 Hz floor: every sample becomes 4000 frames, and one packet of a
    // tiny file would become millions of frames at once.
    const fs::path slow = path("2hz.wav");
    audio_test::writeWAV(slow, {audio_test::sine(0.3, 0.5, 512, 2)}, 2, WAVEncoding::pcm16);
    constexpr std::size_t blockFrames = 4096;
    std::vector<float> streamed;
    std::size_t largestBlock = 0;
    const double rate = AudioDSPEngine::streamStereoBlocks(slow, std::nullopt, blockFrames,
                                                           [&](const AudioDSPEngine::StereoBlock& block) {
                                                               largestBlock = std::max(largestBlock, block.frameCount);
                                                               streamed.insert(streamed.end(), block.left,
                                                                               block.left + block.frameCount);
                                                           });
    EXPECT_EQ(rate, 8000);
    // A block may overshoot the requested size by one slice of conversion, hence the 70,000 frames
    // of slack. That is still tiny beside the roughly four million frames the whole file becomes.
    EXPECT_LT(largestBlock, blockFrames + 70000) << "a packet's conversion came out whole";
    // 512 seconds at 2 Hz are 1024 samples, so 4,096,000 frames are due. The tolerance of 8000
    // frames equals two input samples.
    EXPECT_NEAR(double(streamed.size()), 1024 * 4000.0, 8000);
    const StereoPCMBuffer whole = AudioDSPEngine::loadStereoBuffer(slow);
    // Loading whole and streaming in blocks must give identical samples, so the block size cannot
    // influence the conversion.
    EXPECT_EQ(whole.left, streamed);
    EXPECT_NEAR(rms(whole.left, 40000), 0.5 / std::sqrt(2), 0.01);
}

TEST_F(AudioDecoding, NonFiniteSamplesBecomeZero) {
    std::vector<float> left = audio_test::sine(100, 0.5, 0.1, 44100), right = left;
    left[10] = std::numeric_limits<float>::quiet_NaN();
    left[11] = std::numeric_limits<float>::infinity();
    right[12] = -std::numeric_limits<float>::infinity();
    const fs::path file = path("nonfinite.wav");
    audio_test::writeWAV(file, {left, right}, 44100, WAVEncoding::float32);
    // The resampled run matters because its filter mixes neighbouring samples: a NaN that reached
    // it would spread over many output frames. Replacing has to come before converting.
    for (const std::optional<double> target : {std::optional<double>{}, std::optional<double>{48000}}) {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(file, target);
        for (std::size_t i = 0; i < buffer.frameCount(); ++i) {
            ASSERT_TRUE(std::isfinite(buffer.left[i]) && std::isfinite(buffer.right[i])) << i;
        }
        // Exact positions hold only without resampling. Sample 13 shows that the good neighbours
        // of the bad samples stay as they were.
        if (!target) {
            EXPECT_EQ(buffer.left[10], 0.0f);
            EXPECT_EQ(buffer.left[11], 0.0f);
            EXPECT_EQ(buffer.right[12], 0.0f);
            EXPECT_EQ(buffer.left[13], left[13]);
        }
    }
}

TEST_F(AudioDecoding, BadInputIsAClearError) {
    using Kind = AudioDSPError::Kind;
    sorvik::test::writeFile(path("zero-bytes.wav"), "");
    sorvik::test::writeFile(path("garbage.wav"), std::string(4096, '\x5a'));
    sorvik::test::writeFile(path("playlist.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                                                       path("pcm16.wav").string() + "\n#EXT-X-ENDLIST\n");
    sorvik::test::writeFile(path("list.ffconcat"), "ffconcat version 1.0\nfile '" + path("pcm16.wav").string() + "'\n");
    audio_test::writeWAV(path("no-frames.wav"), {{}, {}}, 44100, WAVEncoding::pcm16);
    // The playlist and the concat list name this file, so it must exist before they are opened.
    // Otherwise they could be refused merely because their target is missing.
    encoded("pcm16.wav", {"-c:a", "pcm_s16le"});
    const std::string flac = sorvik::test::readFile(encoded("lossless.flac", {"-c:a", "flac"}));
    sorvik::test::writeFile(path("truncated.flac"), flac.substr(0, flac.size() / 2));
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // decoder that opened it plainly would hang the test.
    ASSERT_EQ(::mkfifo(path("pipe.wav").c_str(), 0600), 0);

    // Two rows are less obvious. The path with a NUL would be cut to the existing pcm16.wav if it
    // were passed on as a C string, and the wrong file would decode. The WAV without frames has a
    // valid header, so it counts as empty and not as unreadable.
    const struct {
        std::string name;
        fs::path file;
        Kind kind;
    } cases[] = {
        {"missing file", path("missing.wav"), Kind::unreadableFile},
        {"folder", *folder, Kind::unreadableFile},
        {"FIFO (never blocks)", path("pipe.wav"), Kind::unreadableFile},
        {"character device", "/dev/zero", Kind::unreadableFile},
        {"empty file", path("zero-bytes.wav"), Kind::unreadableFile},
        {"garbage", path("garbage.wav"), Kind::unreadableFile},
        {"HLS playlist", path("playlist.m3u8"), Kind::unreadableFile},
        {"concat list", path("list.ffconcat"), Kind::unreadableFile},
        {"a URL", "http://127.0.0.1:9/a.wav", Kind::unreadableFile},
        {"a NUL inside the path", path("pcm16.wav").string() + std::string(1, '\0') + "/garbage", Kind::unreadableFile},
        {"WAV without frames", path("no-frames.wav"), Kind::emptyAudio},
        {"truncated FLAC", path("truncated.flac"), Kind::unreadableFile},
    };
    for (const auto& example : cases) EXPECT_EQ(errorKind(example.file), example.kind) << example.name;

    // The file itself is good, so the rate alone causes the error. NaN needs a check of its own
    // kind, since it compares false with everything and passes a plain test for `target <= 0`.
    for (const double target : {0.0, -48000.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(errorKind(path("pcm16.wav"), target), Kind::conversionFailed) << target;
}

namespace {

// A 16-bit stereo WAV whose header states the given sizes, followed by `data` as it is.
std::string wavWithStatedSizes(std::uint32_t riffSize, std::uint32_t dataSize, const std::string& data) {
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int index = 0; index < size; ++index) bytes.push_back(static_cast<char>(value >> (8 * index)));
    };
    bytes += "RIFF";
    put(riffSize, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    bytes += "data";
    put(dataSize, 4);
    return bytes + data;
}

} // namespace

TEST_F(AudioDecoding, AWAVWhoseHeaderOverstatesItsDataIsReadToTheLastWholeFrame) {
    // 1000 frames of a ramp, left rising and right falling.
    constexpr int frames = 1000;
    std::string data;
    for (int frame = 0; frame < frames; ++frame) {
        // Left and right are written in turn, low byte first. The largest value, 999 * 16 =
        // 15,984, fits in 16 bits with either sign, and each frame has its own value, so a lost or
        // shifted frame is noticed.
        for (const int value : {frame * 16, -frame * 16}) {
            data.push_back(static_cast<char>(value & 0xFF));
            data.push_back(static_cast<char>((value >> 8) & 0xFF));
        }
    }
    const std::string pcm = sorvik::test::readFile(encoded("pcm16.wav", {"-c:a", "pcm_s16le"}));
    // An expected count of 0 marks the row that is compared with the complete recording instead of
    // the ramp. The three extra bytes of the second row are less than a 4-byte frame and must be
    // dropped.
    const struct {
        std::string name;
        std::string bytes;
        std::size_t frames;
    } cases[] = {
        {"sizes 0, as a streaming writer leaves them", wavWithStatedSizes(0, 0, data), frames},
        {"sizes 0 and a partial frame at the end", wavWithStatedSizes(0, 0, data + "\x01\x02\x03"), frames},
        {"sizes 0xFFFFFFFF", wavWithStatedSizes(0xFFFFFFFF, 0xFFFFFFFF, data), frames},
        {"the RIFF size right, the data size 0", wavWithStatedSizes(36 + frames * 4, 0, data), frames},
        {"a data size beyond the file", wavWithStatedSizes(36 + 4 * frames * 4, 4 * frames * 4, data), frames},
        {"a recorder cut off half-way", pcm.substr(0, pcm.size() / 2), 0},
    };
    // Needs pcm16.wav, which the encoded() call above has created.
    const StereoPCMBuffer whole = AudioDSPEngine::loadStereoBuffer(path("pcm16.wav"));
    for (const auto& example : cases) {
        const fs::path file = path("overstated.wav");
        sorvik::test::writeFile(file, example.bytes);
        StereoPCMBuffer buffer;
        ASSERT_NO_THROW(buffer = AudioDSPEngine::loadStereoBuffer(file)) << example.name;
        std::vector<float> streamed;
        // Small blocks of 256 frames split the 1000, leaving a last block of 232 that must not be
        // lost or padded.
        AudioDSPEngine::streamStereoBlocks(file, std::nullopt, 256, [&](const AudioDSPEngine::StereoBlock& block) {
            streamed.insert(streamed.end(), block.left, block.left + block.frameCount);
        });
        EXPECT_EQ(streamed, buffer.left) << example.name;
        // The live engine's reader takes the same frames.
        LiveAudioFileReader reader(file.string());
        std::vector<float> live;
        while (reader.decodeNext(live)) {
        }
        EXPECT_EQ(live.size() / 2, buffer.frameCount()) << example.name;
        if (example.frames == 0) {
            // Half the bytes, less the header: the samples are the file's own, in order.
            EXPECT_NEAR(static_cast<double>(buffer.frameCount()), whole.frameCount() / 2.0, 20) << example.name;
            EXPECT_TRUE(std::equal(buffer.left.begin(), buffer.left.end(), whole.left.begin())) << example.name;
            continue;
        }
        ASSERT_EQ(buffer.frameCount(), example.frames) << example.name;
        // The last frame is the one an early stop would lose. Its value, 15,984 / 32,768, is about
        // 0.488.
        EXPECT_FLOAT_EQ(buffer.left[999], 999 * 16 / 32768.0f) << example.name;
        EXPECT_FLOAT_EQ(buffer.right[999], -999 * 16 / 32768.0f) << example.name;
    }

    // Without a whole frame there is nothing to read; a damaged compressed file stays refused.
    for (const std::string& bytes : {wavWithStatedSizes(0, 0, ""), wavWithStatedSizes(0, 0, "\x01\x02")}) {
        sorvik::test::writeFile(path("no-whole-frame.wav"), bytes);
        EXPECT_THROW(AudioDSPEngine::loadStereoBuffer(path("no-whole-frame.wav")), AudioDSPError) << bytes.size();
    }
}

TEST_F(AudioDecoding, ErrorsDescribeThemselves) {
    try {
        AudioDSPEngine::loadStereoBuffer(path("missing.wav"));
        FAIL();
    } catch (const AudioDSPError& error) {
        EXPECT_EQ(error.description(), "Failed to read audio file: " + path("missing.wav").string() +
                                           ": No such file or directory");
    }
    EXPECT_STREQ(AudioDSPError::emptyAudio().what(), "Audio source contains no samples.");

    // A format FFmpeg knows but that is not read is named, and so are the formats that are.
    sorvik::test::writeFile(path("noise.wav"), std::string(4096, '\x5a'));
    // The .mka row holds FLAC audio, which is read from a .flac file, so it is the container that
    // decides. An unrecognised file has an empty format name and gets the general sentence.
    const struct {
        fs::path file;
        std::string formatName;
        std::string description;
    } notRead[] = {
        {encoded("take.wv", {"-c:a", "wavpack"}), "WavPack",
         "WavPack files are not read; the formats read are WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis and Opus."},
        {encoded("take.mka", {"-c:a", "flac"}), "Matroska / WebM",
         "Matroska / WebM files are not read; the formats read are WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis and Opus."},
        {path("noise.wav"), "",
         "The file is not in a format that is read; the formats read are WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis and "
         "Opus."},
    };
    for (const auto& example : notRead) {
        // The same refusal is checked at three levels: inspection throws the specific type,
        // loading wraps its description behind a prefix, and the live reader throws a
        // std::runtime_error.
        try {
            AudioDSPEngine::inspectAudioFile(example.file);
            ADD_FAILURE() << example.file << " opened";
        } catch (const FFmpegAudioInput::FormatNotRead& error) {
            EXPECT_EQ(error.formatName(), example.formatName);
            EXPECT_EQ(error.description(), example.description);
        }
        try {
            AudioDSPEngine::loadStereoBuffer(example.file);
            ADD_FAILURE() << example.file << " decoded";
        } catch (const AudioDSPError& error) {
            EXPECT_EQ(error.description(), "Failed to read audio file: " + example.description);
        }
        EXPECT_THROW(LiveAudioFileReader(example.file.string()), std::runtime_error);
    }
    EXPECT_EQ(AudioDSPError::conversionFailed("x").description(), "Audio format conversion failed: x");
}

TEST_F(AudioDecoding, SymbolicLinksToRegularFilesAreFollowed) {
    const fs::path link = path("link.wav");
    // The link's target decides whether the file is regular, so the check that refuses folders and
    // devices must look through the link.
    fs::create_symlink(encoded("pcm16.wav", {"-c:a", "pcm_s16le"}), link);
    EXPECT_EQ(AudioDSPEngine::loadStereoBuffer(link).frameCount(), 44100u);
}

TEST_F(AudioDecoding, InspectionReadsTheHeaderAndPassesOpenErrorsThrough) {
    const AudioDSPEngine::AudioFileInfo wav = AudioDSPEngine::inspectAudioFile(encoded("pcm24.wav", {"-c:a", "pcm_s24le"}));
    EXPECT_DOUBLE_EQ(wav.duration, 1.0);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channelCount, 2);
    const AudioDSPEngine::AudioFileInfo mp3 =
        AudioDSPEngine::inspectAudioFile(encoded("lame.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}));
    // 0.06 s is a little over two MP3 frames of 1152 samples at 44.1 kHz.
    EXPECT_NEAR(mp3.duration, 1.0, 0.06);
    // Inspection lets the input's own error type through, whereas loading the same missing file
    // reports an AudioDSPError.
    EXPECT_THROW(AudioDSPEngine::inspectAudioFile(path("missing.wav")), FFmpegAudioInput::Error);
    EXPECT_THROW(AudioDSPEngine::inspectAudioFile(*folder), FFmpegAudioInput::Error);
}
