#pragma once

#include <string>

// The number texts of the mastering inspector, in the C style whatever the locale. A "whole
// part" is the number cut toward zero (80.9 is 80, -41.7 is -41, -0.4 is 0).
namespace InspectorFormats {

// An equaliser band's gain: sign always, no decimals ("+0", "-6", "+12").
std::string bandGain(double gainDB);
// Gains above 0.2 dB either way are drawn in the accent.
bool isBandGainHighlighted(double gainDB);

std::string wholePart(double value);
std::string highPass(double hertz);                                   // "80 Hz"
std::string decibels(double decibels);                                // "-41 dB"
std::string percent(double amount);                                   // 0.355 -> "35%"
std::string compressor(double thresholdDB, double ratio);             // "-18 dB · 3.0:1"
std::string limiterCeiling(double ceilingDB);                         // "-1.0 dBTP"

// The loudness target in the normalise button's title, without decimals ("-16").
std::string target(double lufs);
// A target button is lit while the stored target lies within 0.25 LU of it.
bool isTargetActive(double storedLUFS, double buttonLUFS);

// The silence statistics: the region count and the time they add up to ("3.25s").
std::string silenceCount(long long count);
std::string seconds(double seconds);

} // namespace InspectorFormats
