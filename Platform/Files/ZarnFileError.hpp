#pragma once

#include "Platform/ZarnError.hpp"

// A file or folder that could not be read, written, created or replaced.
class ZarnFileError : public ZarnError {
public:
    using ZarnError::ZarnError;
};
