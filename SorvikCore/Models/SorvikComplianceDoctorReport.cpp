/*
 * Turns a doctor report and its findings into JSON and back, and picks the finding texts for an
 * interface language. Writing goes from the report through encodeRecords to each finding's toJSON;
 * reading mirrors it through requireRecords. Enumerations travel as their raw text, and both
 * directions spell the keys separately, so a key changed on one side must be changed on the other.
 * Reading takes the score, the verdict and the overall severity as stored and does not work them
 * out again from the findings.
 */
#include "SorvikCore/Models/SorvikComplianceDoctorReport.hpp"

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikJSONCoding.hpp"
#include "SorvikCore/Models/SorvikRawValue.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

// These spellings are the stored form, so changing one breaks the reading of reports written
// earlier.
std::string_view rawValue(SorvikDoctorSeverity severity) noexcept {
    switch (severity) {
    case SorvikDoctorSeverity::ok: return "ok";
    case SorvikDoctorSeverity::warning: return "warning";
    case SorvikDoctorSeverity::critical: return "critical";
    }
    // Reached only by a number cast to the enumeration from outside its three cases. The switch
    // has no default, which lets a compiler warn when a new case is not handled.
    return "ok";
}

// Searches allSorvikDoctorSeverities, so a severity added to the enumeration must be added to that
// list too, or it could be written but not read back.
std::optional<SorvikDoctorSeverity> sorvikDoctorSeverityFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allSorvikDoctorSeverities, text);
}

namespace {

// Runs before any key is looked up, so an array, a string or null in the record's place is
// reported as the wrong kind of value, with `what` opening the message.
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
    // Each inner pair starts with a string, which is what makes nlohmann build an object here and
    // not an array of arrays.
    return nlohmann::json{{"id", id},
                          {"severity", rawValue(severity)},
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
    // Text that names no severity throws; it does not fall back to the member's default of ok.
    finding.severity = SorvikJSONCoding::requireCase<SorvikDoctorSeverity>(json, "severity", sorvikDoctorSeverityFromRawValue);
    finding.titleEN = ZarnJSON::requireString(json, "titleEN");
    finding.titleTR = ZarnJSON::requireString(json, "titleTR");
    finding.detailEN = ZarnJSON::requireString(json, "detailEN");
    finding.detailTR = ZarnJSON::requireString(json, "detailTR");
    finding.remediationEN = ZarnJSON::requireString(json, "remediationEN");
    finding.remediationTR = ZarnJSON::requireString(json, "remediationTR");
    return finding;
}

nlohmann::json SorvikComplianceDoctorReport::toJSON() const {
    return nlohmann::json{{"generatedAt", SorvikJSONCoding::encodeDate(generatedAt)},
                          {"standard", rawValue(standard)},
                          {"complianceScore", complianceScore},
                          {"overallSeverity", rawValue(overallSeverity)},
                          {"passed", passed},
                          {"integratedLUFS", integratedLUFS},
                          {"truePeakDBTP", truePeakDBTP},
                          {"crestFactorDB", crestFactorDB},
                          {"recommendedGainDB", recommendedGainDB},
                          {"requiresTruePeakLimiter", requiresTruePeakLimiter},
                          {"missingClipPaths", missingClipPaths},
                          {"findings", SorvikJSONCoding::encodeRecords(findings)}};
}

SorvikComplianceDoctorReport SorvikComplianceDoctorReport::fromJSON(const nlohmann::json& json) {
    requireObjectValue(json, "A compliance report");
    SorvikComplianceDoctorReport report;
    report.generatedAt = SorvikJSONCoding::requireDate(json, "generatedAt");
    report.standard =
        SorvikJSONCoding::requireCase<BroadcastDeliveryStandard>(json, "standard", broadcastDeliveryStandardFromRawValue);
    // Must be a whole number within the int range; no narrower scale is enforced on the score
    // here.
    report.complianceScore = SorvikJSONCoding::requireInt(json, "complianceScore");
    report.overallSeverity =
        SorvikJSONCoding::requireCase<SorvikDoctorSeverity>(json, "overallSeverity", sorvikDoctorSeverityFromRawValue);
    report.passed = ZarnJSON::requireBool(json, "passed");
    report.integratedLUFS = ZarnJSON::requireNumber(json, "integratedLUFS");
    report.truePeakDBTP = ZarnJSON::requireNumber(json, "truePeakDBTP");
    report.crestFactorDB = ZarnJSON::requireNumber(json, "crestFactorDB");
    report.recommendedGainDB = ZarnJSON::requireNumber(json, "recommendedGainDB");
    report.requiresTruePeakLimiter = ZarnJSON::requireBool(json, "requiresTruePeakLimiter");
    for (const nlohmann::json& path : ZarnJSON::requireArray(json, "missingClipPaths")) {
        // On any other type get<std::string> would throw nlohmann's own type error, which is not
        // the ZarnJSONError that fromJSON promises its callers.
        if (!path.is_string()) {
            throw ZarnJSONError("The key \"missingClipPaths\" must hold strings.");
        }
        report.missingClipPaths.push_back(path.get<std::string>());
    }
    // requireRecords adds the position to an error, so a fault in the third finding is reported
    // under findings[2].
    report.findings = SorvikJSONCoding::requireRecords<SorvikDoctorFinding>(json, "findings", SorvikDoctorFinding::fromJSON);
    return report;
}
