/*
 * Finds the Xing or Info frame behind an MP3 file's ID3v2 tags and takes from it the frame count
 * and the encoder's delay and padding. The reading half steps over the tags and loads a short
 * prefix of the first frame. The parsing half works on bytes alone, moving a cursor past the
 * optional fields that the flags announce. Input that is cut short or does not match gives
 * nothing, not a partly filled result.
 */
#include "SorvikCore/Engine/DSP/MP3GaplessInfo.hpp"

#include <array>
#include <string>

#include <unistd.h>

namespace {

// The layout is LAME's "Info Tag" description (gabriel.mp3-tech.org/mp3infotag.html), read as
// FFmpeg's MP3 demuxer reads it, so both agree on which files carry delays.
constexpr std::uint32_t framesFlag = 0x1;
constexpr std::uint32_t bytesFlag = 0x2;
constexpr std::uint32_t tableFlag = 0x4;
constexpr std::uint32_t qualityFlag = 0x8;
constexpr std::size_t tableBytes = 100;
constexpr std::size_t id3HeaderBytes = 10;
// Header, side information, the Xing fields and the LAME tag up to its delays.
constexpr std::size_t largestInfoPrefix = 4 + 32 + 8 + 4 + 4 + tableBytes + 4 + 9 + 12 + 3;

// The caller checks the range first, as indexing a string_view does not. The cast keeps a byte
// above 0x7F from being sign-extended over the bytes before it.
std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < count; ++index)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + index]);
    return value;
}

// pread may give fewer bytes than asked, so it is repeated. End of file and an error both end the
// loop: a short count stands for either.
std::size_t readAt(int descriptor, char* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t result = ::pread(descriptor, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (result <= 0) break;
        done += static_cast<std::size_t>(result);
    }
    return done;
}

} // namespace

std::optional<MP3GaplessInfo> MP3GaplessInfo::parseInfoFrame(std::string_view bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::uint32_t header = bigEndian(bytes, 0, 4);
    const bool synced = (header & 0xFFE00000u) == 0xFFE00000u;
    const bool layerThree = ((header >> 17) & 3) == 1;
    const bool validBitrate = ((header >> 12) & 0xF) != 0xF;
    const bool validRate = ((header >> 10) & 3) != 3;
    if (!synced || !layerThree || !validBitrate || !validRate) return std::nullopt;
    const bool lowSamplingFrequency = !((header >> 20) & 1) || !((header >> 19) & 1);
    const bool mono = ((header >> 6) & 3) == 3;
    // The side information ahead of the Xing fields.
    static constexpr std::size_t sideInformation[2][2] = {{32, 17}, {17, 9}};
    // Header FF FB 90 64 is MPEG-1 Layer III in joint stereo, so the tag is looked for at 4 + 32 =
    // 36.
    std::size_t at = 4 + sideInformation[lowSamplingFrequency][mono];

    const auto has = [&](std::size_t count) { return at + count <= bytes.size(); };
    if (!has(8)) return std::nullopt;
    const std::string_view tag = bytes.substr(at, 4);
    if (tag != "Xing" && tag != "Info") return std::nullopt;
    const std::uint32_t flags = bigEndian(bytes, at + 4, 4);
    at += 8;
    MP3GaplessInfo info;
    info.samplesPerFrame = lowSamplingFrequency ? 576 : 1152;
    if (flags & framesFlag) {
        if (!has(4)) return std::nullopt;
        info.frameCount = bigEndian(bytes, at, 4);
        at += 4;
    }
    // Skipped unchecked: the cursor only grows, so the check before the delays covers these fields
    // too.
    if (flags & bytesFlag) at += 4;
    if (flags & tableFlag) at += tableBytes;
    if (flags & qualityFlag) at += 4;
    // Encoder name (9), revision and method, low-pass, peak (4), two gains (2 each), flags,
    // bitrate: then the delays, 12 bits each.
    if (!has(9 + 12 + 3)) return std::nullopt;
    const std::string_view encoder = bytes.substr(at, 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc") return std::nullopt;
    // Bytes 24 04 B0 give a delay of 0x240 = 576 and a padding of 0x4B0 = 1200.
    const std::uint32_t delays = bigEndian(bytes, at + 9 + 12, 3);
    info.encoderDelay = static_cast<int>(delays >> 12);
    info.encoderPadding = static_cast<int>(delays & 0xFFF);
    // Without the frames flag the count is still 0 and ends here.
    if (info.frameCount <= 0 || info.audibleSamples() <= 0) return std::nullopt;
    return info;
}

std::optional<MP3GaplessInfo> MP3GaplessInfo::read(int descriptor) {
    off_t offset = 0;
    // ID3v2 tags ahead of the first frame (there may be several), skipped by their stated size.
    for (;;) {
        std::array<char, id3HeaderBytes> id3{};
        if (readAt(descriptor, id3.data(), id3.size(), offset) != id3.size()) return std::nullopt;
        const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(id3[index]); };
        const bool isTag = id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3' && byte(3) != 0xFF && byte(4) != 0xFF &&
                           ((byte(6) | byte(7) | byte(8) | byte(9)) & 0x80) == 0;
        if (!isTag) break;
        // Seven bits a byte: 00 00 02 01 is 2 * 128 + 1 = 257. The size leaves out the header and
        // the footer, so both are added below.
        const off_t size = (off_t{byte(6)} << 21) | (off_t{byte(7)} << 14) | (off_t{byte(8)} << 7) | off_t{byte(9)};
        const bool footer = byte(3) == 4 && (byte(5) & 0x10);
        offset += static_cast<off_t>(id3HeaderBytes) + size + (footer ? 10 : 0);
    }
    std::string frame(largestInfoPrefix, '\0');
    // Cut to what was read, so the parser's length checks see the end of the file and not the zero
    // filling.
    frame.resize(readAt(descriptor, frame.data(), frame.size(), offset));
    return parseInfoFrame(frame);
}
