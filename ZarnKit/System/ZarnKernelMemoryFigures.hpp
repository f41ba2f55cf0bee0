#pragma once

#include <cstdint>
#include <string>

// What the kernel itself says about memory and swap (ZarnSuiteTelemetryBus::readKernelMemoryAndSwap).
struct ZarnKernelMemoryFigures {
    std::int64_t physicalTotal = 0;
    std::int64_t physicalUsed = 0;
    std::int64_t compressed = 0;
    std::int64_t swapTotal = 0;
    std::int64_t swapUsed = 0;
    bool swapEncrypted = true;
    std::string pressureLevel = "normal";

    friend bool operator==(const ZarnKernelMemoryFigures&, const ZarnKernelMemoryFigures&) = default;
};
