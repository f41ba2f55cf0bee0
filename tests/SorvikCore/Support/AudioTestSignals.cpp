/*
 * Makes repeatable test audio and puts it into files. The generators return one channel of float
 * samples, which can be scaled or joined and then handed to writeWAV as a list of channels;
 * ffmpegEncode turns such a file into other formats by starting ffmpeg through run(). Noise and
 * speech depend on the seed, so the same arguments give the same samples again, and checksum()
 * reduces a rendered stereo buffer to one number that a test can store.
 */
#include "SorvikCore/Support/AudioTestSignals.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace audio_test {

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, double sampleRate) {
    const auto count = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate));
    return samples;
}

// Sums white noise through several one-pole filters of different speed, which together fall off
// roughly as pink noise does. The coefficients are fixed, so the shape of the spectrum moves with
// the sample rate. The level is known only after the last sample, hence the second pass that
// scales everything to the wanted RMS.
std::vector<float> pinkNoise(double seconds, double sampleRate, double rms, std::uint32_t seed) {
    const auto count = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<double> pink(count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = white(generator);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after the sum, so each sample gets this share of the white value before it, not of
        // its own.
        b6 = w * 0.115926;
        squares += pink[i] * pink[i];
    }
    // No samples would mean dividing zero by zero, so the gain is then simply 0.
    const double gain = count ? rms / std::sqrt(squares / count) : 0.0;
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(pink[i] * gain);
    return samples;
}

// Alternates bursts of 0.15 to 1.05 s, at -30 to -6 dB and 90 to 250 Hz, with silences of 0.05 to
// 0.65 s. The silences are the zeros the vector starts with.
std::vector<float> speechLike(double seconds, double sampleRate, std::uint32_t seed) {
    const auto count = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> samples(count, 0.0f);
    std::size_t position = 0;
    double phase = 0;
    while (position < count) {
        // The order of the draws is part of the signal: length, pause, level and pitch, then one
        // draw per sample. Adding or moving a draw changes everything after it, and with it the
        // checksums tests have stored.
        const auto burst = static_cast<std::size_t>((0.15 + 0.9 * unit(generator)) * sampleRate);
        const auto pause = static_cast<std::size_t>((0.05 + 0.6 * unit(generator)) * sampleRate);
        const double level = std::pow(10.0, (-30.0 + 24.0 * unit(generator)) / 20.0);
        const double pitch = 90.0 + 160.0 * unit(generator);
        for (std::size_t i = 0; i < burst && position + i < count; ++i) {
            // Half a sine wave, rising from 0 to 1 and back, so a burst starts and ends without a
            // click.
            const double envelope = std::sin(std::numbers::pi * i / burst);
            // Summed step by step because the pitch changes from burst to burst.
            phase += 2.0 * std::numbers::pi * pitch / sampleRate;
            // A few harmonics and some breath noise.
            const double voiced = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) +
                                  0.15 * std::sin(7 * phase) + 0.1 * (unit(generator) - 0.5);
            samples[position + i] = static_cast<float>(level * envelope * voiced);
        }
        position += burst + pause;
    }
    return samples;
}

// FNV-1a over the raw bytes, the left channel first and then the right. It tells apart values that
// compare equal, such as 0.0 and -0.0, and leaves out the sample rate.
std::uint64_t checksum(const StereoPCMBuffer& buffer) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto* channel : {&buffer.left, &buffer.right}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(channel->data());
        for (std::size_t i = 0; i < channel->size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

std::vector<float> scaled(std::vector<float> samples, double gainDB) {
    const double gain = std::pow(10.0, gainDB / 20.0);
    for (float& sample : samples) sample = static_cast<float>(sample * gain);
    return samples;
}

std::vector<float> concatenated(std::vector<float> first, const std::vector<float>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

namespace {

void put16(std::ofstream& out, std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put32(std::ofstream& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>((value >> shift) & 0xff));
}

} // namespace

// Takes the frame count from the first channel; the others must be at least as long, as they are
// read without a check.
void writeWAV(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int sampleRate,
              WAVEncoding encoding) {
    const std::size_t channelCount = channels.size();
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    const int bytesPerSample = encoding == WAVEncoding::pcm16 ? 2 : encoding == WAVEncoding::pcm24 ? 3 : 4;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channelCount * bytesPerSample);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("RIFF", 4);
    // Counts what follows this field: 36 more bytes of header, then the samples.
    put32(out, 36 + dataSize);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, encoding == WAVEncoding::float32 ? 3 : 1);
    put16(out, static_cast<std::uint16_t>(channelCount));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate * channelCount * bytesPerSample));
    put16(out, static_cast<std::uint16_t>(channelCount * bytesPerSample));
    put16(out, static_cast<std::uint16_t>(bytesPerSample * 8));
    out.write("data", 4);
    put32(out, dataSize);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (const auto& channel : channels) {
            const float sample = channel[frame];
            if (encoding == WAVEncoding::float32) {
                out.write(reinterpret_cast<const char*>(&sample), 4);
                continue;
            }
            // Clamped before scaling, since 1.2 would become 39320 and wrap to a negative 16-bit
            // value. Float files keep such peaks.
            const double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
            if (encoding == WAVEncoding::pcm16) {
                put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clamped * 32767))));
            } else {
                // The low three bytes of the two's complement value: -1.0 gives -8388607, written
                // as 01 00 80.
                const auto value = static_cast<std::int32_t>(std::lround(clamped * 8388607));
                for (int shift = 0; shift < 24; shift += 8) out.put(static_cast<char>((value >> shift) & 0xff));
            }
        }
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Runs a program found on the PATH, without a shell, so paths with spaces need no quoting. The
// list must at least name the program. Returns its exit code, 127 if it could not be started or
// waited for, and 128 if it did not exit normally.
int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 127;
    int status = 0;
    if (::waitpid(child, &status, 0) < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void ffmpegEncode(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::vector<std::string>& options) {
    // The options go between input and target because ffmpeg applies them to the next file named.
    // With -y an existing target is replaced. run() discards the program's output, so the
    // exception names only the target.
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                          "-i",     source.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(target.string());
    if (run(arguments) != 0) throw std::runtime_error("ffmpeg could not make " + target.string());
}

} // namespace audio_test
