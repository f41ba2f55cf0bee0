#pragma once

#include <stdexcept>
#include <string>

// A device stream that could not be opened or started; the text is the backend's reason.
class AudioDeviceError : public std::runtime_error {
public:
    explicit AudioDeviceError(const std::string& reason) : std::runtime_error(reason) {}
    std::string description() const { return what(); }
};
