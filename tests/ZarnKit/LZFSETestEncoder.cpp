/*
 * Builds LZFSE streams for tests, with the kind of each block chosen by the caller. encode cuts
 * the data into chunks and appends one block per chunk, then the end mark. Both compressed kinds
 * start from findMatches, which turns a chunk into runs of literals and back references. lzvnBlock
 * writes these as byte opcodes; fseBlock turns them into symbols and entropy-codes them with
 * encoderTable and BitWriter, last symbol first. Matches may reach into earlier chunks, so a block
 * can depend on the decoded output of those before it.
 */
#include "LZFSETestEncoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace LZFSETestEncoder {
namespace {

// One step of the output: copy literalLength new bytes, then matchLength bytes starting distance
// bytes back. A matchLength of 0 means literals alone.
struct Triple {
    std::size_t literalLength;
    std::size_t matchLength;
    std::size_t distance;
};

// Least significant byte first, whatever the host's order: 0x12345678 becomes 78 56 34 12.
// Negative counts cast to unsigned come out in two's complement.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Greedy matches of at least four bytes over [begin, end), looking back at most maxDistance
// bytes (also before begin). The last triple may carry literals only.
std::vector<Triple> findMatches(std::string_view data, std::size_t begin, std::size_t end, std::size_t maxDistance) {
    // Keeps the latest position of each four-byte sequence, so a hit is the nearest earlier one.
    // The key is the four bytes themselves, not a hash, so a hit within range is a real match of
    // at least four.
    std::unordered_map<std::uint32_t, std::size_t> lastSeen;
    const auto key = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int index = 0; index < 4; ++index) value = value << 8 | static_cast<std::uint8_t>(data[at + index]);
        return value;
    };
    // Enters the bytes before the chunk first, as far back as a distance may reach, so that
    // matches can start in earlier chunks.
    for (std::size_t at = begin > maxDistance ? begin - maxDistance : 0; at + 4 <= begin; ++at) lastSeen[key(at)] = at;
    std::vector<Triple> triples;
    std::size_t literalStart = begin;
    std::size_t position = begin;
    while (position + 4 <= end) {
        const auto found = lastSeen.find(key(position));
        std::size_t length = 0;
        std::size_t distance = 0;
        if (found != lastSeen.end() && position - found->second <= maxDistance) {
            // The source may run into the bytes being matched. In "aaaaaa" the match at position 1
            // has distance 1 and length 5, which a decoder must copy byte by byte.
            distance = position - found->second;
            while (position + length < end && data[position + length] == data[position + length - distance]) ++length;
        }
        lastSeen[key(position)] = position;
        if (length < 4) {
            ++position;
            continue;
        }
        triples.push_back({position - literalStart, length, distance});
        // Positions inside the match are entered as well, so later data can refer to them; its
        // first position was entered above.
        for (std::size_t at = position + 1; at < position + length && at + 4 <= end; ++at) lastSeen[key(at)] = at;
        position += length;
        literalStart = position;
    }
    if (literalStart < end) triples.push_back({end - literalStart, 0, 0});
    return triples;
}

// ---- LZVN ----

void lzvnLiterals(std::string& out, std::string_view literals) {
    while (!literals.empty()) {
        // The long form stores count - 16 in one byte, so it covers 16 to 271. A run of 300 is
        // written as 271 (E0 FF) and 29 (E0 0D). The short form holds 1 to 15, and a low half of 0
        // marks the long form.
        const std::size_t count = std::min<std::size_t>(literals.size(), 271);
        if (count >= 16) {
            out.push_back(static_cast<char>(0xE0));
            out.push_back(static_cast<char>(count - 16));
        } else {
            out.push_back(static_cast<char>(0xE0 | count));
        }
        out.append(literals.substr(0, count));
        literals.remove_prefix(count);
    }
}

// A match with up to three literals in front of it, in the shortest form that fits, then
// the rest of a long match with the previous distance.
void lzvnMatch(std::string& out, std::string_view literals, std::size_t length, std::size_t distance,
               std::size_t& previousDistance) {
    const auto literalCount = static_cast<unsigned>(literals.size());
    // The one-byte LLMMM forms leave room for fewer match lengths as the literal grows.
    const std::size_t longestShort = 10 - 2 * literalCount;
    std::size_t first = 0;
    // Leaves out the distance when it repeats. At least one literal is needed, because with none
    // the same bit pattern belongs to other opcodes, among them 0x06, the end mark.
    if (distance == previousDistance && literalCount > 0) {
        first = std::min<std::size_t>(length, longestShort);
        out.push_back(static_cast<char>(literalCount << 6 | (first - 3) << 3 | 6));
        out.append(literals);
    } else if (distance < 1536 && length <= longestShort) {
        // Below 1536 the high part of the distance is 0 to 5, which keeps 6 and 7 in the low three
        // bits free as marks for the other forms. Two literals, length 6 and distance 300 give
        // 0x99 0x2C.
        first = length;
        out.push_back(static_cast<char>(literalCount << 6 | (first - 3) << 3 | distance >> 8));
        out.push_back(static_cast<char>(distance & 0xFF));
        out.append(literals);
    } else if (distance < 16384) {
        // Length - 3 takes five bits here, the upper three in the opcode and the lower two below
        // the 14-bit distance. Length 20 at distance 2000 without literals stores 17 as 4 and 1:
        // 0xA4, then 8001 as two bytes.
        first = std::min<std::size_t>(length, 34);
        const auto extra = static_cast<std::uint16_t>(distance << 2 | ((first - 3) & 3));
        out.push_back(static_cast<char>(0xA0 | literalCount << 3 | (first - 3) >> 2));
        put16(out, extra);
        out.append(literals);
    } else {
        first = std::min<std::size_t>(length, longestShort);
        out.push_back(static_cast<char>(literalCount << 6 | (first - 3) << 3 | 7));
        put16(out, static_cast<std::uint16_t>(distance));
        out.append(literals);
    }
    previousDistance = distance;
    // What the first opcode could not hold follows as match-only opcodes that reuse the distance
    // just written. Length 100 at distance 20000 without literals is 10 in the first opcode, then
    // 90 as F0 4A.
    for (std::size_t rest = length - first; rest > 0;) {
        const std::size_t count = std::min<std::size_t>(rest, 271);
        if (count >= 16) {
            out.push_back(static_cast<char>(0xF0));
            out.push_back(static_cast<char>(count - 16));
        } else {
            out.push_back(static_cast<char>(0xF0 | count));
        }
        rest -= count;
    }
}

std::string lzvnBlock(std::string_view data, std::size_t begin, std::size_t end) {
    std::string payload;
    std::size_t position = begin;
    // No match has distance 0, so the first one in a block is written with its distance in full.
    std::size_t previousDistance = 0;
    // 65535 is the largest distance that the two-byte field of the long form can hold.
    for (const Triple& triple : findMatches(data, begin, end, 65535)) {
        std::string_view literals = data.substr(position, triple.literalLength);
        position += triple.literalLength;
        if (triple.matchLength == 0) {
            lzvnLiterals(payload, literals);
            continue;
        }
        // A match opcode has room for three literals, so the rest goes ahead in whole groups of
        // four: ten literals become a run of 8 and 2 with the match.
        if (literals.size() > 3) {
            lzvnLiterals(payload, literals.substr(0, literals.size() - literals.size() % 4));
            literals.remove_prefix(literals.size() - literals.size() % 4);
        }
        lzvnMatch(payload, literals, triple.matchLength, triple.distance, previousDistance);
        position += triple.matchLength;
    }
    // The end mark is eight bytes long, 0x06 and seven zeros, and is part of the payload size in
    // the header.
    payload.push_back(0x06);
    payload.append(7, '\0');
    std::string block = "bvxn";
    put32(block, static_cast<std::uint32_t>(end - begin));
    put32(block, static_cast<std::uint32_t>(payload.size()));
    return block + payload;
}

// ---- FSE ----

constexpr std::array<std::uint8_t, 20> lExtra{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
// Symbol s stands for the values from lBase[s] on, with lExtra[s] further bits to pick one.
// Symbols 0 to 15 are exact, 16 covers 16 to 19, and the last covers 60 to 315, the longest
// literal run of one triple.
constexpr std::array<std::uint32_t, 20> lBase{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, 20> mExtra{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
// The last symbol reaches 312 + 2047 = 2359, the longest match that one triple can hold.
constexpr std::array<std::uint32_t, 20> mBase{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

struct ValueCode {
    std::vector<std::uint8_t> extra;
    std::vector<std::uint32_t> base;
    // Searches from the largest base down. A literal length of 30 falls to symbol 18 (28 to 59),
    // leaving 2 for its five extra bits. A value past the last symbol's range throws, so callers
    // must split long lengths first.
    std::size_t symbolOf(std::uint32_t value) const {
        for (std::size_t symbol = base.size(); symbol-- > 0;) {
            if (value >= base[symbol] && value - base[symbol] < (std::uint32_t{1} << extra[symbol])) return symbol;
        }
        throw std::logic_error("value out of range");
    }
};

ValueCode lCode() { return {{lExtra.begin(), lExtra.end()}, {lBase.begin(), lBase.end()}}; }
ValueCode mCode() { return {{mExtra.begin(), mExtra.end()}, {mBase.begin(), mBase.end()}}; }
// Four symbols for each number of extra bits from 0 to 15. Distance 100 is symbol 18, with base 92
// and 8 in four extra bits. The last symbol ends at 262139, which is the distance limit fseBlock
// gives to findMatches.
ValueCode dCode() {
    ValueCode code;
    std::uint32_t value = 0;
    for (std::size_t symbol = 0; symbol < 64; ++symbol) {
        code.extra.push_back(static_cast<std::uint8_t>(symbol / 4));
        code.base.push_back(value);
        value += std::uint32_t{1} << (symbol / 4);
    }
    return code;
}

// Scales counts so that they add up to exactly the number of states. A symbol that occurs keeps at
// least 1, or it could not be encoded; with no counts at all the result stays all zero.
std::vector<std::uint16_t> normalize(const std::vector<std::uint32_t>& counts, std::uint32_t states) {
    std::vector<std::uint16_t> frequencies(counts.size(), 0);
    std::uint64_t total = 0;
    for (auto count : counts) total += count;
    if (total == 0) return frequencies;
    std::uint32_t sum = 0;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
        if (counts[symbol] == 0) continue;
        frequencies[symbol] = static_cast<std::uint16_t>(std::max<std::uint64_t>(1, counts[symbol] * states / total));
        sum += frequencies[symbol];
    }
    // Rounding leaves a small gap, which the most frequent symbol takes up step by step. Three
    // equal counts over 64 states give 21 each, and the first becomes 22. Tables have no more
    // symbols than states, so while the sum is too large the largest entry is at least 2 and
    // cannot drop to 0.
    while (sum != states) {
        const auto largest = std::max_element(frequencies.begin(), frequencies.end());
        if (sum > states) {
            --*largest;
            --sum;
        } else {
            ++*largest;
            ++sum;
        }
    }
    return frequencies;
}

// How to encode one symbol from the current state: emit shift bits at or above the threshold and
// one fewer below it, then add the matching base to what remains of the state.
struct EncoderEntry {
    int shift = 0;
    std::uint32_t threshold = 0;
    std::int32_t wideBase = 0, narrowBase = 0;
};

// Each symbol owns as many consecutive states as its frequency, starting at offset. For frequency
// 5 of 64 the shift is 4 and the threshold 80 - 64 = 16. States 16 to 63 drop four bits and land
// on slots 0 to 2; states 0 to 15 drop three and land on slots 3 and 4.
std::vector<EncoderEntry> encoderTable(const std::vector<std::uint16_t>& frequencies, std::uint32_t states) {
    std::vector<EncoderEntry> table(frequencies.size());
    std::int32_t offset = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const std::int32_t frequency = frequencies[symbol];
        if (frequency == 0) continue;
        const int shift = std::countl_zero(static_cast<std::uint32_t>(frequency)) - std::countl_zero(states);
        table[symbol].shift = shift;
        table[symbol].threshold = static_cast<std::uint32_t>((frequency << shift) - static_cast<std::int32_t>(states));
        table[symbol].wideBase = offset - frequency + static_cast<std::int32_t>(states >> shift);
        // A symbol that owns all states has shift 0 and threshold 0. It emits no bits, and the
        // narrow form, which would shift by -1, is not used.
        table[symbol].narrowBase = shift > 0 ? offset - frequency + static_cast<std::int32_t>(states >> (shift - 1)) : 0;
        offset += frequency;
    }
    return table;
}

// Collects bits in the order they are pushed, least significant first. Decoders take the FSE
// streams from the end, so what is pushed last is read first.
class BitWriter {
public:
    void push(std::uint32_t value, int count) {
        for (int bit = 0; bit < count; ++bit) bits_.push_back((value >> bit) & 1);
    }
    // Writes the low bits of the old state and moves to one owned by the symbol. With frequency 5
    // of 64 at offset 0, state 37 emits 5 in four bits and becomes -1 + 2 = 1.
    void encode(std::uint16_t& state, const EncoderEntry& entry) {
        const bool wide = state >= entry.threshold;
        const int count = wide ? entry.shift : entry.shift - 1;
        push(state & ((1u << count) - 1), count);
        state = static_cast<std::uint16_t>((wide ? entry.wideBase : entry.narrowBase) + (state >> count));
    }
    // The bytes and the final bit count (-7 to 0). A stream read backwards is given zero bytes
    // in front up to `minimumBytes`; they are never read.
    std::string finish(int& finalBits, std::size_t minimumBytes = 8) const {
        const std::size_t byteCount = (bits_.size() + 7) / 8;
        std::string bytes(byteCount, '\0');
        for (std::size_t index = 0; index < bits_.size(); ++index) {
            if (bits_[index]) bytes[index / 8] = static_cast<char>(bytes[index / 8] | (1 << (index % 8)));
        }
        // Tells the reader how many bits at the top of the last byte are unused: 13 bits fill two
        // bytes and give -3. Zeros put in front do not change this, since it is counted from the
        // end.
        finalBits = static_cast<int>(bits_.size()) - static_cast<int>(8 * byteCount);
        if (bytes.size() < minimumBytes) bytes.insert(0, minimumBytes - bytes.size(), '\0');
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

// The compact frequency code of "bvx2" headers, least significant bit first.
void pushFrequency(BitWriter& writer, std::uint32_t value) {
    // The low bits tell the reader how long the code is: 5 is written as 01011, where 011 marks
    // the five-bit form for 4 to 7. The longest form reaches 24 + 1023 = 1047, enough for a symbol
    // that owns all 1024 literal states.
    if (value <= 1) writer.push(value << 1, 2);
    else if (value <= 3) writer.push((value - 2) << 2 | 1, 3);
    else if (value <= 7) writer.push((value - 4) << 3 | 3, 5);
    else if (value <= 23) writer.push((value - 8) << 4 | 7, 8);
    else writer.push((value - 24) << 4 | 15, 14);
}

std::string fseBlock(std::string_view data, std::size_t begin, std::size_t end, bool compact) {
    // L, M, D triples within the symbol ranges; a distance of 0 repeats the previous one.
    std::vector<Triple> triples;
    std::string literals;
    std::size_t position = begin;
    std::size_t previous = 0;
    for (Triple triple : findMatches(data, begin, end, 262139)) {
        literals.append(data.substr(position, triple.literalLength));
        position += triple.literalLength + triple.matchLength;
        // Literals without a match still need a distance in their triple. Repeating the previous
        // one costs no extra bits; in the first triple there is none, and 0 would be coded as a
        // repeat, so 1 is used.
        if (triple.matchLength == 0) triple.distance = previous == 0 ? 1 : previous;
        while (triple.literalLength > 315) {
            // A run of 700 literals becomes 315, 315 and 70. The first two copy no match, and the
            // last keeps the real one.
            triples.push_back({315, 0, previous == 0 ? 1 : previous});
            previous = triples.back().distance;
            triple.literalLength -= 315;
        }
        while (triple.matchLength > 2359) {
            // The literals go with the first piece only, and later pieces continue at the same
            // distance. A match of 5000 becomes 2359, 2359 and 282.
            triples.push_back({triple.literalLength, 2359, triple.distance});
            previous = triple.distance;
            triple.literalLength = 0;
            triple.matchLength -= 2359;
        }
        triples.push_back(triple);
        previous = triple.distance;
    }
    while (literals.size() % 4 != 0) literals.push_back('\0');
    std::vector<std::uint32_t> coded(triples.size());
    previous = 0;
    for (std::size_t index = 0; index < triples.size(); ++index) {
        // Distances 7, 7, 9 are coded as 7, 0, 9. Comparing the real distances, not the coded
        // ones, lets a third 7 in a row be a repeat too.
        coded[index] = triples[index].distance == previous ? 0 : static_cast<std::uint32_t>(triples[index].distance);
        previous = triples[index].distance;
    }

    const ValueCode l = lCode(), m = mCode(), d = dCode();
    std::vector<std::uint32_t> lCounts(20), mCounts(20), dCounts(64), literalCounts(256);
    // Must count exactly the values encoded further down. A symbol missed here would get frequency
    // 0 and no usable table entry.
    for (std::size_t index = 0; index < triples.size(); ++index) {
        ++lCounts[l.symbolOf(static_cast<std::uint32_t>(triples[index].literalLength))];
        ++mCounts[m.symbolOf(static_cast<std::uint32_t>(triples[index].matchLength))];
        ++dCounts[d.symbolOf(coded[index])];
    }
    for (char byte : literals) ++literalCounts[static_cast<std::uint8_t>(byte)];
    const auto lFrequencies = normalize(lCounts, 64), mFrequencies = normalize(mCounts, 64);
    const auto dFrequencies = normalize(dCounts, 256), literalFrequencies = normalize(literalCounts, 1024);
    const auto lTable = encoderTable(lFrequencies, 64), mTable = encoderTable(mFrequencies, 64);
    const auto dTable = encoderTable(dFrequencies, 256), literalTable = encoderTable(literalFrequencies, 1024);

    BitWriter literalBits;
    // Four states take turns by index, so literals 0, 4, 8 share the first. The padding to a
    // multiple of four gives each the same number of literals. The states left after the loop are
    // where the decoder starts, so they go into the header.
    std::array<std::uint16_t, 4> literalStates{};
    // Runs from the last literal to the first, because FSE decoding undoes the encoding steps in
    // reverse and so yields them in reading order.
    for (std::size_t index = literals.size(); index-- > 0;) {
        literalBits.encode(literalStates[index % 4], literalTable[static_cast<std::uint8_t>(literals[index])]);
    }
    BitWriter lmdBits;
    std::uint16_t lState = 0, mState = 0, dState = 0;
    const auto encodeValue = [&](std::uint16_t& state, const ValueCode& code, const std::vector<EncoderEntry>& table,
                                 std::uint32_t value) {
        const std::size_t symbol = code.symbolOf(value);
        // The extra bits go in before the state bits, so a backward reader gets the symbol's state
        // bits first and the extra bits after them.
        lmdBits.push(value - code.base[symbol], code.extra[symbol]);
        lmdBits.encode(state, table[symbol]);
    };
    for (std::size_t index = triples.size(); index-- > 0;) {
        // Distance, match, literal length is the reverse of the order in which the decoder takes
        // them. All three share one bit stream, so the order of these calls is part of the format.
        encodeValue(dState, d, dTable, coded[index]);
        encodeValue(mState, m, mTable, static_cast<std::uint32_t>(triples[index].matchLength));
        encodeValue(lState, l, lTable, static_cast<std::uint32_t>(triples[index].literalLength));
    }
    int literalFinal = 0, lmdFinal = 0;
    const std::string literalPayload = literalBits.finish(literalFinal);
    const std::string lmdPayload = lmdBits.finish(lmdFinal);

    std::string block;
    if (!compact) {
        block = "bvx1";
        put32(block, static_cast<std::uint32_t>(end - begin));
        put32(block, static_cast<std::uint32_t>(literalPayload.size() + lmdPayload.size()));
        put32(block, static_cast<std::uint32_t>(literals.size()));
        put32(block, static_cast<std::uint32_t>(triples.size()));
        put32(block, static_cast<std::uint32_t>(literalPayload.size()));
        put32(block, static_cast<std::uint32_t>(lmdPayload.size()));
        put32(block, static_cast<std::uint32_t>(literalFinal));
        for (auto state : literalStates) put16(block, state);
        put32(block, static_cast<std::uint32_t>(lmdFinal));
        put16(block, lState);
        put16(block, mState);
        put16(block, dState);
        for (const auto* table : {&lFrequencies, &mFrequencies, &dFrequencies, &literalFrequencies}) {
            for (auto frequency : *table) put16(block, frequency);
        }
        // The fields so far take 50 bytes and the 360 frequencies 720, which makes 770.
        put16(block, 0); // padding to the header's 772 bytes
    } else {
        BitWriter table;
        for (const auto* frequencies : {&lFrequencies, &mFrequencies, &dFrequencies, &literalFrequencies}) {
            for (auto frequency : *frequencies) pushFrequency(table, frequency);
        }
        int unused = 0;
        // The table is read forwards from its first byte, so it must not get zero bytes in front;
        // hence a minimum of 0.
        const std::string tableBytes = table.finish(unused, 0);
        // Fills a 64-bit word from the lowest bit up. Values are not masked, so one too large for
        // its width would spill into the next field; the 20-bit counts and sizes must stay below
        // 1048576, which limits the chunk size.
        const auto pack = [](std::initializer_list<std::pair<std::uint64_t, unsigned>> fields) {
            std::uint64_t packed = 0;
            unsigned offset = 0;
            for (const auto& [value, width] : fields) {
                packed |= value << offset;
                offset += width;
            }
            return packed;
        };
        // Adding 7 turns the final bit count, -7 to 0, into 0 to 7, which fits three bits.
        const std::uint64_t first = pack({{literals.size(), 20}, {literalPayload.size(), 20}, {triples.size(), 20},
                                          {static_cast<std::uint64_t>(literalFinal + 7), 3}});
        const std::uint64_t second = pack({{literalStates[0], 10}, {literalStates[1], 10}, {literalStates[2], 10},
                                           {literalStates[3], 10}, {lmdPayload.size(), 20},
                                           {static_cast<std::uint64_t>(lmdFinal + 7), 3}});
        // The header size counts the four-byte mark, the raw size and three packed words, 4 + 4 +
        // 24 = 32, plus the variable table that follows them.
        const std::uint64_t third = pack({{32 + tableBytes.size(), 32}, {lState, 10}, {mState, 10}, {dState, 10}});
        block = "bvx2";
        put32(block, static_cast<std::uint32_t>(end - begin));
        for (std::uint64_t packed : {first, second, third}) {
            put32(block, static_cast<std::uint32_t>(packed));
            put32(block, static_cast<std::uint32_t>(packed >> 32));
        }
        block += tableBytes;
    }
    return block + literalPayload + lmdPayload;
}

} // namespace

// Block kinds repeat in turn: ten bytes in chunks of 4 with kinds raw and lzvn give raw 4, lzvn 4
// and raw 2. kinds must not be empty and chunkSize must be above 0, or the index and the loop
// break down. Empty data gives the end mark alone.
std::string encode(std::string_view data, const std::vector<Block>& kinds, std::size_t chunkSize) {
    std::string stream;
    std::size_t index = 0;
    for (std::size_t begin = 0; begin < data.size(); begin += chunkSize, ++index) {
        const std::size_t end = std::min(data.size(), begin + chunkSize);
        switch (kinds[index % kinds.size()]) {
        case Block::raw:
            stream += "bvx-";
            put32(stream, static_cast<std::uint32_t>(end - begin));
            stream.append(data.substr(begin, end - begin));
            break;
        // The whole of data is passed, not just the chunk, so that matches can look back over
        // earlier blocks of whatever kind.
        case Block::lzvn: stream += lzvnBlock(data, begin, end); break;
        case Block::fseV1: stream += fseBlock(data, begin, end, false); break;
        case Block::fseV2: stream += fseBlock(data, begin, end, true); break;
        }
    }
    return stream + "bvx$";
}

} // namespace LZFSETestEncoder
