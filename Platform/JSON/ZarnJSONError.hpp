#pragma once

#include "Platform/ZarnError.hpp"

// A JSON text that does not parse, a value that cannot be written, or a
// strict reader's missing or mistyped key.
class ZarnJSONError : public ZarnError {
public:
    using ZarnError::ZarnError;
};
