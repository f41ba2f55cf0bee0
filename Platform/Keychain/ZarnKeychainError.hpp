#pragma once

#include <string>

#include "Platform/ZarnError.hpp"

// A keychain operation that the secret store refused; `status` is its own code.
class ZarnKeychainError : public ZarnError {
public:
    ZarnKeychainError(int status, const std::string& reason)
        : ZarnError("The operation couldn't be completed. (Keychain status " + std::to_string(status) +
                    (reason.empty() ? std::string() : ": " + reason) + ")"),
          status_(status) {}

    int status() const noexcept { return status_; }

private:
    int status_;
};
