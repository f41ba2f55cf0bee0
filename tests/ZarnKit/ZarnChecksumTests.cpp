/*
 * Checks ZarnChecksum's full SHA-256 and its partial fingerprint on files written to a temporary
 * folder. The full digest is held against known values. The fingerprint is held against the full
 * digest of a second file containing exactly the bytes it should cover, so those results mean
 * something only while the SHA-256 test passes. Further tests flip single bytes to show what the
 * fingerprint notices, and check odd sample sizes and failing paths.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Files/ZarnFileError.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Utilities/ZarnChecksum.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

// Builds the eight-byte size that the fingerprint hashes first, lowest byte first. Shifting makes
// the result independent of the host's byte order: 1000 is 0x3E8 and gives E8 03 and six zero
// bytes.
std::string littleEndianSize(std::int64_t size)
{
    std::string bytes;
    for (int index = 0; index < 8; ++index)
        bytes += static_cast<char>(static_cast<std::uint64_t>(size) >> (8 * index) & 0xFF);
    return bytes;
}

// Makes repeatable bytes whose pattern recurs only every 251 positions, out of step with the
// sample sizes, so a sample read from the wrong offset shows. Seed 1 starts 1, 132, 12, the last
// being 263 less 251.
std::string patterned(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t index = 0; index < length; ++index)
        bytes[index] = static_cast<char>((index * 131 + seed) % 251);
    return bytes;
}

// GoogleTest builds a new fixture for each test, so folder_ is requested afresh each time and
// tests need not avoid each other's file names.
class ZarnChecksumTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name, const std::string& contents)
    {
        const auto path = folder_ / name;
        writeFile(path, contents);
        return path;
    }
    std::filesystem::path folder_ = makeTemporaryDirectory("checksum");
};

TEST_F(ZarnChecksumTest, Sha256MatchesKnownDigestsForEveryChunkSize)
{
    const struct {
        std::string contents;
        const char* digest;
    } vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    int index = 0;
    for (const auto& vector : vectors) {
        const auto path = file("vector" + std::to_string(index++), vector.contents);
        // A chunk of 3 does not divide SHA-256's 64-byte block, so blocks straddle reads, and 1 <<
        // 22 is larger than any of the files. Zero and negative chunks must still give the right
        // digest; they pass the skip below and run on the large file too.
        for (std::int64_t chunk : {1, 3, 64, 4096, 1 << 20, 1 << 22, 0, -5}) {
            if (chunk > 0 && chunk < 64 && vector.contents.size() > 4096)
                continue; // a byte at a time over a megabyte only slows the suite
            EXPECT_EQ(ZarnChecksum::sha256(path, chunk), vector.digest) << vector.contents.size() << " by " << chunk;
        }
    }
}

TEST_F(ZarnChecksumTest, FingerprintIsTheDigestOfSizeHeadAndTail)
{
    const std::int64_t sample = 1000;
    struct Case {
        std::size_t length;
        std::string hashed; // what the fingerprint must cover
    };
    const std::string longer = patterned(5000, 1);
    const std::string overlapping = patterned(1500, 2);
    const std::string shorter = patterned(700, 3);
    const std::string exact = patterned(1000, 4);
    // With a sample of 1000, the 5000-byte file gives bytes 0 to 999 and 4000 to 4999. A file no
    // longer than the sample is hashed once, with no separate tail, and an empty one leaves just
    // the size.
    const Case cases[] = {
        {longer.size(), littleEndianSize(5000) + longer.substr(0, 1000) + longer.substr(4000)},
        // Head and tail overlap: the shared bytes are hashed twice.
        {overlapping.size(), littleEndianSize(1500) + overlapping.substr(0, 1000) + overlapping.substr(500)},
        {shorter.size(), littleEndianSize(700) + shorter},
        {exact.size(), littleEndianSize(1000) + exact},
        {0, littleEndianSize(0)},
    };
    // Runs parallel to cases, so a row added or moved there must be matched here. The null entry
    // stands for the empty file.
    const std::string* contents[] = {&longer, &overlapping, &shorter, &exact, nullptr};
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto subject = file("subject" + std::to_string(index), contents[index] ? *contents[index] : "");
        const auto expected = file("expected" + std::to_string(index), cases[index].hashed);
        EXPECT_EQ(ZarnChecksum::partialFingerprint(subject, sample), ZarnChecksum::sha256(expected))
            << cases[index].length;
    }
}

TEST_F(ZarnChecksumTest, FingerprintSeesSizeHeadAndTailButNotTheMiddle)
{
    const std::int64_t sample = 64;
    const std::string original = patterned(4096, 7);
    const auto fingerprint = [&](const std::string& name, std::string contents) {
        return ZarnChecksum::partialFingerprint(file(name, contents), sample);
    };
    const std::string reference = fingerprint("original", original);

    std::string middle = original;
    // Byte 2048 lies outside both samples, 0 to 63 and 4032 to 4095, so equal fingerprints do not
    // prove equal files.
    middle[2048] ^= 0x55;
    EXPECT_EQ(fingerprint("middle", middle), reference);

    // The first and last byte of each sample: 0, 63, 4032 and 4095. An off-by-one in either range
    // would miss one of them.
    for (std::size_t position : {std::size_t{0}, std::size_t{63}, original.size() - 64, original.size() - 1}) {
        std::string changed = original;
        changed[position] ^= 0x55;
        EXPECT_NE(fingerprint("edge" + std::to_string(position), changed), reference) << position;
    }
    // One more byte makes the size 4097 and moves the tail along by one, while the head stays the
    // same.
    EXPECT_NE(fingerprint("longer", original + original.substr(original.size() - 1)), reference);
}

TEST_F(ZarnChecksumTest, FingerprintTakesAnySampleSize)
{
    const auto path = file("small", "hello");
    // Only the length is fixed here: 32 digest bytes as 64 hex digits, whatever the sample falls
    // back to.
    for (std::int64_t sample : {0, -3})
        EXPECT_EQ(ZarnChecksum::partialFingerprint(path, sample).size(), 64u) << sample;
}

TEST_F(ZarnChecksumTest, MissingOrUnreadableFilesThrow)
{
    const auto missing = folder_ / "missing.bin";
    EXPECT_THROW(ZarnChecksum::sha256(missing), ZarnFileError);
    EXPECT_THROW(ZarnChecksum::partialFingerprint(missing), ZarnFileError);
    // A folder exists but has no contents to hash. Some systems let it be opened and fail only on
    // reading, so read errors must be reported as well as failed opens.
    EXPECT_THROW(ZarnChecksum::sha256(folder_), ZarnFileError);
    EXPECT_THROW(ZarnChecksum::partialFingerprint(folder_, 16), ZarnFileError);
}

} // namespace
