#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SorvikCore/Models/BroadcastDeliveryStandard.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// How bad a finding is; ordered ok < warning < critical. The raw value (and JSON form) is the
// case name.
enum class SorvikDoctorSeverity : std::uint8_t { ok, warning, critical };

inline constexpr std::array<SorvikDoctorSeverity, 3> allSorvikDoctorSeverities{
    SorvikDoctorSeverity::ok, SorvikDoctorSeverity::warning, SorvikDoctorSeverity::critical};

std::string_view rawValue(SorvikDoctorSeverity severity) noexcept;
std::optional<SorvikDoctorSeverity> sorvikDoctorSeverityFromRawValue(std::string_view text) noexcept;

// One finding of the doctor, in English and in Turkish.
struct SorvikDoctorFinding {
    std::string id;
    SorvikDoctorSeverity severity = SorvikDoctorSeverity::ok;
    std::string titleEN;
    std::string titleTR;
    std::string detailEN;
    std::string detailTR;
    std::string remediationEN;
    std::string remediationTR;

    // The texts in an interface language (other languages through the catalogs).
    std::string title(ZarnLanguage language) const;
    std::string detail(ZarnLanguage language) const;
    std::string remediation(ZarnLanguage language) const;

    bool operator==(const SorvikDoctorFinding&) const = default;

    nlohmann::json toJSON() const;
    // Every key is required; throws ZarnJSONError naming the first bad one.
    static SorvikDoctorFinding fromJSON(const nlohmann::json& json);
};

// The doctor's verdict on one measurement against one standard.
struct SorvikComplianceDoctorReport {
    std::chrono::system_clock::time_point generatedAt;
    BroadcastDeliveryStandard standard = BroadcastDeliveryStandard::applePodcasts;
    int complianceScore = 0;
    SorvikDoctorSeverity overallSeverity = SorvikDoctorSeverity::ok;
    bool passed = false;
    double integratedLUFS = 0.0;
    double truePeakDBTP = 0.0;
    double crestFactorDB = 0.0;
    double recommendedGainDB = 0.0;
    bool requiresTruePeakLimiter = false;
    std::vector<std::string> missingClipPaths;
    std::vector<SorvikDoctorFinding> findings;

    bool operator==(const SorvikComplianceDoctorReport&) const = default;

    // The twelve keys; "generatedAt" as an ISO-8601 date in UTC.
    nlohmann::json toJSON() const;
    // Every key is required; throws ZarnJSONError naming the first bad one.
    static SorvikComplianceDoctorReport fromJSON(const nlohmann::json& json);
};
