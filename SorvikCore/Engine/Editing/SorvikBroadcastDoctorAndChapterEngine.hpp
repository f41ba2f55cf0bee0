#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"
#include "SorvikCore/Models/ChapterMarker.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/SorvikComplianceDoctorReport.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

// The compliance doctor and the chapter interchange formats (Audacity labels, FFmpeg
// metadata, WebVTT chapters). Pure functions; none of them fails.
namespace SorvikBroadcastDoctorAndChapterEngine {

// ---- Compliance doctor ----

// Judges a measurement against a standard, with the chapter check and the missing files as
// given. A measurement with a non-finite value is judged as no audible signal.
SorvikComplianceDoctorReport diagnoseAudio(const LoudnessMeasurement& loudness, BroadcastDeliveryStandard standard,
                                           const std::vector<ChapterMarker>& chapters,
                                           const std::vector<std::string>& missingClipPaths,
                                           std::chrono::system_clock::time_point now);

using FileExistsTest = std::function<bool(const std::string& path)>;

// Whether anything exists at the path (a folder counts, as for the file manager).
bool fileExistsOnDisk(const std::string& path);

// Judges a project's mix: its clips' missing source files (each path tested once), its
// chapters, against the given standard or the one its mastering preset aims at.
SorvikComplianceDoctorReport diagnoseProject(const SorvikProject& project, const LoudnessMeasurement& loudness,
                                             std::optional<BroadcastDeliveryStandard> standard,
                                             const FileExistsTest& fileExists = fileExistsOnDisk,
                                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// ---- Chapter interchange formats ----

// "start\tend\tlabel" lines with six decimals; the empty string for no chapters.
std::string exportAudacityLabels(const std::vector<ChapterMarker>& chapters, double totalDuration);

// A line of a label file that was not a label (comments and blank lines are not counted).
struct AudacityLabelIssue {
    std::size_t lineNumber = 0; // from 1; a CR LF pair ends one line
    std::string reason;
    bool operator==(const AudacityLabelIssue&) const = default;
};

struct AudacityLabelReading {
    std::vector<ChapterMarker> chapters; // sorted by time
    std::vector<AudacityLabelIssue> skippedLines;
};

// Reads a label track; numbers are read in the C locale whatever the process locale.
AudacityLabelReading readAudacityLabels(std::string_view text);
// The markers of readAudacityLabels, sorted by time.
std::vector<ChapterMarker> parseAudacityLabels(std::string_view text);

// ";FFMETADATA1" with one [CHAPTER] block per chapter in milliseconds.
std::string exportFFMetadataChapters(const std::vector<ChapterMarker>& chapters, double totalDuration,
                                     std::string_view projectTitle);

// "WEBVTT" with one cue per chapter.
std::string exportWebVTTChapters(const std::vector<ChapterMarker>& chapters, double totalDuration);

// "HH:MM:SS.mmm"; hours may take more digits, negative times give zero.
std::string formatVTTTime(double seconds);

} // namespace SorvikBroadcastDoctorAndChapterEngine
