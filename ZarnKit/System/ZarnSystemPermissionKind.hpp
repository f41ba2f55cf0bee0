#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The privacy permissions an application of the suite may need; the raw value is the case name.
class ZarnSystemPermissionKind {
public:
    enum class Case : std::uint8_t {
        accessibility, screenRecording, systemAudio, fullDiskAccess, filesAndFolders, automation, camera,
        microphone, localNetwork
    };

    constexpr explicit ZarnSystemPermissionKind(Case value) noexcept : value_(value) {}
    static const ZarnSystemPermissionKind accessibility, screenRecording, systemAudio, fullDiskAccess,
        filesAndFolders, automation, camera, microphone, localNetwork;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnSystemPermissionKind, ZarnSystemPermissionKind) noexcept = default;

    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    // The settings page that grants the permission. Linux desktops have no
    // common address for one (and grant these to every program), so none.
    std::optional<std::string> settingsURL() const;

    static std::optional<ZarnSystemPermissionKind> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnSystemPermissionKind, 9>& allCases() noexcept;

private:
    Case value_;
};

inline constexpr ZarnSystemPermissionKind ZarnSystemPermissionKind::accessibility{Case::accessibility},
    ZarnSystemPermissionKind::screenRecording{Case::screenRecording},
    ZarnSystemPermissionKind::systemAudio{Case::systemAudio},
    ZarnSystemPermissionKind::fullDiskAccess{Case::fullDiskAccess},
    ZarnSystemPermissionKind::filesAndFolders{Case::filesAndFolders},
    ZarnSystemPermissionKind::automation{Case::automation}, ZarnSystemPermissionKind::camera{Case::camera},
    ZarnSystemPermissionKind::microphone{Case::microphone},
    ZarnSystemPermissionKind::localNetwork{Case::localNetwork};

template <>
struct std::hash<ZarnSystemPermissionKind> {
    std::size_t operator()(ZarnSystemPermissionKind kind) const noexcept {
        return std::hash<std::string_view>{}(kind.rawValue());
    }
};
