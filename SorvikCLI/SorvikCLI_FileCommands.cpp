// analyze and normalize: the commands that take audio files.
#include "SorvikCLI/SorvikCLI.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Format/ZarnNumberFormat.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SorvikEQBand.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace SorvikCLI {

namespace {

MasteringChainSettings normalizationSettings(double targetLUFS, double ceilingDBTP) {
    // Only the ceiling and the target vary between calls. The arguments are positional and mix
    // bools with numbers, which convert into each other, so a swapped pair would still compile.
    return MasteringChainSettings(MasteringPreset::custom, false, SorvikEQBand::flatBands(), false, 80, false, -50,
                                  false, 0, 0, false, -18, 1, true, ceilingDBTP, true, targetLUFS);
}

// Paths from outside go into the JSON records with U+FFFD for bytes that are not UTF-8, so the
// record is still written.
std::string recordPath(const std::filesystem::path& location) {
    // For display only: a name with replaced bytes no longer leads back to its file, so the
    // commands open files through the original path.
    return ZarnProcessText::decodedLossy(location.string());
}

} // namespace

void runAnalyze(const Arguments& arguments, bool json) {
    // The checks run from cheap to costly: operand, existence, standard, and only then the audio.
    // Just the first operand is analysed; further ones are ignored.
    const Arguments operands = allPositionals(arguments);
    if (operands.empty()) {
        emitError("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]", json, 2);
    }
    const std::string& operand = operands.front();
    const std::filesystem::path location = fileLocation(operand);
    // A missing file is status 1, a wrong command line status 2. Messages quote the operand as
    // typed, not the absolute path.
    if (!ZarnPaths::existsOnDisk(location)) emitError("Audio file not found: " + operand, json, 1);

    // "--standard" as the last word has no value and so also means apple.
    const std::string standardWord = parseOption("--standard", arguments).value_or("apple");
    const auto standard = parseBroadcastDeliveryStandardCLI(standardWord);
    if (!standard) {
        emitError("Unknown standard '" + standardWord + "'. Expected: apple, spotify, ebu, acx, mono.", json, 2);
    }

    // Declared outside the try block because the report needs them afterwards. emitError() never
    // returns, so past the handler both are filled.
    AudioDSPEngine::AudioFileInfo info;
    LoudnessMeasurement loudness;
    try {
        info = AudioDSPEngine::inspectAudioFile(location);
        loudness = AudioDSPEngine::measureLoudnessOfFile(location);
    } catch (const std::exception& error) {
        emitError("Failed to analyze '" + operand + "': " + error.what(), json, 1);
    }
    // The verdict does not touch the exit status: a file that misses the standard is still a
    // successful analysis and ends with 0.
    const SorvikComplianceDoctorReport report = SorvikBroadcastDoctorAndChapterEngine::diagnoseAudio(
        loudness, *standard, {}, {}, std::chrono::system_clock::now());

    if (json) {
        // Carries the numbers unrounded, where the text form below rounds them. The return keeps
        // that text off standard output, so the record can be parsed as a whole.
        printJSON(nlohmann::json{{"file", recordPath(location)},
                                 {"sampleRate", info.sampleRate},
                                 {"channelCount", info.channelCount},
                                 {"duration", info.duration},
                                 {"loudness", loudness.toJSON()},
                                 {"compliance", report.toJSON()}});
        return;
    }
    printLine("Sorvik Loudness Analysis \u2014 " + fileName(location));
    // The conversions must match the argument types: the rate is a double even though it prints
    // without decimals, the channel count an int.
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
    // Operands beyond the second are ignored. Option values do not count, so "in.wav --ceiling -2"
    // is still one operand short.
    if (operands.size() < 2) {
        emitError("Usage: sorvik normalize <input-audio> <output-wav> [--target-lufs -16] [--ceiling -1.0] [--json]",
                  json, 2);
    }
    const std::filesystem::path input = fileLocation(operands[0]);
    const std::filesystem::path output = fileLocation(operands[1]);
    if (!ZarnPaths::existsOnDisk(input)) emitError("Input audio file not found: " + input.string(), json, 1);
    // Only a regular file is ever replaced (a device, FIFO or socket is refused): known before
    // any work. A missing folder is made by the writer.
    std::error_code noFolder;
    // The error_code overload returns false for a folder that is missing or cannot be read instead
    // of throwing, and the check is then left to the writer.
    if (std::filesystem::is_directory(output.parent_path(), noFolder)) {
        // Only whether destination() throws matters here. Its message gets the same prefix as a
        // failed render, so both refusals read alike.
        try {
            (void)ZarnAtomicFile::destination(output);
        } catch (const std::exception& error) {
            emitError(std::string("Normalization failed: ") + error.what(), json, 1);
        }
    }

    const auto numberOption = [&](std::string_view option, double fallback) {
        const auto word = parseOption(option, arguments);
        // A word that parseNumber() refuses counts as an absent option: "--target-lufs loud" gives
        // -16, "--target-lufs -14" gives -14.
        return word ? parseNumber(*word).value_or(fallback) : fallback;
    };
    // The record echoes what was asked; the settings clamp it for the chain, without a message.
    const double targetLUFS = numberOption("--target-lufs", -16);
    const double ceilingDBTP = numberOption("--ceiling", -1.0);
    const MasteringChainSettings settings = normalizationSettings(targetLUFS, ceilingDBTP);

    // Filled from the result of masterFile(), so neither file is opened again here to be measured;
    // declared outside the try block for the output below.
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
        // The counterpart of the "ok": false that emitError() writes, so a caller of this command
        // can tell success from failure by one key.
        printJSON(nlohmann::json{{"ok", true},
                                 {"input", recordPath(input)},
                                 {"output", recordPath(output)},
                                 {"targetLUFS", targetLUFS},
                                 {"ceilingDBTP", ceilingDBTP},
                                 {"beforeLUFS", before.integratedLUFS},
                                 {"afterLUFS", after.integratedLUFS},
                                 {"afterTruePeakDBTP", after.truePeakDBTP}});
        return;
    }
    // The strings returned by fileName() are temporaries that live until the end of this full
    // expression, so their c_str() pointers hold for the call. The text shows only the last path
    // components, while the record has the full paths.
    printLine(ZarnNumberFormat::cFormat("Normalized %s -> %s (%.2f LUFS -> %.2f LUFS, True Peak %.2f dBTP)",
                                        fileName(input).c_str(), fileName(output).c_str(), before.integratedLUFS,
                                        after.integratedLUFS, after.truePeakDBTP));
}

} // namespace SorvikCLI
