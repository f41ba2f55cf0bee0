#pragma once

#include <filesystem>

// Where microphone takes go: the project store's Recordings folder hands out a new,
// collision-free file name for each take (the rate is the input device's, for the name).
class SorvikRecordingDestination {
public:
    virtual ~SorvikRecordingDestination() = default;
    virtual std::filesystem::path nextRecordingURL(double sampleRate) = 0;
};
