#include "LiveAudioTestFiles.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace sorvik::test {

namespace {

void put32(std::ofstream& out, std::uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

void put16(std::ofstream& out, std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    out.write(reinterpret_cast<const char*>(bytes), 2);
}

} // namespace

void writeFloatWAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channelCount,
                   int sampleRate) {
    std::ofstream out(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 4);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 3); // IEEE float
    put16(out, static_cast<std::uint16_t>(channelCount));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate * channelCount * 4));
    put16(out, static_cast<std::uint16_t>(channelCount * 4));
    put16(out, 32);
    out.write("data", 4);
    put32(out, dataBytes);
    for (float sample : interleaved) {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        put32(out, bits);
    }
}

std::vector<float> testSignal(std::size_t frameCount, int channelCount, int seed, int sampleRate) {
    std::vector<float> samples(frameCount * static_cast<std::size_t>(channelCount));
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const double time = static_cast<double>(frame) / sampleRate;
        for (int channel = 0; channel < channelCount; ++channel) {
            const double first = std::sin(2 * std::numbers::pi * (220.0 + 37.0 * seed + 11.0 * channel) * time);
            const double second = std::sin(2 * std::numbers::pi * (1500.0 + 113.0 * seed) * time + channel);
            samples[frame * static_cast<std::size_t>(channelCount) + static_cast<std::size_t>(channel)] =
                static_cast<float>(0.3 * first + 0.15 * second + 0.05 * std::fmod(time * (seed + 1), 1.0));
        }
    }
    return samples;
}

bool runFFmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace sorvik::test
