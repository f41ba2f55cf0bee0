// Writes the seeds too large to keep in the repository into <folder>/<target>/, at build
// time: a mebibyte of one array of empty objects (the shape the depth-limited JSON reader once
// parsed in quadratic time: minutes for a mailbox file, as an autosave, as plain JSON; now
// refused as too costly for its size), a mebibyte of small records just within that bound, a
// project of a mebibyte of chapters and one of clips, and a 96 KB WAV at 2 Hz (a tiny file
// whose conversion up to the 8000 Hz floor once needed gigabytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t mebibyte = 1 << 20;

void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + file.string());
}

std::string arrayOfEmptyObjects() {
    std::string text = "{\"a\":[";
    while (text.size() + 5 < mebibyte) text += "{},";
    text.back() = ']';
    return text + "}";
}

// Records of a number and a short string: what the JSON reader's bound on memory only just takes.
std::string arrayOfSmallRecords() {
    std::string text = "[";
    while (text.size() + 40 < mebibyte) text += "{\"id\":12345,\"role\":\"user\"},";
    text.back() = ']';
    return text;
}

// As many chapters, or clips, as fit in a mebibyte (a longer seed would be cut to the input limit).
std::string projectFilling(bool clips) {
    SorvikProject project = SorvikProject::starterSession();
    project.createdAt = project.updatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'767'000'000));
    project.chapters.clear();
    std::string fitting = SorvikProjectFile::encode(project);
    for (int index = 0;; index += 100) {
        for (int item = index; item < index + 100; ++item) {
            if (clips)
                project.tracks.front().clips.push_back(AudioClip(ZarnUUID::random(), "Take " + std::to_string(item),
                                                                 "/home/user/take.wav", 0, 1.5, 1.5, item * 1.5, 0,
                                                                 0.01, 0.01, 1, 0));
            else
                project.chapters.emplace_back(ZarnUUID::random(), "Chapter " + std::to_string(item), item * 1.5, "");
        }
        std::string text = SorvikProjectFile::encode(project);
        if (text.size() > mebibyte) return fitting;
        fitting = std::move(text);
    }
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int index = 0; index < size; ++index) bytes += static_cast<char>((value >> (8 * index)) & 0xFF);
}

// 16-bit mono PCM at 2 Hz: 48000 samples, 96 KB.
std::string twoHertzWAV() {
    constexpr std::uint32_t rate = 2, samples = 48000, dataBytes = samples * 2;
    std::string bytes = "RIFF";
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 1, 2);         // PCM
    appendLittleEndian(bytes, 1, 2);         // one channel
    appendLittleEndian(bytes, rate, 4);
    appendLittleEndian(bytes, rate * 2, 4);  // bytes per second
    appendLittleEndian(bytes, 2, 2);         // block
    appendLittleEndian(bytes, 16, 2);        // bits
    bytes += "data";
    appendLittleEndian(bytes, dataBytes, 4);
    for (std::uint32_t index = 0; index < samples; ++index)
        appendLittleEndian(bytes, static_cast<std::uint16_t>(std::lround(8000 * std::sin(index * 0.3))), 2);
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        const std::string objects = arrayOfEmptyObjects();
        for (const char* target : {"json", "command_envelope", "project_file"})
            write(folder / target / "array-of-empty-objects.json", objects);
        write(folder / "json" / "small-records.json", arrayOfSmallRecords());
        write(folder / "project_file" / "many-chapters.json", projectFilling(false));
        write(folder / "project_file" / "many-clips.json", projectFilling(true));
        write(folder / "audio_decode" / "two-hertz.wav", twoHertzWAV());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
