#pragma once

#include "SorvikCore/Models/SorvikConversionError.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

struct SorvikProject;

// Project files are read as stored, so any number in them may be NaN, negative or
// huge. Every render, schedule and scan turns stored numbers into frames and
// integers through these checks; each refuses a bad value with a
// SorvikConversionError naming the quantity, never a crash or an overflow.
namespace SorvikCheckedConversions {

inline constexpr double maximumSampleRate = 768000;
// About eleven and a half days: beyond any real timeline, far inside int64 frames.
inline constexpr double maximumSeconds = 1.0e6;

// Finite, above 0 and at most maximumSampleRate.
double checkedSampleRate(double sampleRate);

// Finite, at least 0 and at most maximumSeconds.
double checkedSeconds(double seconds, std::string_view quantity);

// Finite (any sign) and within +-maximumSeconds: offsets and deltas.
double checkedOffsetSeconds(double seconds, std::string_view quantity);

// Frames before a time, rounded down; checks both the time and the rate.
std::int64_t framesForSeconds(double seconds, double sampleRate, std::string_view quantity);

// A double cut toward zero, refused when not finite or outside minimum..maximum.
std::int64_t checkedInteger(double value, std::string_view quantity, std::int64_t minimum, std::int64_t maximum);

// A finite number of any size (gains, levels, settings).
double checkedFinite(double value, std::string_view quantity);

// What a render cannot survive, in what it actually reads: the rate it runs at
// (`sampleRate`, else the project's); the volume, pan and clips of the audible
// tracks (muted and unheard tracks are never read); and with `applyMastering`
// the mastering numbers. Clip times and fades must be finite and within
// +-maximumSeconds, gains finite; finite negative times and fades pass, since
// the render floors them at 0. Refuses with a SorvikConversionError naming the value.
void checkRenderable(const SorvikProject& project, std::optional<double> sampleRate, bool applyMastering);
// The same at the project's own rate, with mastering.
void checkRenderable(const SorvikProject& project);

} // namespace SorvikCheckedConversions
