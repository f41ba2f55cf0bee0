#pragma once

#include <string>

// How a piece of code is signed, seen from the permission system's side.
class ZarnCodeSignatureStatus {
public:
    enum class Case { stableCertificate, adHocCDHash, unsignedCode, unknown };

    static ZarnCodeSignatureStatus stableCertificate(std::string requirement) {
        return {Case::stableCertificate, std::move(requirement)};
    }
    static ZarnCodeSignatureStatus adHocCDHash(std::string requirement) {
        return {Case::adHocCDHash, std::move(requirement)};
    }
    static ZarnCodeSignatureStatus unsignedCode() { return {Case::unsignedCode, {}}; }
    static ZarnCodeSignatureStatus unknown() { return {Case::unknown, {}}; }

    Case value() const noexcept { return value_; }
    // The designated requirement text of the two signed cases; empty otherwise.
    const std::string& requirement() const noexcept { return requirement_; }

    // Whether granted permissions survive a new build signed the same way.
    bool isStableForTCC() const noexcept { return value_ == Case::stableCertificate; }
    std::string requirementSummary() const;

    bool operator==(const ZarnCodeSignatureStatus&) const = default;

private:
    ZarnCodeSignatureStatus(Case value, std::string requirement)
        : value_(value), requirement_(std::move(requirement)) {}

    Case value_;
    std::string requirement_;
};
