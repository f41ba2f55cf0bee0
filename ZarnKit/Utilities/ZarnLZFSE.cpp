/*
 * Decompresses an LZFSE stream held in memory into a string of limited size. decompress walks from
 * block to block by the four-byte magic and hands each to a raw copy, decodeLZVN or
 * decodeFSEBlock, all of which append to one Output, so a match may reach back into earlier
 * blocks. An FSE block goes through its header, its decoding tables, its literals and then the
 * L/M/D triples that weave literals and matches together. Lengths, states and distances from the
 * input are checked before they are used as an index or size. Any failure gives up the whole
 * stream, and a result appears only when the end-of-stream block is reached.
 */
#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

#include <array>
#include <bit>
#include <vector>

// Written from the published description of the LZFSE stream format: little-endian block
// headers, LZVN byte codes, and tANS ("finite state entropy") coded literal and L/M/D streams
// read backwards from the end of their payloads.
namespace {

// Packs four characters as load32 would read them, so "bvx$" is 0x24787662. Going through uint8_t
// keeps a negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t blockMagic(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[3])) << 24;
}

constexpr std::uint32_t endOfStreamMagic = blockMagic("bvx$");
constexpr std::uint32_t rawMagic = blockMagic("bvx-");
constexpr std::uint32_t lzvnMagic = blockMagic("bvxn");
constexpr std::uint32_t fseV1Magic = blockMagic("bvx1");
constexpr std::uint32_t fseV2Magic = blockMagic("bvx2");

constexpr std::size_t lSymbols = 20, mSymbols = 20, dSymbols = 64, literalSymbols = 256;
constexpr std::uint32_t lStates = 64, mStates = 64, dStates = 256, literalStates = 1024;
// These limits are tested before anything is sized from the counts in a header.
constexpr std::uint32_t maximumMatches = 10000, maximumLiterals = 4 * maximumMatches;
// A v1 header holds 50 bytes of fields and 360 two-byte frequencies, 770 in all, and the last two
// of its 772 bytes are not read. The fixed part of v2 is 8 bytes and three 64-bit words.
constexpr std::size_t v1HeaderSize = 772, v2FixedHeaderSize = 32;

// Extra bits and base values of the L (literal length), M (match length) and D (distance) symbols.
constexpr std::array<std::uint8_t, lSymbols> lExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
// A base plus its extra bits ends just before the next base: symbol 18 covers 28 to 59 with 5
// bits, and symbol 19 starts at 60 and reaches 315.
constexpr std::array<std::int32_t, lSymbols> lBaseValue{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, mSymbols> mExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
// The last symbol adds 11 bits to 312, so one match is at most 2359 bytes long.
constexpr std::array<std::int32_t, mSymbols> mBaseValue{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
// Four symbols in a row share a width, from 0 bits for symbols 0 to 3 up to 15 bits for symbols 60
// to 63.
constexpr std::array<std::uint8_t, dSymbols> dExtraBits = [] {
    std::array<std::uint8_t, dSymbols> bits{};
    for (std::size_t symbol = 0; symbol < dSymbols; ++symbol) bits[symbol] = static_cast<std::uint8_t>(symbol / 4);
    return bits;
}();
// Each base is the sum of the ranges before it, which leaves no gaps: symbols 0 to 3 stand for 0
// to 3, symbol 4 for 4 and 5, symbol 5 for 6 and 7. The largest distance is 262139.
constexpr std::array<std::int32_t, dSymbols> dBaseValue = [] {
    std::array<std::int32_t, dSymbols> base{};
    std::int32_t value = 0;
    for (std::size_t symbol = 0; symbol < dSymbols; ++symbol) {
        base[symbol] = value;
        value += std::int32_t{1} << dExtraBits[symbol];
    }
    return base;
}();

using Bytes = std::span<const std::uint8_t>;

// The load functions do no bounds check; the caller makes sure that the bytes exist. Assembling
// byte by byte works at any alignment and on any byte order.
std::uint32_t load32(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t load16(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint64_t load64(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint64_t>(load32(bytes, offset)) | static_cast<std::uint64_t>(load32(bytes, offset + 4)) << 32;
}

// Takes `width` bits starting at bit `offset`. The width must stay below 64, since a shift by 64
// is undefined; the widest field read here is 32.
std::uint64_t field(std::uint64_t packed, unsigned offset, unsigned width) {
    return (packed >> offset) & ((std::uint64_t{1} << width) - 1);
}

// The decoded output, never longer than its cap; matches copy forwards byte by byte where
// source and destination overlap, as the format requires.
class Output {
public:
    // Keeps a reference, so the string has to outlive this object. It must not already be longer
    // than the cap, because canGrowBy subtracts from it.
    Output(std::string& bytes, std::size_t maximumSize) : bytes_(bytes), maximumSize_(maximumSize) {}

    std::size_t size() const noexcept { return bytes_.size(); }
    // Compares by subtraction, since size plus count could wrap around for a huge count.
    bool canGrowBy(std::size_t count) const noexcept {
        return count <= maximumSize_ && bytes_.size() <= maximumSize_ - count;
    }
    // Does not look at the cap; callers have tested the growth beforehand.
    void append(Bytes source) { bytes_.append(reinterpret_cast<const char*>(source.data()), source.size()); }
    // The caller has checked 0 < distance <= size().
    void copyMatch(std::size_t distance, std::size_t length) {
        std::size_t from = bytes_.size() - distance;
        // Source and destination do not overlap here, so the piece can be copied in one go.
        if (distance >= length) {
            bytes_.append(bytes_, from, length);
            return;
        }
        // Reads bytes that this same loop has just written: with "ab" in the output, distance 2
        // and length 5 append "ababa".
        for (std::size_t index = 0; index < length; ++index) bytes_.push_back(bytes_[from + index]);
    }

private:
    std::string& bytes_;
    std::size_t maximumSize_;
};

// ---- LZVN ----------------------------------------------------------------------------------

bool decodeLZVN(Bytes payload, std::size_t rawSize, Output& output) {
    // Checked once for the whole block; after that, each step is held against `target`, which lies
    // within the cap.
    if (!output.canGrowBy(rawSize)) return false;
    const std::size_t target = output.size() + rawSize;
    std::size_t position = 0;
    // Kept from one opcode to the next for the forms that reuse it. It starts at 0 in each block,
    // so a match that reuses a distance before one was given is refused below.
    std::size_t distance = 0;
    while (position < payload.size()) {
        const std::uint8_t opcode = payload[position];
        // Gives -1 past the end of the payload, so a cut-off opcode can be told from a zero byte.
        const auto byteAt = [&](std::size_t offset) -> int {
            return position + offset < payload.size() ? payload[position + offset] : -1;
        };
        std::size_t opcodeLength = 1;
        std::size_t literalLength = 0;
        std::size_t matchLength = 0;
        if (opcode == 0x06) { // end of stream: the opcode and seven padding bytes
            if (payload.size() - position < 8) return false;
            // The end code counts only as the last thing in the payload and only when exactly
            // rawSize bytes were produced.
            return position + 8 == payload.size() && output.size() == target;
        }
        // These two opcodes produce nothing and take one byte.
        if (opcode == 0x0E || opcode == 0x16) {
            ++position;
            continue;
        }
        if (opcode >= 0xF0) { // match only, previous distance
            if (opcode == 0xF0) {
                // The extra byte extends the length to between 16 and 271; the one-byte forms
                // cover 1 to 15.
                const int length = byteAt(1);
                if (length < 0) return false;
                matchLength = static_cast<std::size_t>(length) + 16;
                opcodeLength = 2;
            } else {
                matchLength = opcode & 0x0F;
            }
        } else if (opcode >= 0xE0) { // literal only
            if (opcode == 0xE0) {
                const int length = byteAt(1);
                if (length < 0) return false;
                literalLength = static_cast<std::size_t>(length) + 16;
                opcodeLength = 2;
            } else {
                literalLength = opcode & 0x0F;
            }
        } else if (opcode >= 0xD0 || (opcode >= 0x70 && opcode < 0x80)) {
            // No operation is assigned to these opcodes, so the block is refused.
            return false;
        } else if (opcode >= 0xA0 && opcode < 0xC0) { // medium distance: 101LLMMM DDDDDDMM DDDDDDDD
            // Bytes A9 0E 00 give 1 literal, a match of (1 * 4 + 2) + 3 = 9 bytes and a distance
            // of 14 / 4 = 3. The low two bits of the second byte belong to the match length, which
            // leaves 14 bits of distance.
            const int low = byteAt(1), high = byteAt(2);
            if (low < 0 || high < 0) return false;
            const auto extra = static_cast<std::uint32_t>(low | high << 8);
            opcodeLength = 3;
            literalLength = (opcode >> 3) & 3;
            matchLength = (((opcode & 7u) << 2) | (extra & 3u)) + 3;
            distance = extra >> 2;
        } else { // LLMMMDDD forms: small, large and previous distance
            literalLength = opcode >> 6;
            matchLength = ((opcode >> 3) & 7u) + 3;
            const unsigned low = opcode & 7u;
            // Low bits 6 keep the previous distance. Without literals this form is not valid; the
            // end code and the two no-effect opcodes, which share that pattern, were handled
            // above.
            if (low == 6) {
                if (opcode < 0x40) return false;
            } else if (low == 7) {
                // Low bits 7 announce a full 16-bit distance, low byte first.
                const int first = byteAt(1), second = byteAt(2);
                if (first < 0 || second < 0) return false;
                opcodeLength = 3;
                distance = static_cast<std::size_t>(first | second << 8);
            } else {
                // The three low opcode bits, 0 to 5 here, are the top of the distance: 49 05 gives
                // 1 literal, a match of 4 and distance 0x105 = 261.
                const int next = byteAt(1);
                if (next < 0) return false;
                opcodeLength = 2;
                distance = static_cast<std::size_t>(low << 8 | static_cast<unsigned>(next));
            }
        }
        // The first test protects the second, whose subtraction would wrap if the opcode itself
        // did not fit.
        if (payload.size() - position < opcodeLength || payload.size() - position - opcodeLength < literalLength) {
            return false;
        }
        // Output never passes `target`, so the subtraction cannot wrap.
        if (target - output.size() < literalLength + matchLength) return false;
        // Literals follow the opcode bytes and go out before the match, which may copy from them.
        output.append(payload.subspan(position + opcodeLength, literalLength));
        position += opcodeLength + literalLength;
        if (matchLength > 0) {
            // Tested after the literals are appended, because they count as reachable history.
            if (distance == 0 || distance > output.size()) return false;
            output.copyMatch(distance, matchLength);
        }
    }
    return false; // no end-of-stream code
}

// ---- FSE -----------------------------------------------------------------------------------

struct SymbolEntry {
    std::uint8_t bits = 0;
    std::uint8_t symbol = 0;
    std::int32_t nextBase = 0;
};

// One state of an L, M or D decoder. The symbol is already resolved to its base value, and the
// state bits and extra bits are pulled together by decodeValue.
struct ValueEntry {
    std::uint8_t stateBits = 0;
    std::uint8_t valueBits = 0;
    std::int32_t nextBase = 0;
    std::int32_t valueBase = 0;
};

// The states of each symbol follow one another; the first states of a symbol read one bit more.
template <typename Visit>
bool forEachState(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount, Visit visit) {
    std::uint32_t total = 0;
    for (std::uint16_t frequency : frequencies) total += frequency;
    // Keeps `state` below stateCount, so visitors can index their tables with it. It also keeps a
    // frequency from exceeding stateCount, which would make the shift negative.
    if (total > stateCount) return false;
    std::uint32_t state = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const std::uint32_t frequency = frequencies[symbol];
        if (frequency == 0) continue;
        // With 64 states and frequency 5, shift is 4 and wide is 128 / 16 - 5 = 3. Three states
        // read 4 bits from bases 16, 32 and 48, and two read 3 bits from bases 0 and 8. Together
        // they reach each state from 0 to 63 exactly once.
        const int shift = std::countl_zero(frequency) - std::countl_zero(stateCount);
        const std::int32_t wide = static_cast<std::int32_t>((2 * stateCount) >> shift) - static_cast<std::int32_t>(frequency);
        for (std::uint32_t index = 0; index < frequency; ++index, ++state) {
            const auto j = static_cast<std::int32_t>(index);
            if (j < wide) {
                visit(state, symbol, shift, (static_cast<std::int32_t>(frequency) + j) * (1 << shift) - static_cast<std::int32_t>(stateCount));
            } else {
                // Not reached with a shift of 0: that needs a frequency equal to stateCount, and
                // then `wide` equals the frequency too.
                visit(state, symbol, shift - 1, (j - wide) * (1 << (shift - 1)));
            }
        }
    }
    return true;
}

bool buildSymbolTable(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount, std::vector<SymbolEntry>& table) {
    // Clears what an earlier block left. When the frequencies add up to less than stateCount, the
    // remaining states keep the zero entry.
    table.assign(stateCount, SymbolEntry{});
    return forEachState(frequencies, stateCount, [&](std::uint32_t state, std::size_t symbol, int bits, std::int32_t base) {
        table[state] = SymbolEntry{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(symbol), base};
    });
}

bool buildValueTable(std::span<const std::uint16_t> frequencies, std::uint32_t stateCount,
                     std::span<const std::uint8_t> extraBits, std::span<const std::int32_t> baseValues,
                     std::vector<ValueEntry>& table) {
    table.assign(stateCount, ValueEntry{});
    return forEachState(frequencies, stateCount, [&](std::uint32_t state, std::size_t symbol, int bits, std::int32_t base) {
        // Indexing by symbol is in range because the frequency span has as many entries as the two
        // value arrays.
        table[state] = ValueEntry{static_cast<std::uint8_t>(bits), extraBits[symbol], base, baseValues[symbol]};
    });
}

// Reads a bit stream backwards from the end of its region. Bytes before the region read as
// zero: a refill may ask for up to eight bytes more than the stream holds, bits it never uses.
class BackwardBits {
public:
    BackwardBits(Bytes input, std::size_t regionStart, std::size_t regionEnd)
        : input_(input), regionStart_(static_cast<std::ptrdiff_t>(regionStart)),
          position_(static_cast<std::ptrdiff_t>(regionEnd)) {}

    // `finalBits` (-7 to 0) is the encoder's last partial byte: the stream starts with 56 to
    // 63 bits in hand, and the unused top bits must be zero.
    bool start(int finalBits) {
        // v1 headers carry this number as a full 32-bit value, so the range has to be tested here.
        if (finalBits < -7 || finalBits > 0) return false;
        const int bytes = finalBits == 0 ? 7 : 8;
        if (!take(bytes, accumulator_)) return false;
        // With finalBits -3, eight bytes are loaded and 61 bits count; the top three must be zero,
        // since pull relies on nothing being set above count_.
        count_ = finalBits == 0 ? 56 : 64 + finalBits;
        return (accumulator_ >> count_) == 0;
    }

    bool refill() {
        // Loads whole bytes only and ends with 56 to 63 bits in hand: at 41 bits it takes two
        // bytes and reaches 57.
        const int bits = (63 - count_) & ~7;
        if (bits == 0) return true;
        std::uint64_t incoming = 0;
        if (!take(bits / 8, incoming)) return false;
        accumulator_ = accumulator_ << bits | incoming;
        count_ += bits;
        return true;
    }

    bool pull(int bits, std::uint32_t& value) {
        // Refuses to hand out more bits than are held; callers refill before a group of pulls.
        if (bits < 0 || bits > count_) return false;
        count_ -= bits;
        value = static_cast<std::uint32_t>(accumulator_ >> count_);
        // Clears the bits just handed out. The zero case is separate because a shift by 64 is
        // undefined.
        accumulator_ &= count_ == 0 ? 0 : (~std::uint64_t{0} >> (64 - count_));
        return true;
    }

private:
    bool take(int bytes, std::uint64_t& value) {
        // Moves back first, then reads the bytes in little-endian order. After a failure the
        // position is no longer usable, and the callers drop the stream.
        position_ -= bytes;
        if (position_ < regionStart_ - 8) return false;
        value = 0;
        for (int index = bytes - 1; index >= 0; --index) {
            const std::ptrdiff_t at = position_ + index;
            // input_ is the whole stream, so without this test the bytes of the preceding section
            // would be taken for bits of this one.
            value = value << 8 | (at >= regionStart_ ? input_[static_cast<std::size_t>(at)] : 0u);
        }
        return true;
    }

    Bytes input_;
    std::ptrdiff_t regionStart_;
    std::ptrdiff_t position_;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;
};

// The common form into which both header versions are read, so decodeFSEBlock does not depend on
// the version. Most values are still unchecked at that point. The zero defaults matter for a v2
// block without a frequency table.
struct FSEBlockHeader {
    std::uint32_t rawBytes = 0;
    std::uint32_t literalCount = 0;
    std::uint32_t matchCount = 0;
    std::uint32_t literalPayloadBytes = 0;
    std::uint32_t lmdPayloadBytes = 0;
    int literalBits = 0;
    int lmdBits = 0;
    std::array<std::uint16_t, 4> literalState{};
    std::uint16_t lState = 0, mState = 0, dState = 0;
    // L, M, D and literal frequencies, in that order.
    std::array<std::uint16_t, lSymbols + mSymbols + dSymbols + literalSymbols> frequencies{};
    std::size_t headerSize = 0;
};

bool readV1Header(Bytes block, FSEBlockHeader& header) {
    if (block.size() < v1HeaderSize) return false;
    header.rawBytes = load32(block, 4);
    header.literalCount = load32(block, 12);
    header.matchCount = load32(block, 16);
    header.literalPayloadBytes = load32(block, 20);
    header.lmdPayloadBytes = load32(block, 24);
    header.literalBits = static_cast<std::int32_t>(load32(block, 28));
    for (std::size_t index = 0; index < 4; ++index) header.literalState[index] = load16(block, 32 + 2 * index);
    header.lmdBits = static_cast<std::int32_t>(load32(block, 40));
    header.lState = load16(block, 44);
    header.mState = load16(block, 46);
    header.dState = load16(block, 48);
    for (std::size_t index = 0; index < header.frequencies.size(); ++index) {
        // All four frequency tables lie back to back and are split up again by decodeFSEBlock.
        header.frequencies[index] = load16(block, 50 + 2 * index);
    }
    header.headerSize = v1HeaderSize;
    return true;
}

// A compact frequency code: the low bits of the accumulator select a value and its length.
bool readV2Frequencies(Bytes table, FSEBlockHeader& header) {
    if (table.empty()) return true; // every frequency is zero
    std::uint32_t accumulator = 0;
    int count = 0;
    std::size_t position = 0;
    for (auto& frequency : header.frequencies) {
        // Tops up to between 25 and 32 bits while bytes remain, enough for the longest code of 14
        // bits.
        while (position < table.size() && count + 8 <= 32) {
            accumulator |= static_cast<std::uint32_t>(table[position++]) << count;
            count += 8;
        }
        int length;
        std::uint32_t value;
        const std::uint32_t low = accumulator & 31;
        // Short codes stand for small values: 2 bits for 0 and 1, 3 for 2 and 3, 5 for 4 to 7, 8
        // for 8 to 23 and 14 for 24 to 1047. Low bits 10011 end in 011, so they give 4 + 2 = 6 and
        // use 5 bits.
        if ((low & 1) == 0) {
            length = 2;
            value = (low & 2) ? 1 : 0;
        } else if ((low & 3) == 1) {
            length = 3;
            value = (low & 4) ? 3 : 2;
        } else if ((low & 7) == 3) {
            length = 5;
            value = 4 + ((low >> 3) & 3);
        } else if ((low & 15) == 7) {
            length = 8;
            value = 8 + ((accumulator >> 4) & 0xF);
        } else {
            length = 14;
            value = 24 + ((accumulator >> 4) & 0x3FF);
        }
        // The table ended in the middle of a code.
        if (length > count) return false;
        frequency = static_cast<std::uint16_t>(value);
        accumulator >>= length;
        count -= length;
    }
    // The codes must use up the table: less than one byte of padding may be left.
    return count < 8 && position == table.size();
}

bool readV2Header(Bytes block, FSEBlockHeader& header) {
    if (block.size() < v2FixedHeaderSize) return false;
    header.rawBytes = load32(block, 4);
    const std::uint64_t first = load64(block, 8), second = load64(block, 16), third = load64(block, 24);
    header.literalCount = static_cast<std::uint32_t>(field(first, 0, 20));
    header.literalPayloadBytes = static_cast<std::uint32_t>(field(first, 20, 20));
    header.matchCount = static_cast<std::uint32_t>(field(first, 40, 20));
    // Three bits hold 0 to 7, stored with 7 added, so a stored 4 means -3.
    header.literalBits = static_cast<int>(field(first, 60, 3)) - 7;
    for (unsigned index = 0; index < 4; ++index) {
        header.literalState[index] = static_cast<std::uint16_t>(field(second, 10 * index, 10));
    }
    header.lmdPayloadBytes = static_cast<std::uint32_t>(field(second, 40, 20));
    header.lmdBits = static_cast<int>(field(second, 60, 3)) - 7;
    // Counts the fixed 32 bytes and the frequency table behind them, so the table's length is the
    // difference.
    header.headerSize = static_cast<std::uint32_t>(field(third, 0, 32));
    header.lState = static_cast<std::uint16_t>(field(third, 32, 10));
    header.mState = static_cast<std::uint16_t>(field(third, 42, 10));
    header.dState = static_cast<std::uint16_t>(field(third, 52, 10));
    // Has to come before the subspan: a smaller size would wrap the subtraction, and a larger one
    // would run past the block.
    if (header.headerSize < v2FixedHeaderSize || header.headerSize > block.size()) return false;
    return readV2Frequencies(block.subspan(v2FixedHeaderSize, header.headerSize - v2FixedHeaderSize), header);
}

bool decodeValue(const std::vector<ValueEntry>& table, std::uint16_t& state, BackwardBits& bits, std::int64_t& value) {
    if (state >= table.size()) return false;
    const ValueEntry& entry = table[state];
    std::uint32_t pulled = 0;
    // One pull covers both parts, with the state bits on top. Taking 2 state bits and 3 value
    // bits, 10101 adds 2 to nextBase and 5 to valueBase.
    if (!bits.pull(entry.stateBits + entry.valueBits, pulled)) return false;
    const std::int64_t next = entry.nextBase + static_cast<std::int64_t>(pulled >> entry.valueBits);
    // Keeps the stored state a valid index for the next call.
    if (next < 0 || next >= static_cast<std::int64_t>(table.size())) return false;
    state = static_cast<std::uint16_t>(next);
    value = entry.valueBase + static_cast<std::int64_t>(pulled & ((1u << entry.valueBits) - 1));
    return true;
}

// Decoding tables and literal storage, kept across the blocks of one stream.
struct FSEWorkspace {
    std::vector<ValueEntry> lTable, mTable, dTable;
    std::vector<SymbolEntry> literalTable;
    std::vector<std::uint8_t> literals;
};

// Decodes one "bvx1" or "bvx2" block starting at `offset`; on success `offset` moves past it.
bool decodeFSEBlock(Bytes input, std::size_t& offset, bool compactHeader, Output& output, FSEWorkspace& workspace) {
    FSEBlockHeader header;
    const Bytes block = input.subspan(offset);
    if (!(compactHeader ? readV2Header(block, header) : readV1Header(block, header))) return false;
    if (header.literalCount > maximumLiterals || header.matchCount > maximumMatches) return false;
    for (std::uint16_t state : header.literalState) {
        if (state >= literalStates) return false;
    }
    // The v2 fields are 10 bits wide and v1 fields 16, while these tables have 64 or 256 entries,
    // so the starting states need their own test.
    if (header.lState >= lStates || header.mState >= mStates || header.dState >= dStates) return false;
    // Added in 64 bits, because the payload sizes of a v1 header are full 32-bit values whose sum
    // could wrap.
    const std::uint64_t blockSize = std::uint64_t{header.headerSize} + header.literalPayloadBytes + header.lmdPayloadBytes;
    if (blockSize > block.size() || !output.canGrowBy(header.rawBytes)) return false;

    // Tables of a stream that is not used are not built: a run of empty blocks stays cheap.
    const auto frequencies = std::span<const std::uint16_t>(header.frequencies);
    // The names follow the member order of FSEWorkspace; reordering the members would silently
    // swap the three value tables.
    auto& [lTable, mTable, dTable, literalTable, literals] = workspace;
    if (header.matchCount > 0 &&
        (!buildValueTable(frequencies.subspan(0, lSymbols), lStates, lExtraBits, lBaseValue, lTable) ||
         !buildValueTable(frequencies.subspan(lSymbols, mSymbols), mStates, mExtraBits, mBaseValue, mTable) ||
         !buildValueTable(frequencies.subspan(lSymbols + mSymbols, dSymbols), dStates, dExtraBits, dBaseValue, dTable))) {
        return false;
    }
    if (header.literalCount > 0 &&
        !buildSymbolTable(frequencies.subspan(lSymbols + mSymbols + dSymbols), literalStates, literalTable)) {
        return false;
    }

    // Literals: four interleaved states over one stream.
    const std::size_t literalStart = offset + header.headerSize;
    const std::size_t lmdStart = literalStart + header.literalPayloadBytes;
    const std::size_t blockEnd = lmdStart + header.lmdPayloadBytes;
    // Rounded up to a multiple of four, as each round decodes four: 5 literals make room for 8.
    literals.assign((header.literalCount + 3) & ~std::uint32_t{3}, 0);
    {
        BackwardBits bits(input, literalStart, lmdStart);
        if (!bits.start(header.literalBits)) return false;
        // A copy, since the four states move on independently while the header stays as read.
        auto states = header.literalState;
        for (std::size_t index = 0; index < literals.size(); index += 4) {
            // One refill serves all four lanes: a literal state reads at most 10 bits, so 40 are
            // needed and at least 56 are in hand.
            if (!bits.refill()) return false;
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const SymbolEntry& entry = literalTable[states[lane]];
                std::uint32_t pulled = 0;
                if (!bits.pull(entry.bits, pulled)) return false;
                const std::int64_t next = entry.nextBase + static_cast<std::int64_t>(pulled);
                if (next < 0 || next >= static_cast<std::int64_t>(literalStates)) return false;
                states[lane] = static_cast<std::uint16_t>(next);
                literals[index + lane] = entry.symbol;
            }
        }
    }

    // L, M, D triples: a run of literals, then a match; a distance of 0 repeats the last one.
    BackwardBits bits(input, lmdStart, blockEnd);
    if (!bits.start(header.lmdBits)) return false;
    // The match loop may not pass this size and has to end exactly on it.
    const std::size_t target = output.size() + header.rawBytes;
    std::uint16_t lState = header.lState, mState = header.mState, dState = header.dState;
    // -1 means that no distance has been given yet, so a first triple that asks to repeat one is
    // refused.
    std::int64_t distance = -1;
    std::size_t literalPosition = 0;
    for (std::uint32_t match = 0; match < header.matchCount; ++match) {
        std::int64_t literalLength = 0, matchLength = 0, newDistance = 0;
        // One refill is enough for a triple: L needs at most 14 bits, M 17 and D 23, together 54
        // of at least 56. The order L, M, D is part of the format, as all three share one bit
        // stream.
        if (!bits.refill() || !decodeValue(lTable, lState, bits, literalLength) ||
            !decodeValue(mTable, mState, bits, matchLength) || !decodeValue(dTable, dState, bits, newDistance)) {
            return false;
        }
        if (newDistance != 0) distance = newDistance;
        const auto literalCount = static_cast<std::size_t>(literalLength);
        const auto copyCount = static_cast<std::size_t>(matchLength);
        if (literals.size() - literalPosition < literalCount) return false;
        // The literals of this triple are counted in, since they are appended before the match
        // copies.
        if (distance < 0 || static_cast<std::uint64_t>(distance) > output.size() + literalCount) return false;
        if (target - output.size() < literalCount + copyCount) return false;
        output.append(std::span(literals).subspan(literalPosition, literalCount));
        literalPosition += literalCount;
        // A match length of 0 is allowed; a block can end that way with a run of plain literals.
        if (copyCount > 0) {
            if (distance == 0) return false;
            output.copyMatch(static_cast<std::size_t>(distance), copyCount);
        }
    }
    if (output.size() != target) return false;
    // Moved only on success, and still within the input because blockSize was checked against it.
    offset = blockEnd;
    return true;
}

} // namespace

namespace ZarnLZFSE {

std::optional<std::string> decompress(std::span<const std::uint8_t> input, std::size_t maximumOutputSize) {
    std::string decoded;
    Output output(decoded, maximumOutputSize);
    FSEWorkspace workspace;
    std::size_t offset = 0;
    // Each branch checks its sizes before it moves `offset`, so the subtraction cannot wrap.
    while (input.size() - offset >= 4) {
        const std::uint32_t magic = load32(input, offset);
        // Bytes behind the end block are ignored. A stream that holds nothing else gives an empty
        // string, which is not the same as a failure.
        if (magic == endOfStreamMagic) return decoded;
        if (magic == rawMagic) {
            // The 8 bytes are the magic and the size; the data follows unchanged.
            if (input.size() - offset < 8) return std::nullopt;
            const std::uint32_t rawBytes = load32(input, offset + 4);
            if (input.size() - offset - 8 < rawBytes || !output.canGrowBy(rawBytes)) return std::nullopt;
            output.append(input.subspan(offset + 8, rawBytes));
            offset += 8 + std::size_t{rawBytes};
        } else if (magic == lzvnMagic) {
            // The 12 bytes are the magic, the decoded size and the payload size. decodeLZVN itself
            // checks the decoded size against the cap.
            if (input.size() - offset < 12) return std::nullopt;
            const std::uint32_t rawBytes = load32(input, offset + 4);
            const std::uint32_t payloadBytes = load32(input, offset + 8);
            if (input.size() - offset - 12 < payloadBytes) return std::nullopt;
            if (!decodeLZVN(input.subspan(offset + 12, payloadBytes), rawBytes, output)) return std::nullopt;
            offset += 12 + std::size_t{payloadBytes};
        } else if (magic == fseV1Magic || magic == fseV2Magic) {
            // Advances `offset` itself, because the length of the block is known only after its
            // header is read.
            if (!decodeFSEBlock(input, offset, magic == fseV2Magic, output, workspace)) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt; // no end-of-stream block
}

// Views the same bytes as unsigned and copies nothing, so the input only has to live until the
// call returns.
std::optional<std::string> decompress(std::string_view input, std::size_t maximumOutputSize) {
    return decompress(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), maximumOutputSize);
}

} // namespace ZarnLZFSE
