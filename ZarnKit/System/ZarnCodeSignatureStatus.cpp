/*
 * Puts a signature status into words: the stored requirement for signed code, a fixed word
 * otherwise.
 */
#include "ZarnKit/System/ZarnCodeSignatureStatus.hpp"

std::string ZarnCodeSignatureStatus::requirementSummary() const {
    switch (value_) {
    case Case::stableCertificate:
    case Case::adHocCDHash: return requirement_;
    case Case::unsignedCode: return "unsigned";
    case Case::unknown: return "unknown";
    }
    return "unknown";
}
