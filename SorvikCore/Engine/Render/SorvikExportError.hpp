#pragma once

#include <string>

#include "Platform/ZarnError.hpp"

// Failures of rendering and writing an export, with their English descriptions.
class SorvikExportError : public ZarnError {
public:
    enum class Kind { writerCreationFailed, writeFailed, emptyProject, cancelled };

    static SorvikExportError writerCreationFailed(const std::string& reason);
    static SorvikExportError writeFailed(const std::string& reason);
    static SorvikExportError emptyProject();
    // The caller asked the export to stop.
    static SorvikExportError cancelled();

    Kind kind() const noexcept { return kind_; }

private:
    SorvikExportError(Kind kind, std::string description);
    Kind kind_;
};
