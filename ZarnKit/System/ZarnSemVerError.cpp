/*
 * Builds the errors for version texts and release steps. Each factory composes the message, hands
 * it with its case to the private constructor and then fills the fields that belong to the case;
 * the others stay empty. Comparison uses the case and these fields.
 */
#include "ZarnKit/System/ZarnSemVerError.hpp"

ZarnSemVerError::ZarnSemVerError(Case kind, std::string description)
    : ZarnError(std::move(description)), case_(kind)
{
}

ZarnSemVerError ZarnSemVerError::invalidFormat(std::string text)
{
    ZarnSemVerError error(Case::invalidFormat,
                          "Invalid SemVer 2.0.0 string: '" + text + "' (expected MAJOR.MINOR.PATCH).");
    // Moved only after the message has been built from it, since a moved-from string has an
    // unspecified value. The other factories keep the same order.
    error.text_ = std::move(text);
    return error;
}

ZarnSemVerError ZarnSemVerError::downgradeNotAllowed(std::string from, std::string to)
{
    ZarnSemVerError error(Case::downgradeNotAllowed, "Version downgrade blocked: " + from + " -> " + to + ".");
    error.from_ = std::move(from);
    error.to_ = std::move(to);
    return error;
}

ZarnSemVerError ZarnSemVerError::multiStepJumpBlocked(std::string from, std::string to)
{
    ZarnSemVerError error(Case::multiStepJumpBlocked,
                          "Multi-step version jump blocked by Tindralux policy: " + from + " -> " + to +
                              ". Only +1 increments are permitted.");
    error.from_ = std::move(from);
    error.to_ = std::move(to);
    return error;
}

ZarnSemVerError ZarnSemVerError::unexpectedBumpKind(ZarnVersionBumpKind expected, std::string from, std::string to)
{
    ZarnSemVerError error(Case::unexpectedBumpKind,
                          "Transition " + from + " -> " + to + " does not match requested '" +
                              std::string(zarnRawValue(expected)) + "' bump.");
    error.from_ = std::move(from);
    error.to_ = std::move(to);
    // The only place that sets expected_; other cases leave it without a value.
    error.expected_ = expected;
    return error;
}

bool ZarnSemVerError::operator==(const ZarnSemVerError& other) const noexcept
{
    // The message is not compared: it is derived from these values.
    return case_ == other.case_ && text_ == other.text_ && from_ == other.from_ && to_ == other.to_ &&
           expected_ == other.expected_;
}
