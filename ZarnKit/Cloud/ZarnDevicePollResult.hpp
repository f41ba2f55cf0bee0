#pragma once

#include <string>

// The outcome of one device sign-in poll; only an approval carries a token.
class ZarnDevicePollResult {
public:
    enum class Case { approved, pending, slowDown, denied, expired };

    static ZarnDevicePollResult approved(std::string token) { return {Case::approved, std::move(token)}; }
    static ZarnDevicePollResult pending() { return {Case::pending, {}}; }
    static ZarnDevicePollResult slowDown() { return {Case::slowDown, {}}; }
    static ZarnDevicePollResult denied() { return {Case::denied, {}}; }
    static ZarnDevicePollResult expired() { return {Case::expired, {}}; }

    Case value() const { return case_; }
    // Empty for every case but approved.
    const std::string& token() const { return token_; }

    bool operator==(const ZarnDevicePollResult&) const = default;

private:
    ZarnDevicePollResult(Case value, std::string token) : case_(value), token_(std::move(token)) {}

    Case case_;
    std::string token_;
};
