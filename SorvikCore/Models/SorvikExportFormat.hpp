#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The output formats of an export; the raw value (and id) is the case name.
enum class SorvikExportFormat : std::uint8_t { wav24, aiff24, m4aAAC192, m4aAAC256, m4aAAC320 };

inline constexpr std::array<SorvikExportFormat, 5> allSorvikExportFormats{
    SorvikExportFormat::wav24, SorvikExportFormat::aiff24, SorvikExportFormat::m4aAAC192,
    SorvikExportFormat::m4aAAC256, SorvikExportFormat::m4aAAC320};

std::string_view rawValue(SorvikExportFormat format) noexcept;

// Exact, case-sensitive match of a case name.
std::optional<SorvikExportFormat> sorvikExportFormatFromRawValue(std::string_view text) noexcept;

// The same in every interface language.
std::string_view displayName(SorvikExportFormat format) noexcept;

// Without a leading point.
std::string_view fileExtension(SorvikExportFormat format) noexcept;

// Bits per second of the AAC formats; nothing for the PCM ones.
std::optional<std::int32_t> aacBitrate(SorvikExportFormat format) noexcept;
