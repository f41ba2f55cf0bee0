// analyze and normalize: the commands that take audio files.
#include "SorvikCLI/SorvikCLI.hpp"

#include <array>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/SorvikExportEngine.hpp"
#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SorvikEQBand.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace SorvikCLI {

namespace {

bool existsOnDisk(const std::filesystem::path& location) {
    std::error_code error;
    return std::filesystem::exists(location, error);
}

MasteringChainSettings normalizationSettings(double targetLUFS, double ceilingDBTP) {
    return MasteringChainSettings(MasteringPreset::custom, false, SorvikEQBand::flatBands(), false, 80, false, -50,
                                  false, 0, 0, false, -18, 1, true, ceilingDBTP, true, targetLUFS);
}

// Extensions of the audio formats the output could be taken for; normalize writes WAV only.
constexpr std::array<std::string_view, 22> otherAudioExtensions{
    "aac", "ac3", "aif", "aifc", "aiff", "amr", "ape", "au",   "caf", "flac", "m4a",
    "m4b", "m4r", "mka", "mov",  "mp2",  "mp3", "mp4", "oga", "ogg", "opus", "wma"};

// The output's extension when it names another audio format than WAV.
std::optional<std::string> otherFormatExtension(const std::filesystem::path& output) {
    const std::string extension = output.extension().string();
    if (extension.size() < 2) return std::nullopt;
    const std::string word = ZarnUnicodeText::lowercased(extension.substr(1));
    for (const std::string_view other : otherAudioExtensions) {
        if (word == other) return extension.substr(1);
    }
    return std::nullopt;
}

// Paths from outside go into the JSON records with U+FFFD for bytes that are not UTF-8, so the
// record is still written.
std::string recordPath(const std::filesystem::path& location) {
    return ZarnProcessText::decodedLossy(location.string());
}

} // namespace

void runAnalyze(const Arguments& arguments, bool json) {
    const Arguments operands = allPositionals(arguments);
    if (operands.empty()) {
        emitError("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]", json, 2);
    }
    const std::string& operand = operands.front();
    const std::filesystem::path location = fileLocation(operand);
    if (!existsOnDisk(location)) emitError("Audio file not found: " + operand, json, 1);

    const std::string standardWord = parseOption("--standard", arguments).value_or("apple");
    const auto standard = parseBroadcastDeliveryStandardCLI(standardWord);
    if (!standard) {
        emitError("Unknown standard '" + standardWord + "'. Expected: apple, spotify, ebu, acx, mono.", json, 2);
    }

    AudioDSPEngine::AudioFileInfo info;
    LoudnessMeasurement loudness;
    try {
        info = AudioDSPEngine::inspectAudioFile(location);
        loudness = AudioDSPEngine::measureLoudnessOfFile(location);
    } catch (const std::exception& error) {
        emitError("Failed to analyze '" + operand + "': " + error.what(), json, 1);
    }
    const SorvikComplianceDoctorReport report = SorvikBroadcastDoctorAndChapterEngine::diagnoseAudio(
        loudness, *standard, {}, {}, std::chrono::system_clock::now());

    if (json) {
        printJSON(nlohmann::json{{"file", recordPath(location)},
                                 {"sampleRate", info.sampleRate},
                                 {"channelCount", info.channelCount},
                                 {"duration", info.duration},
                                 {"loudness", loudness.toJSON()},
                                 {"compliance", report.toJSON()}});
        return;
    }
    printLine("Sorvik Loudness Analysis \u2014 " + fileName(location));
    printLine(ZarnNumberFormat::cFormat("  Format: %.0f Hz \u00b7 %d ch \u00b7 %.2fs", info.sampleRate,
                                        info.channelCount, info.duration));
    printLine(ZarnNumberFormat::cFormat(
        "  Loudness: %.2f LUFS (Short-Term %.2f \u00b7 Momentary %.2f) \u00b7 True Peak: %.2f dBTP \u00b7 RMS: %.2f dB",
        loudness.integratedLUFS, loudness.shortTermLUFS, loudness.momentaryLUFS, loudness.truePeakDBTP,
        loudness.rmsDB));
    printLine("  Standard: " + std::string(displayName(report.standard)) + " \u2014 Score " +
              std::to_string(report.complianceScore) + "/100 [" + (report.passed ? "PASS" : "NEEDS MASTERING") + "]");
    for (const SorvikDoctorFinding& finding : report.findings) {
        printLine("  [" + ZarnUnicodeText::uppercased(rawValue(finding.severity)) + "] " + finding.titleEN);
        printLine("      -> " + finding.remediationEN);
    }
}

void runNormalize(const Arguments& arguments, bool json) {
    const Arguments operands = allPositionals(arguments);
    if (operands.size() < 2) {
        emitError("Usage: sorvik normalize <input-audio> <output-wav> [--target-lufs -16] [--ceiling -1.0] [--json]",
                  json, 2);
    }
    const std::filesystem::path input = fileLocation(operands[0]);
    const std::filesystem::path output = fileLocation(operands[1]);
    if (!existsOnDisk(input)) emitError("Input audio file not found: " + input.string(), json, 1);
    if (const auto extension = otherFormatExtension(output)) {
        emitError("The output of normalize is always a WAV file, and '" + fileName(output) + "' names another format (." +
                      *extension + "). Give the output a .wav name.",
                  json, 1);
    }
    // Only a regular file is ever replaced (a device, FIFO or socket is refused): known before
    // any work. A missing folder is made by the writer.
    std::error_code noFolder;
    if (std::filesystem::is_directory(output.parent_path(), noFolder)) {
        try {
            (void)ZarnAtomicFile::destination(output);
        } catch (const std::exception& error) {
            emitError(std::string("Normalization failed: ") + error.what(), json, 1);
        }
    }

    const auto numberOption = [&](std::string_view option, double fallback) {
        const auto word = parseOption(option, arguments);
        return word ? parseNumber(*word).value_or(fallback) : fallback;
    };
    // The chain keeps its settings in range; what is reported (and used) is what it keeps.
    const MasteringChainSettings settings =
        normalizationSettings(numberOption("--target-lufs", -16), numberOption("--ceiling", -1.0));
    const auto warnWhenClamped = [&](std::string_view option, double used, const char* unit) {
        const auto word = parseOption(option, arguments);
        const auto asked = word ? parseNumber(*word) : std::nullopt;
        if (asked && *asked != used)
            printWarning(ZarnNumberFormat::cFormat("Warning: %s %s is out of range; %g %s is used.",
                                                   std::string(option).c_str(), word->c_str(), used, unit));
    };
    warnWhenClamped("--target-lufs", settings.targetLUFS, "LUFS");
    warnWhenClamped("--ceiling", settings.limiterCeilingDB, "dBTP");

    LoudnessMeasurement before;
    LoudnessMeasurement after;
    try {
        // Streamed in constant memory. The writer replaces the output only once the new file is
        // whole, so an input named as its own output is read whole before it is replaced.
        const SorvikExportEngine::FileMasteringResult result =
            SorvikExportEngine::masterFile(input, output, SorvikExportFormat::wav24, settings);
        before = result.input;
        after = result.output;
    } catch (const std::exception& error) {
        emitError(std::string("Normalization failed: ") + error.what(), json, 1);
    }

    if (json) {
        printJSON(nlohmann::json{{"ok", true},
                                 {"input", recordPath(input)},
                                 {"output", recordPath(output)},
                                 {"targetLUFS", settings.targetLUFS},
                                 {"ceilingDBTP", settings.limiterCeilingDB},
                                 {"beforeLUFS", before.integratedLUFS},
                                 {"afterLUFS", after.integratedLUFS},
                                 {"afterTruePeakDBTP", after.truePeakDBTP}});
        return;
    }
    printLine(ZarnNumberFormat::cFormat("Normalized %s -> %s (%.2f LUFS -> %.2f LUFS, True Peak %.2f dBTP)",
                                        fileName(input).c_str(), fileName(output).c_str(), before.integratedLUFS,
                                        after.integratedLUFS, after.truePeakDBTP));
}

} // namespace SorvikCLI
