#include "SorvikCore/Models/SorvikComplianceDoctorReport.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "SorvikCore/Models/SorvikRawValue.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

std::string_view rawValue(SorvikDoctorSeverity severity) noexcept {
    switch (severity) {
    case SorvikDoctorSeverity::ok: return "ok";
    case SorvikDoctorSeverity::warning: return "warning";
    case SorvikDoctorSeverity::critical: return "critical";
    }
    return "ok";
}

std::optional<SorvikDoctorSeverity> sorvikDoctorSeverityFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allSorvikDoctorSeverities, text);
}

void to_json(nlohmann::json& json, SorvikDoctorSeverity severity) { json = std::string(rawValue(severity)); }

void from_json(const nlohmann::json& json, SorvikDoctorSeverity& severity) {
    if (!json.is_string()) {
        throw ZarnJSONError("A severity must be a string.");
    }
    const auto parsed = sorvikDoctorSeverityFromRawValue(json.get_ref<const std::string&>());
    if (!parsed) {
        throw ZarnJSONError("Unknown severity \"" + json.get<std::string>() + "\".");
    }
    severity = *parsed;
}

namespace {

// A member decoded by its type's own reader; a failure names the key.
template <class Value>
Value requireDecoded(const nlohmann::json& object, std::string_view key) {
    const auto member = object.find(key);
    if (member == object.end()) {
        throw ZarnJSONError("Missing key \"" + std::string(key) + "\".");
    }
    try {
        return member->template get<Value>();
    } catch (const ZarnError& error) {
        throw ZarnJSONError("Key \"" + std::string(key) + "\": " + error.description());
    }
}

void requireObjectValue(const nlohmann::json& json, std::string_view what) {
    if (!json.is_object()) {
        throw ZarnJSONError(std::string(what) + " must be a JSON object.");
    }
}

} // namespace

std::string SorvikDoctorFinding::title(ZarnLanguage language) const { return zarnText(titleEN, titleTR, language); }
std::string SorvikDoctorFinding::detail(ZarnLanguage language) const { return zarnText(detailEN, detailTR, language); }
std::string SorvikDoctorFinding::remediation(ZarnLanguage language) const {
    return zarnText(remediationEN, remediationTR, language);
}

nlohmann::json SorvikDoctorFinding::toJSON() const {
    return nlohmann::json{{"id", id},
                          {"severity", severity},
                          {"titleEN", titleEN},
                          {"titleTR", titleTR},
                          {"detailEN", detailEN},
                          {"detailTR", detailTR},
                          {"remediationEN", remediationEN},
                          {"remediationTR", remediationTR}};
}

SorvikDoctorFinding SorvikDoctorFinding::fromJSON(const nlohmann::json& json) {
    requireObjectValue(json, "A finding");
    SorvikDoctorFinding finding;
    finding.id = ZarnJSON::requireString(json, "id");
    finding.severity = requireDecoded<SorvikDoctorSeverity>(json, "severity");
    finding.titleEN = ZarnJSON::requireString(json, "titleEN");
    finding.titleTR = ZarnJSON::requireString(json, "titleTR");
    finding.detailEN = ZarnJSON::requireString(json, "detailEN");
    finding.detailTR = ZarnJSON::requireString(json, "detailTR");
    finding.remediationEN = ZarnJSON::requireString(json, "remediationEN");
    finding.remediationTR = ZarnJSON::requireString(json, "remediationTR");
    return finding;
}

nlohmann::json SorvikComplianceDoctorReport::toJSON() const {
    nlohmann::json findingObjects = nlohmann::json::array();
    for (const SorvikDoctorFinding& finding : findings) {
        findingObjects.push_back(finding.toJSON());
    }
    return nlohmann::json{{"generatedAt", ZarnISO8601::format(generatedAt)},
                          {"standard", standard},
                          {"complianceScore", complianceScore},
                          {"overallSeverity", overallSeverity},
                          {"passed", passed},
                          {"integratedLUFS", integratedLUFS},
                          {"truePeakDBTP", truePeakDBTP},
                          {"crestFactorDB", crestFactorDB},
                          {"recommendedGainDB", recommendedGainDB},
                          {"requiresTruePeakLimiter", requiresTruePeakLimiter},
                          {"missingClipPaths", missingClipPaths},
                          {"findings", std::move(findingObjects)}};
}

SorvikComplianceDoctorReport SorvikComplianceDoctorReport::fromJSON(const nlohmann::json& json) {
    requireObjectValue(json, "A compliance report");
    SorvikComplianceDoctorReport report;
    const std::string generatedAt = ZarnJSON::requireString(json, "generatedAt");
    const auto date = ZarnISO8601::parse(generatedAt);
    if (!date) {
        throw ZarnJSONError("Key \"generatedAt\": \"" + generatedAt + "\" is not an ISO-8601 date.");
    }
    report.generatedAt = *date;
    report.standard = requireDecoded<BroadcastDeliveryStandard>(json, "standard");
    const std::int64_t score = ZarnJSON::requireWholeNumber(json, "complianceScore");
    if (score < std::numeric_limits<int>::min() || score > std::numeric_limits<int>::max()) {
        throw ZarnJSONError("Key \"complianceScore\" is out of range.");
    }
    report.complianceScore = static_cast<int>(score);
    report.overallSeverity = requireDecoded<SorvikDoctorSeverity>(json, "overallSeverity");
    report.passed = ZarnJSON::requireBool(json, "passed");
    report.integratedLUFS = ZarnJSON::requireNumber(json, "integratedLUFS");
    report.truePeakDBTP = ZarnJSON::requireNumber(json, "truePeakDBTP");
    report.crestFactorDB = ZarnJSON::requireNumber(json, "crestFactorDB");
    report.recommendedGainDB = ZarnJSON::requireNumber(json, "recommendedGainDB");
    report.requiresTruePeakLimiter = ZarnJSON::requireBool(json, "requiresTruePeakLimiter");
    for (const nlohmann::json& path : ZarnJSON::requireArray(json, "missingClipPaths")) {
        if (!path.is_string()) {
            throw ZarnJSONError("Key \"missingClipPaths\" must hold strings.");
        }
        report.missingClipPaths.push_back(path.get<std::string>());
    }
    for (const nlohmann::json& finding : ZarnJSON::requireArray(json, "findings")) {
        report.findings.push_back(SorvikDoctorFinding::fromJSON(finding));
    }
    return report;
}
