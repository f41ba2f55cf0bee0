#pragma once

#include <array>
#include <optional>
#include <string_view>

// How a local model fits this machine's memory.
enum class ZarnAIRamFit { comfortable, tight, exceeds, cloud };

std::string_view rawValue(ZarnAIRamFit fit) noexcept;
std::optional<ZarnAIRamFit> ramFitFromRawValue(std::string_view text) noexcept;

// This machine's physical memory in bytes divided by 2^30, unrounded; 0 when unknown.
double zarnHostRamGB();
