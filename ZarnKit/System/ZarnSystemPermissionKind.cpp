/*
 * Translates permission kinds to text and back. rawValue holds the one table of names, and the
 * search by text, the header's id and the hash all depend on it, so renaming a string there
 * changes every one of them together.
 */
#include "ZarnKit/System/ZarnSystemPermissionKind.hpp"

#include "ZarnKit/System/ZarnRawValueLookup.hpp"

std::string_view ZarnSystemPermissionKind::rawValue() const noexcept {
    switch (value_) {
    case Case::accessibility: return "accessibility";
    case Case::screenRecording: return "screenRecording";
    case Case::systemAudio: return "systemAudio";
    case Case::fullDiskAccess: return "fullDiskAccess";
    case Case::filesAndFolders: return "filesAndFolders";
    case Case::automation: return "automation";
    case Case::camera: return "camera";
    case Case::microphone: return "microphone";
    case Case::localNetwork: return "localNetwork";
    }
    // Reached only when value_ holds a number outside the enum, as a cast can produce; the switch
    // covers all nine cases.
    return "accessibility";
}

std::optional<std::string> ZarnSystemPermissionKind::settingsURL() const {
    return std::nullopt;
}

std::optional<ZarnSystemPermissionKind> ZarnSystemPermissionKind::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

// A kind left out of this list cannot be found by its text.
const std::array<ZarnSystemPermissionKind, 9>& ZarnSystemPermissionKind::allCases() noexcept {
    static constexpr std::array<ZarnSystemPermissionKind, 9> cases = {
        accessibility, screenRecording, systemAudio, fullDiskAccess, filesAndFolders, automation, camera,
        microphone, localNetwork};
    return cases;
}
