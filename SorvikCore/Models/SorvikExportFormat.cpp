/*
 * Answers questions about an export format from one constant table, indexed by the enumeration's
 * numeric value. The way back from text searches allSorvikExportFormats instead.
 */
#include "SorvikCore/Models/SorvikExportFormat.hpp"

#include "SorvikCore/Models/SorvikRawValue.hpp"

namespace {

struct FormatRow {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view fileExtension;
    std::int32_t aacBitrate; // 0 for PCM
};

// Rows must stand in the order in which the enumeration declares its cases: m4aAAC192 has the
// value 2 and so reads the third row.
constexpr std::array<FormatRow, 5> formatRows{{
    {"wav24", "WAV (24-bit Lossless PCM)", "wav", 0},
    {"aiff24", "AIFF (24-bit Lossless PCM)", "aiff", 0},
    {"m4aAAC192", "M4A (AAC 192 kbps)", "m4a", 192000},
    {"m4aAAC256", "M4A (AAC 256 kbps)", "m4a", 256000},
    {"m4aAAC320", "M4A (AAC 320 kbps)", "m4a", 320000},
}};

// The index is not checked, so the format must be a declared case, and a new case needs its own
// row.
constexpr const FormatRow& rowOf(SorvikExportFormat format) noexcept {
    return formatRows[static_cast<std::size_t>(format)];
}

} // namespace

std::string_view rawValue(SorvikExportFormat format) noexcept {
    return rowOf(format).rawValue;
}

std::optional<SorvikExportFormat> sorvikExportFormatFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allSorvikExportFormats, text);
}

std::string_view displayName(SorvikExportFormat format) noexcept {
    return rowOf(format).displayName;
}

std::string_view fileExtension(SorvikExportFormat format) noexcept {
    return rowOf(format).fileExtension;
}

std::optional<std::int32_t> aacBitrate(SorvikExportFormat format) noexcept {
    const std::int32_t bitrate = rowOf(format).aacBitrate;
    // The table's 0 becomes an empty optional, so a caller cannot take it for a real bitrate.
    return bitrate > 0 ? std::optional<std::int32_t>(bitrate) : std::nullopt;
}
