// doctor and chapters-export: the commands on the studio's autosaved project.
#include "SorvikCLI/SorvikCLI.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportError.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace SorvikCLI {

namespace {

// The autosave, else the starter project. Neither command writes anything back.
SorvikProject loadProject() {
    SorvikProjectStore::AutosaveLoad load = SorvikProjectStore::shared().loadAutosaveOrStarter();
    if (load.state == SorvikProjectStore::AutosaveState::unreadable) {
        // Standard output stays the starter project's, but the user learns their project was not used.
        printWarning("Warning: The autosaved project could not be read (" + load.reason +
                     "); using the starter project.");
    }
    return std::move(load.project);
}

void warnRenderFailed(const std::string& reason) {
    printWarning("Warning: The project could not be rendered (" + reason + "); judging it as silence.");
}

// What the doctor judges when nothing can be rendered: silence of no length.
LoudnessMeasurement fallbackMeasurement() { return {-70, -70, -70, -120, -120, -120, 0}; }

} // namespace

void runDoctor(const Arguments& arguments, bool json) {
    const SorvikProject project = loadProject();
    std::optional<BroadcastDeliveryStandard> standard;
    if (const auto word = parseOption("--standard", arguments)) standard = parseBroadcastDeliveryStandardCLI(*word);

    LoudnessMeasurement loudness = fallbackMeasurement();
    try {
        // Streamed: an hour-long project is judged in a few blocks of memory.
        loudness = SorvikExportEngine::measureTimeline(project, std::nullopt, true);
    } catch (const SorvikExportError& error) {
        // Nothing audible (the starter project, every track muted) is judged as silence.
        if (error.kind() != SorvikExportError::Kind::emptyProject) warnRenderFailed(error.what());
    } catch (const std::exception& error) {
        // A clip that does not decode, a stored value the render refuses: still judged as
        // silence, but the user learns that their project was not measured.
        warnRenderFailed(error.what());
    }
    const SorvikComplianceDoctorReport report = SorvikBroadcastDoctorAndChapterEngine::diagnoseProject(
        project, loudness, standard, SorvikBroadcastDoctorAndChapterEngine::fileExistsOnDisk,
        std::chrono::system_clock::now());

    if (json) {
        printJSON(report.toJSON());
        return;
    }
    printLine("Sorvik Broadcast Compliance Doctor \u2014 Project '" + project.name + "'");
    printLine("  Standard: " + std::string(displayName(report.standard)) + " | Score: " +
              std::to_string(report.complianceScore) + "/100 [" +
              ZarnUnicodeText::uppercased(rawValue(report.overallSeverity)) + "]");
    for (const SorvikDoctorFinding& finding : report.findings) {
        printLine("  [" + ZarnUnicodeText::uppercased(rawValue(finding.severity)) + "] " + finding.titleEN);
        printLine("      " + finding.detailEN);
        printLine("      -> " + finding.remediationEN);
    }
}

void runChaptersExport(const Arguments& arguments) {
    const std::string format = ZarnUnicodeText::lowercased(parseOption("--format", arguments).value_or("ffmeta"));
    const bool known = format == "audacity" || format == "labels" || format == "ffmeta" || format == "ffmpeg" ||
                       format == "vtt" || format == "webvtt" || format == "text" || format == "txt" ||
                       format == "json";
    // No JSON mode here: the format error is always text.
    if (!known) {
        emitError("Unsupported chapter format '" + format + "'. Expected: audacity, ffmeta, vtt, text, json.", false,
                  2);
    }

    const SorvikProject project = loadProject();
    double totalDuration = project.totalDuration();
    for (const ChapterMarker& chapter : project.chapters) totalDuration = std::max(totalDuration, chapter.time);

    namespace Chapters = SorvikBroadcastDoctorAndChapterEngine;
    if (format == "audacity" || format == "labels") {
        printText(Chapters::exportAudacityLabels(project.chapters, totalDuration));
    } else if (format == "ffmeta" || format == "ffmpeg") {
        printText(Chapters::exportFFMetadataChapters(project.chapters, totalDuration, project.name));
    } else if (format == "vtt" || format == "webvtt") {
        printText(Chapters::exportWebVTTChapters(project.chapters, totalDuration));
    } else if (format == "text" || format == "txt") {
        printLine(SorvikTimelineEngine::exportChaptersAsText(project.chapters));
    } else {
        std::string document;
        try {
            document = SorvikTimelineEngine::exportChaptersAsJSON(project.chapters);
        } catch (const std::exception& error) {
            // A document that cannot be written is a failure, not an empty success.
            emitError(error.what(), false, 1);
        }
        printLine(document);
    }
}

} // namespace SorvikCLI
