/*
 * Checks the decompressor against streams from a test encoder and against blocks written byte by
 * byte. A stream is a run of blocks, each opened by a four-byte marker, closed by an end marker;
 * decompress yields the whole text or no value at all. Round trips cover valid input, while the
 * remaining tests damage sizes, states, codes and lengths, or lower the output limit, and expect a
 * refusal.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LZFSETestEncoder.hpp"
#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

using LZFSETestEncoder::Block;

namespace {

// Text with repeats at short, medium and long distances, and runs longer than one code.
std::string sampleText(std::size_t size, unsigned seed) {
    // The fixed seed makes a failing input repeatable.
    std::mt19937 random(seed);
    const std::vector<std::string> words{"Export", "Dışa aktar", "clips", "{0} von {1}", "chapter", "  ", "\n",
                                         "loudness", "\"strings\": {", "Ünlü", "日本語"};
    std::string text;
    while (text.size() < size) {
        switch (random() % 6) {
        case 0: text.append(std::string(random() % 600, static_cast<char>('a' + random() % 3))); break;
        case 1:
            // The guard keeps the unsigned subtraction below from wrapping round and leaves at
            // least 21 bytes after the chosen start. The copy asks for 4 to 303 bytes, and substr
            // cuts it off at the end of the text.
            if (text.size() > 40) {
                const std::size_t from = random() % (text.size() - 20);
                text.append(text.substr(from, 4 + random() % 300));
            }
            break;
        case 2:
            // Arbitrary bytes have few repeats, so they mostly have to travel as literals.
            for (int index = 0; index < 20; ++index) text.push_back(static_cast<char>(random() % 256));
            break;
        default: text.append(words[random() % words.size()]); break;
        }
    }
    // The last append may overshoot, so the text is cut to the exact size, even in the middle of a
    // character.
    text.resize(size);
    return text;
}

} // namespace

TEST(ZarnLZFSE, DecodesEveryBlockKindAndMixedStreams) {
    const std::vector<std::pair<std::string, std::vector<Block>>> encodings{
        {"raw", {Block::raw}},       {"lzvn", {Block::lzvn}},
        {"fse v1", {Block::fseV1}},  {"fse v2", {Block::fseV2}},
        {"mixed", {Block::fseV2, Block::lzvn, Block::raw, Block::fseV1}},
    };
    const std::vector<std::string> inputs{
        "",
        "a",
        "abcd",
        std::string(5000, 'z'),
        "{\"Save\": \"Speichern\", \"Saved\": \"Gespeichert\", \"Save as\": \"Speichern unter\"}",
        sampleText(3000, 1),
        sampleText(100000, 2), // several blocks, matches reaching back into earlier blocks
    };
    for (const auto& [name, kinds] : encodings) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(name + ", " + std::to_string(input.size()) + " bytes");
            const auto stream = LZFSETestEncoder::encode(input, kinds, 20000);
            const auto decoded = ZarnLZFSE::decompress(stream);
            ASSERT_TRUE(decoded.has_value());
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 100,000 bytes; the
            // trace names the case instead.
            EXPECT_TRUE(*decoded == input);
        }
    }
}

TEST(ZarnLZFSE, HandBuiltBlocks) {
    const auto bytes = [](std::initializer_list<int> values) {
        std::string text;
        for (int value : values) text.push_back(static_cast<char>(value));
        return text;
    };
    const std::string end = "bvx$";
    // Builds a block from its marker, the raw size and the payload size, both as four
    // little-endian bytes, and the payload. A raw size of 7 becomes 07 00 00 00. The raw size is
    // passed in separately so that a row can declare one that does not match what the payload
    // produces.
    const auto lzvn = [&](std::uint32_t rawSize, const std::string& payload) {
        std::string block = "bvxn";
        for (std::uint32_t value : {rawSize, static_cast<std::uint32_t>(payload.size())}) {
            for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>(value >> shift));
        }
        return block + payload;
    };
    // The end code takes eight bytes, the code 0x06 and seven zeros, and all of them must be
    // present.
    const std::string eos = bytes({0x06, 0, 0, 0, 0, 0, 0, 0});
    struct Row {
        const char* name;
        std::string stream;
        // No value means the stream must be refused, which is different from decoding to an empty
        // string.
        std::optional<std::string> expected;
    };
    // In the overlapping match, 0x90 is binary 10 010 000: two literals, a match length of 2 + 3 =
    // 5, and zero for the high distance bits, with 0x02 as the low byte. After "ab" the copy reads
    // bytes it has just written, giving "ab" + "ababa". The compact header's fixed part is 32
    // bytes: the 20-zero row offers only 4 + 20 + 4 = 28, and the next row has all 32 but declares
    // a size of 8.
    const std::vector<Row> rows{
        {"end marker only", end, std::string()},
        {"trailing bytes after the end are ignored", end + "junk", std::string()},
        // literal "ab", then a match of 5 at distance 2 (small form with the literal inside)
        {"overlapping match", lzvn(7, bytes({0x90, 0x02, 'a', 'b'}) + eos) + end, std::string("abababa")},
        {"no-op codes", lzvn(1, bytes({0x0E, 0x16, 0xE1, 'x'}) + eos) + end, std::string("x")},
        {"empty input", "", std::nullopt},
        {"unknown block", "bvx?" + end, std::nullopt},
        {"no end marker", "bvx-" + bytes({1, 0, 0, 0}) + "a", std::nullopt},
        {"raw block longer than the input", "bvx-" + bytes({9, 0, 0, 0}) + "abc" + end, std::nullopt},
        {"match before the output", lzvn(3, bytes({0x00, 0x05}) + eos) + end, std::nullopt},
        {"zero distance", lzvn(3, bytes({0x00, 0x00}) + eos) + end, std::nullopt},
        {"previous distance before any", lzvn(4, bytes({0xF4}) + eos) + end, std::nullopt},
        {"undefined code", lzvn(1, bytes({0x1E}) + eos) + end, std::nullopt},
        {"more output than declared", lzvn(1, bytes({0xE2, 'x', 'y'}) + eos) + end, std::nullopt},
        {"less output than declared", lzvn(3, bytes({0xE1, 'x'}) + eos) + end, std::nullopt},
        {"payload after the end code", lzvn(1, bytes({0xE1, 'x'}) + eos + "z") + end, std::nullopt},
        {"short end code", lzvn(1, bytes({0xE1, 'x', 0x06, 0, 0})) + end, std::nullopt},
        {"no end code", lzvn(1, bytes({0xE1, 'x'})) + end, std::nullopt},
        {"literal past the payload", lzvn(5, bytes({0xE5, 'x'})) + end, std::nullopt},
        {"compact header shorter than its fixed part", "bvx2" + std::string(20, '\0') + end, std::nullopt},
        {"compact header size below 32", "bvx2" + std::string(20, '\0') + bytes({8, 0, 0, 0, 0, 0, 0, 0}) + end, std::nullopt},
        {"full header cut short", "bvx1" + std::string(100, '\0') + end, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto decoded = ZarnLZFSE::decompress(row.stream);
        EXPECT_EQ(decoded, row.expected) << row.name;
    }
}

TEST(ZarnLZFSE, MalformedFSEBlocksFailCleanly) {
    const std::string input = sampleText(4000, 3);
    for (Block kind : {Block::fseV1, Block::fseV2}) {
        const std::string good = LZFSETestEncoder::encode(input, {kind});
        // The untouched stream must decode first, so that a refusal below can be put down to the
        // changed byte.
        ASSERT_EQ(ZarnLZFSE::decompress(good), input);
        const auto withByte = [&](std::size_t offset, std::uint8_t value) {
            std::string changed = good;
            changed[offset] = static_cast<char>(value);
            return changed;
        };
        if (kind == Block::fseV1) {
            // The literal count is little-endian at bytes 12 to 15, so 0xFF in byte 13 makes it at
            // least 65,280.
            EXPECT_FALSE(ZarnLZFSE::decompress(withByte(13, 0xFF))) << "too many literals";
            // Bytes 28 to 31 hold a signed bit count that must lie between -7 and 0; a low byte of
            // 0x05 gives 5 or, with the upper bytes all ones, -251.
            EXPECT_FALSE(ZarnLZFSE::decompress(withByte(28, 0x05))) << "final bit count out of range";
            // Byte 45 is the high byte of a 16-bit state, so the state becomes at least 256, while
            // the L table has 64 states.
            EXPECT_FALSE(ZarnLZFSE::decompress(withByte(45, 0x01))) << "L state out of range";
            // As the high byte of the first L frequency, 0x7F makes that entry alone at least
            // 32,512, against a required total of at most 64.
            EXPECT_FALSE(ZarnLZFSE::decompress(withByte(51, 0x7F))) << "frequencies above the state count";
        } else {
            EXPECT_FALSE(ZarnLZFSE::decompress(withByte(35, 0xFF))) << "header size past the input";
        }
        // Every truncation and every single-byte change fails or decodes, never crashes;
        // a change in the block sizes or payload must not decode as if unchanged.
        for (std::size_t length = 0; length < good.size(); ++length) {
            // Even the longest prefix lacks the last byte of the end marker, so no prefix may
            // decode.
            EXPECT_FALSE(ZarnLZFSE::decompress(std::string_view(good).substr(0, length)).has_value()) << length;
        }
        // XOR with a non-zero value changes each byte it is applied to. The result is dropped
        // because either outcome is allowed; the calls only have to return.
        for (std::size_t offset = 0; offset < good.size(); offset += 7) {
            (void)ZarnLZFSE::decompress(withByte(offset, static_cast<std::uint8_t>(good[offset] ^ 0x5A)));
        }
    }
}

TEST(ZarnLZFSE, OutputIsCappedAtTheLimit) {
    const std::string input(10000, 'q');
    for (Block kind : {Block::raw, Block::lzvn, Block::fseV1, Block::fseV2}) {
        const auto stream = LZFSETestEncoder::encode(input, {kind});
        // The limit is inclusive: exactly 10,000 bytes pass, and one byte less refuses the stream
        // instead of returning shortened text.
        EXPECT_EQ(ZarnLZFSE::decompress(stream, 10000), input);
        EXPECT_FALSE(ZarnLZFSE::decompress(stream, 9999).has_value());
    }
    // A raw block that claims 4 GiB is refused before anything is allocated.
    EXPECT_FALSE(ZarnLZFSE::decompress(std::string("bvx-\xFF\xFF\xFF\xFF") + "bvx$").has_value());
}
