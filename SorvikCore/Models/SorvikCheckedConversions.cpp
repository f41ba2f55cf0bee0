/*
 * Checks numbers before they are used for rendering or turned into integers, and throws a
 * SorvikConversionError with a readable sentence when one does not fit. The small checks build on
 * each other: seconds pass through the offset check, and frame counts through the checks of both
 * time and rate. checkRenderable applies them to a project and stops at the first bad value. The
 * checks return the number unchanged, apart from the conversions to frames and integers; nothing
 * is clamped.
 */
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"

#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <cmath>
#include <fmt/format.h>
#include <string>

namespace SorvikCheckedConversions {

namespace {

// The two parts are joined into one sentence, so the quantity starts with a capital and the
// problem with a verb: a rate of 0 gives "The sample rate must be above 0 Hz (0 Hz)." As the
// function never returns, callers need no else branch.
[[noreturn]] void refuse(std::string_view quantity, std::string_view problem) {
    throw SorvikConversionError(fmt::format("{} {}.", quantity, problem));
}

// Comparisons with not-a-number are false, so a test such as seconds < 0 would let it pass; this
// check therefore comes first in the functions below.
void requireFinite(double value, std::string_view quantity) {
    if (!std::isfinite(value)) {
        refuse(quantity, fmt::format("is not a finite number ({})", value));
    }
}

} // namespace

double checkedFinite(double value, std::string_view quantity) {
    requireFinite(value, quantity);
    return value;
}

double checkedSampleRate(double sampleRate) {
    constexpr std::string_view quantity = "The sample rate";
    requireFinite(sampleRate, quantity);
    if (!(sampleRate > 0)) {
        refuse(quantity, fmt::format("must be above 0 Hz ({} Hz)", sampleRate));
    }
    if (sampleRate > maximumSampleRate) {
        refuse(quantity, fmt::format("is too large ({} Hz; the limit is {} Hz)", sampleRate, maximumSampleRate));
    }
    return sampleRate;
}

double checkedSeconds(double seconds, std::string_view quantity) {
    requireFinite(seconds, quantity);
    if (seconds < 0) {
        refuse(quantity, fmt::format("is negative ({} s)", seconds));
    }
    // Adds the upper limit, so it is kept in one place for signed and unsigned times.
    return checkedOffsetSeconds(seconds, quantity);
}

double checkedOffsetSeconds(double seconds, std::string_view quantity) {
    requireFinite(seconds, quantity);
    // The absolute value applies the limit on both sides of zero, while a moderate negative offset
    // is accepted.
    if (std::fabs(seconds) > maximumSeconds) {
        refuse(quantity, fmt::format("is too large ({} s; the limit is {} s)", seconds, maximumSeconds));
    }
    return seconds;
}

// Rounds down to whole frames: 1.5 s at 44100 Hz gives 66150, and 0.00001 s at 48000 Hz is 0.48 of
// a frame and gives 0. Both factors are checked before the multiplication.
std::int64_t framesForSeconds(double seconds, double sampleRate, std::string_view quantity) {
    const double checkedTime = checkedSeconds(seconds, quantity);
    const double checkedRate = checkedSampleRate(sampleRate);
    // At most 1e6 s x 768000 Hz < 2^40 frames: the cast cannot overflow.
    return static_cast<std::int64_t>(std::floor(checkedTime * checkedRate));
}

std::int64_t checkedInteger(double value, std::string_view quantity, std::int64_t minimum, std::int64_t maximum) {
    requireFinite(value, quantity);
    // The fraction is dropped before the range test, so with limits 0 to 10 both 10.9 and -0.5 are
    // accepted, as 10 and 0. The error text still shows the value as it was given.
    const double truncated = std::trunc(value);
    // Compare in double before casting: a cast of an out-of-range double is undefined.
    if (truncated < static_cast<double>(minimum) || truncated > static_cast<double>(maximum) ||
        truncated >= 9223372036854775808.0) {
        // The third test above is needed because the largest 64-bit integer rounds up to 2^63 as a
        // double, so that a value of exactly 2^63 is not greater than the converted maximum.
        refuse(quantity, fmt::format("is out of range ({}; allowed {} to {})", value, minimum, maximum));
    }
    const auto integer = static_cast<std::int64_t>(truncated);
    // Beyond 2^53 a double cannot hold every integer, so a limit may have been rounded above. With
    // a maximum of 9007199254740995, the double comparison uses 9007199254740996 and lets that
    // value through; this exact integer comparison refuses it.
    if (integer < minimum || integer > maximum) {
        refuse(quantity, fmt::format("is out of range ({}; allowed {} to {})", value, minimum, maximum));
    }
    return integer;
}

// The project is only read, and returning normally means the checks passed. Tracks that
// audibleTracks leaves out are not examined, so a bad number on one of them does not stop a
// render.
void checkRenderable(const SorvikProject& project, std::optional<double> sampleRate, bool applyMastering) {
    // A given rate replaces that of the project, which is then not checked at all.
    checkedSampleRate(sampleRate.value_or(project.sampleRate));
    for (const AudioTrack& track : SorvikTimelineEngine::audibleTracks(project)) {
        checkedFinite(track.volume, fmt::format("The volume of track \"{}\"", track.name));
        checkedFinite(track.pan, fmt::format("The pan of track \"{}\"", track.name));
        for (const AudioClip& clip : track.clips) {
            const std::string clipName = fmt::format("clip \"{}\"", clip.name);
            // Offsets: the render floors negative values, and the limit keeps every
            // conversion to frames (and the timeline's end) in range.
            checkedOffsetSeconds(clip.timelineStart, "The timeline start of " + clipName);
            checkedOffsetSeconds(clip.sourceStart, "The source start of " + clipName);
            checkedOffsetSeconds(clip.duration, "The duration of " + clipName);
            checkedOffsetSeconds(clip.fadeIn, "The fade-in of " + clipName);
            checkedOffsetSeconds(clip.fadeOut, "The fade-out of " + clipName);
            // The gain is not a time, so it has to be finite but has no size limit here.
            checkedFinite(clip.gainDB, "The gain of " + clipName);
        }
    }
    // Without mastering these values are not examined, so a bad one cannot block such a render.
    if (!applyMastering) {
        return;
    }
    const MasteringChainSettings& mastering = project.mastering;
    // Goes by the actual list, since stored settings may hold any number of bands. The band id in
    // the message tells which one failed.
    for (const SorvikEQBand& band : mastering.eqBands) {
        checkedFinite(band.frequencyHz, fmt::format("The frequency of EQ band {}", band.id));
        checkedFinite(band.gainDB, fmt::format("The gain of EQ band {}", band.id));
        checkedFinite(band.qFactor, fmt::format("The Q of EQ band {}", band.id));
    }
    const std::pair<double, std::string_view> masteringValues[] = {
        {mastering.highPassHz, "The high-pass frequency"},
        {mastering.noiseGateThresholdDB, "The noise gate threshold"},
        {mastering.deEsserAmount, "The de-esser amount"},
        {mastering.presenceBoostDB, "The presence boost"},
        {mastering.compressorThresholdDB, "The compressor threshold"},
        {mastering.compressorRatio, "The compressor ratio"},
        {mastering.limiterCeilingDB, "The limiter ceiling"},
        {mastering.targetLUFS, "The loudness target"},
    };
    // The stage switches are not consulted: a value that is not finite is refused even if its
    // stage is off. The narrower limits of the settings constructor are not applied, so a stored
    // high-pass of 500 Hz passes.
    for (const auto& [value, quantity] : masteringValues) {
        checkedFinite(value, quantity);
    }
}

// The strictest form for a project at its own rate, with the mastering values included.
void checkRenderable(const SorvikProject& project) { checkRenderable(project, std::nullopt, true); }

} // namespace SorvikCheckedConversions
