#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"

// What one bounce produced.
struct SorvikExportResult {
    std::filesystem::path outputURL;
    SorvikExportFormat format = SorvikExportFormat::wav24;
    double sampleRate = 0;
    double duration = 0;  // seconds; 0 when the rate is not positive
    LoudnessMeasurement loudness;  // of the rendered audio, before encoding
    std::int64_t fileSizeBytes = 0;  // 0 when the size cannot be read
    // Clip sources that were not found and rendered as silence, in track and clip order.
    std::vector<std::string> missingSourcePaths;

    bool operator==(const SorvikExportResult&) const = default;
};
