#pragma once

#include <string>

#include "SorvikCore/Models/AudioMeterSnapshot.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The telemetry strip's numbers as text, and the meter's bar fraction. Pure.
namespace TelemetryReadouts {

// -60 dB (or less, or not finite) is empty, 0 dB and above full, linear in dB between.
double levelFraction(double db) noexcept;

// The live momentary loudness while playing above -69 LUFS, else the integrated loudness.
double displayedLoudness(bool isPlaying, const AudioMeterSnapshot& meters, const LoudnessMeasurement& master) noexcept;
// "-∞ LUFS" at or below -69.5, else "%.1f LUFS".
std::string loudnessText(double lufs);
// "M" while playing, "INT" otherwise.
std::string loudnessTag(bool isPlaying);
// The true peak turns warning above -0.5 dBTP.
bool isTruePeakHot(double truePeakDBTP) noexcept;
// The rate in whole kHz toward zero, " kHz" after it; "-- kHz" for a rate that is not finite
// or does not fit a 64-bit whole number.
std::string sampleRateText(double sampleRate);
// "<n> tracks" / "<n> kanal", never singular.
std::string trackCountText(std::size_t count, ZarnLanguage language);
// The zoom in whole px/s toward zero, " px/s" after it; "-- px/s" when not representable.
std::string zoomText(double pixelsPerSecond);

} // namespace TelemetryReadouts
