#pragma once

#include "Platform/ZarnError.hpp"

// A stored number that cannot safely become a frame count, an index or a rate:
// not finite, negative where only positive values make sense, or absurdly large.
class SorvikConversionError : public ZarnError {
public:
    using ZarnError::ZarnError;
};
