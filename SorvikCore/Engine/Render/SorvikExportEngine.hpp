#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "SorvikCore/Engine/Render/SorvikExportError.hpp"
#include "SorvikCore/Engine/Render/SorvikExportResult.hpp"
#include "SorvikCore/Engine/Render/TimelineMixdownStream.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// Offline mixdown and export of a project: pure functions of their arguments and
// the files they read and write.
namespace SorvikExportEngine {

// How a long render or export tells how far it got, and learns that it should stop. Both
// parts are optional and used from the exporting thread.
struct ExportProgress {
    // The fraction done, 0...1, never falling: per block and per stage (mix, mastering, write,
    // measurement, each by its rough cost), at most about a thousand times, the last with 1.
    std::function<void(double fraction)> report;
    // Once a stop is requested the work ends at its next block with SorvikExportError::cancelled,
    // and what it was writing is removed: the previous file stays as it was.
    std::stop_token stop;
};

// Mixes the audible tracks at `sampleRate` (the project's when absent) up to the
// latest clip end, optionally through the project's mastering chain. Clips whose
// source file is missing stay silent and are listed in `missingSourcePaths` when
// given (each path once). Throws SorvikExportError::emptyProject for less than one
// frame, AudioDSPError for a source that cannot be decoded, and
// SorvikConversionError for stored values no render can use (a NaN rate, say).
StereoPCMBuffer renderTimelineToBuffer(const SorvikProject& project, std::optional<double> sampleRate,
                                       bool applyMastering,
                                       std::vector<std::string>* missingSourcePaths = nullptr,
                                       const ExportProgress& progress = {});

// measureLoudness of what renderTimelineToBuffer would render, rendered and measured block by
// block in memory that does not grow with the timeline; with mastering, a normalising chain
// renders the mix once more (or twice, where the normalisation corrects) instead of keeping it.
// The stages, the meter's parts and the decoding run side by side on threads of their own.
// `keptSourcesBytes` bounds the sources decoded whole for the pass (TimelineMixdownStream).
LoudnessMeasurement measureTimeline(const SorvikProject& project, std::optional<double> sampleRate,
                                    bool applyMastering, std::vector<std::string>* missingSourcePaths = nullptr,
                                    const ExportProgress& progress = {},
                                    double keptSourcesBytes = TimelineMixdownStream::defaultKeptSourcesBytes);

// Who may read what an export writes: the user's umask (a file the user names), or the owner
// alone (the application's own folders: missing folders 0700, the file 0600).
enum class OutputAccess { standard, ownerOnly };

// Writes the buffer as 24-bit WAV (RF64 past 4 GiB), 24-bit AIFF or AAC in M4A,
// whatever the file's extension. The file is replaced only once it is complete:
// a failed write leaves any previous file untouched. Creates missing folders.
void writeStereoBuffer(const StereoPCMBuffer& buffer, const std::filesystem::path& url, SorvikExportFormat format,
                       OutputAccess access = OutputAccess::standard);

// What masterFile measured: the input as decoded and the output as written (before the
// encoder's 24-bit rounding), as measureLoudness would measure the whole buffers.
struct FileMasteringResult {
    LoudnessMeasurement input;
    LoudnessMeasurement output;
    double sampleRate = 0;
};

// applyMasteringChain from a file into a file, in memory that does not grow with the file: the
// streamed chain of exportProject over the file's decoding (a normalisation measures in a first
// pass, then a fresh decode is mastered, written through the same atomic writer as
// writeStereoBuffer and measured; its correction, where the chain makes one, takes one more).
// The written file holds exactly what applyMasteringChain(loadStereoBuffer(input)) would hold.
// Throws what loadStereoBuffer and writeStereoBuffer throw.
FileMasteringResult masterFile(const std::filesystem::path& input, const std::filesystem::path& url,
                               SorvikExportFormat format, const MasteringChainSettings& settings);

// Render, write and measure in one call, streamed: the file and the figures are those of
// writeStereoBuffer and measureLoudness of renderTimelineToBuffer, the memory a few blocks (the
// pipeline of measureTimeline, the encoder as its last step).
SorvikExportResult exportProject(const SorvikProject& project, const std::filesystem::path& url,
                                 SorvikExportFormat format, std::optional<double> sampleRate,
                                 bool applyMastering, const ExportProgress& progress = {});

struct MidSideStemURLs {
    std::filesystem::path vocalURL;
    std::filesystem::path instrumentalURL;
};

// Renders the unmastered mix, splits it into centre and side and writes
// "<base>_Vocal_Center.<ext>" and "<base>_Side_Instrumental.<ext>" into `folder`, both in one
// streamed pass, each by an encoder of its own thread.
// Earlier stems are never overwritten: a taken pair of names gets "_2", "_3", ... The pair is
// written whole or not at all: when the second stem fails (or is cancelled) the first goes too.
MidSideStemURLs exportMidSideStems(const SorvikProject& project, const std::filesystem::path& folder,
                                   std::optional<std::string> baseName, SorvikExportFormat format,
                                   const ExportProgress& progress = {}, OutputAccess access = OutputAccess::standard);

// The file-name base of stems and chapter files: "/" becomes "-", blanks and line
// breaks are trimmed at both ends, and an empty result becomes "Sorvik".
std::string sanitizedBaseName(const std::string& name);

} // namespace SorvikExportEngine
