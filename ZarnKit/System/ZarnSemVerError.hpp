/*
 * Declares an error that carries a readable message in its base class and the values behind it, so
 * callers can branch on kind() without reading the text.
 */
#pragma once

#include <optional>
#include <string>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/System/ZarnVersionBumpKind.hpp"

// Why a version text did not parse or a release step was refused (English only).
class ZarnSemVerError : public ZarnError {
public:
    enum class Case { invalidFormat, downgradeNotAllowed, multiStepJumpBlocked, unexpectedBumpKind };

    static ZarnSemVerError invalidFormat(std::string text);
    static ZarnSemVerError downgradeNotAllowed(std::string from, std::string to);
    static ZarnSemVerError multiStepJumpBlocked(std::string from, std::string to);
    static ZarnSemVerError unexpectedBumpKind(ZarnVersionBumpKind expected, std::string from, std::string to);

    Case kind() const noexcept { return case_; }
    // invalidFormat: the text exactly as passed.
    const std::string& text() const noexcept { return text_; }
    // Both versions are filled for the three step errors and empty for invalidFormat.
    const std::string& from() const noexcept { return from_; }
    const std::string& to() const noexcept { return to_; }
    // Has a value only for unexpectedBumpKind.
    std::optional<ZarnVersionBumpKind> expected() const noexcept { return expected_; }

    bool operator==(const ZarnSemVerError& other) const noexcept;

private:
    // Private, so that a new error comes from a factory, which sets the fields matching its case.
    ZarnSemVerError(Case kind, std::string description);

    Case case_;
    std::string text_;
    std::string from_;
    std::string to_;
    std::optional<ZarnVersionBumpKind> expected_;
};
