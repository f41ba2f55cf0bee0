#pragma once

#include <exception>
#include <string>

// Base of every typed error: carries the description shown to the user.
class ZarnError : public std::exception {
public:
    explicit ZarnError(std::string description) : description_(std::move(description)) {}

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};
