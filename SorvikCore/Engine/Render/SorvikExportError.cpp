/*
 * Builds export failures, each factory pairing a kind that code can branch on with an English
 * message.
 */
#include "SorvikCore/Engine/Render/SorvikExportError.hpp"

#include <utility>

SorvikExportError::SorvikExportError(Kind kind, std::string description)
    : ZarnError(std::move(description)), kind_(kind) {}

// The braced return reaches the private constructor, which a static member may call; marking that
// constructor explicit would stop these returns from compiling.
SorvikExportError SorvikExportError::writerCreationFailed(const std::string& reason) {
    return {Kind::writerCreationFailed, "Could not initialize audio file writer: " + reason};
}

SorvikExportError SorvikExportError::writeFailed(const std::string& reason) {
    return {Kind::writeFailed, "Audio export failed: " + reason};
}

SorvikExportError SorvikExportError::emptyProject() {
    return {Kind::emptyProject, "Timeline contains no audible audio clips to export."};
}

SorvikExportError SorvikExportError::cancelled() { return {Kind::cancelled, "Export cancelled."}; }
