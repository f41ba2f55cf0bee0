#pragma once

#include "Platform/ZarnError.hpp"

// A language pack that could not be read, decompressed or decoded.
class ZarnLocalizationError : public ZarnError {
public:
    using ZarnError::ZarnError;
};
