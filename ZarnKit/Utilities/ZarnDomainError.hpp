#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "Platform/ZarnError.hpp"

// A failure told as a domain (the reporting type's name), a numeric code and an
// English description, the form in which the agent browser bridge and the image
// recognition report their own failures.
class ZarnDomainError : public ZarnError {
public:
    ZarnDomainError(std::string domain, std::int64_t code, std::string description)
        : ZarnError(std::move(description)), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }

private:
    std::string domain_;
    std::int64_t code_;
};
