/*
 * Parses, raises and converts three-part versions and checks the step from one to the next.
 * parse() is parsing() with an exception in place of the empty result, and validateTransition()
 * asks bumped() for the one target it accepts. The constructor raises negative numbers to 0, but
 * from_json() sets the fields directly, so a decoded version can hold negative ones.
 */
#include "ZarnKit/System/ZarnSemVer.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// Stops at the largest value, because adding 1 to it would be signed overflow, which is undefined.
std::int64_t incremented(std::int64_t value) noexcept
{
    return value == largest ? value : value + 1;
}

// A decimal integer with at most one leading sign, digits only, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view piece)
{
    bool negative = false;
    // The sign is taken off by hand because from_chars() accepts no "+" and, for an unsigned
    // result, no "-" either.
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    // Catches an empty piece as well as a lone sign.
    if (piece.empty())
        return std::nullopt;
    for (char character : piece)
        if (character < '0' || character > '9')
            return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), magnitude);
    // A number too large for 64 unsigned bits is reported through `error`.
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive. Unsigned 0 - magnitude wraps,
        // so 5 becomes 2^64 - 5, which the cast turns into -5.
        if (magnitude > static_cast<std::uint64_t>(largest) + 1)
            return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(largest))
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

} // namespace

ZarnSemVer::ZarnSemVer(std::int64_t majorValue, std::int64_t minorValue, std::int64_t patchValue) noexcept
    : major(majorValue < 0 ? 0 : majorValue),
      minor(minorValue < 0 ? 0 : minorValue),
      patch(patchValue < 0 ? 0 : patchValue)
{
}

std::optional<ZarnSemVer> ZarnSemVer::parsing(std::string_view text)
{
    const std::string trimmed = ZarnUnicodeText::trimmed(text);
    std::string_view rest = trimmed;
    // Only one letter is removed: "vv1.2.3" leaves the piece "v1", which is not a number.
    if (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V'))
        rest.remove_prefix(1);

    // The pieces are views into `trimmed`, which must outlive them. Empty pieces are kept, so
    // "1..3" has three and fails on the middle one, while "1.2" fails on the count.
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t dot = rest.find('.');
        pieces.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.size() != 3)
        return std::nullopt;
    std::int64_t numbers[3];
    for (std::size_t index = 0; index < 3; ++index) {
        const auto number = decimalInteger(pieces[index]);
        // Refused here because the constructor would quietly turn -1 into 0. "-0" passes as 0.
        if (!number || *number < 0)
            return std::nullopt;
        numbers[index] = *number;
    }
    return ZarnSemVer(numbers[0], numbers[1], numbers[2]);
}

ZarnSemVer ZarnSemVer::parse(std::string_view text)
{
    if (auto version = parsing(text))
        return *version;
    throw ZarnSemVerError::invalidFormat(std::string(text));
}

// Raising a component resets those after it: 1.4.9 becomes 1.4.10 for patch, 1.5.0 for minor and
// 2.0.0 for major. A build bump keeps the version, so validateTransition() then expects both
// versions to be equal.
ZarnSemVer ZarnSemVer::bumped(ZarnVersionBumpKind kind) const noexcept
{
    switch (kind) {
    case ZarnVersionBumpKind::build: return ZarnSemVer(major, minor, patch);
    case ZarnVersionBumpKind::patch: return ZarnSemVer(major, minor, incremented(patch));
    case ZarnVersionBumpKind::minor: return ZarnSemVer(major, incremented(minor), 0);
    case ZarnVersionBumpKind::major: return ZarnSemVer(incremented(major), 0, 0);
    }
    return *this;
}

std::string ZarnSemVer::description() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The order of the checks decides which error is thrown: first a step backwards, then the exact
// match that passes, then the reason for the refusal. From 1.2.3, a minor bump to 1.4.0 is a
// multi-step jump, while a patch bump to 1.3.0 is an unexpected kind.
void ZarnSemVer::validateTransition(const ZarnSemVer& from, const ZarnSemVer& to, ZarnVersionBumpKind kind)
{
    if (to < from)
        throw ZarnSemVerError::downgradeNotAllowed(from.description(), to.description());
    if (to == from.bumped(kind))
        return;
    // Differences in 128 bits: decoded versions may hold any 64-bit values.
    const auto step = [](std::int64_t before, std::int64_t after) {
        return static_cast<__int128>(after) - static_cast<__int128>(before);
    };
    // Only the first component that differs is measured, as later ones may start again: 1.2.3 to
    // 2.5.0 is one major step, so it ends as an unexpected kind.
    const bool multiStep = step(from.major, to.major) >= 2 ||
                           (from.major == to.major && step(from.minor, to.minor) >= 2) ||
                           (from.major == to.major && from.minor == to.minor && step(from.patch, to.patch) >= 2);
    if (multiStep)
        throw ZarnSemVerError::multiStepJumpBlocked(from.description(), to.description());
    throw ZarnSemVerError::unexpectedBumpKind(kind, from.description(), to.description());
}

void to_json(nlohmann::json& value, const ZarnSemVer& version)
{
    value = nlohmann::json{{"major", version.major}, {"minor", version.minor}, {"patch", version.patch}};
}

void from_json(const nlohmann::json& value, ZarnSemVer& version)
{
    if (!value.is_object())
        throw ZarnJSONError("A version must be a JSON object");
    version.major = ZarnJSON::requireWholeNumber(value, "major");
    version.minor = ZarnJSON::requireWholeNumber(value, "minor");
    version.patch = ZarnJSON::requireWholeNumber(value, "patch");
}

// Uses the same three fields as ==, so equal versions hash alike. Folding them in one after
// another makes their order count.
std::size_t std::hash<ZarnSemVer>::operator()(const ZarnSemVer& version) const noexcept
{
    std::size_t seed = std::hash<std::int64_t>{}(version.major);
    for (std::int64_t part : {version.minor, version.patch})
        seed ^= std::hash<std::int64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
