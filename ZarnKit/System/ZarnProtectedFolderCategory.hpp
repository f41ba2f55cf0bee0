/*
 * Wraps a one-byte enum in a small value type that compares like the enum and adds conversion to
 * and from text. The named constants have the class's own type, which is incomplete inside its
 * body, so they are declared there and defined after the closing brace.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Kinds of folders whose contents the permission rules guard; the raw value is the case name.
class ZarnProtectedFolderCategory {
public:
    enum class Case : std::uint8_t {
        desktop, documents, downloads, removableVolume, networkVolume, libraryAppData, photosLibrary, mediaLibrary
    };

    // Explicit, so a bare Case does not silently become a category.
    constexpr explicit ZarnProtectedFolderCategory(Case value) noexcept : value_(value) {}
    static const ZarnProtectedFolderCategory desktop, documents, downloads, removableVolume, networkVolume,
        libraryAppData, photosLibrary, mediaLibrary;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnProtectedFolderCategory, ZarnProtectedFolderCategory) noexcept = default;

    std::string_view rawValue() const noexcept;
    static std::optional<ZarnProtectedFolderCategory> fromRawValue(std::string_view rawValue) noexcept;
    // The array size is part of the type and has to change together with the enum.
    static const std::array<ZarnProtectedFolderCategory, 8>& allCases() noexcept;

private:
    Case value_;
};

// inline lets several source files include these definitions, and constexpr lets allCases() build
// its array at compile time.
inline constexpr ZarnProtectedFolderCategory ZarnProtectedFolderCategory::desktop{Case::desktop},
    ZarnProtectedFolderCategory::documents{Case::documents}, ZarnProtectedFolderCategory::downloads{Case::downloads},
    ZarnProtectedFolderCategory::removableVolume{Case::removableVolume},
    ZarnProtectedFolderCategory::networkVolume{Case::networkVolume},
    ZarnProtectedFolderCategory::libraryAppData{Case::libraryAppData},
    ZarnProtectedFolderCategory::photosLibrary{Case::photosLibrary},
    ZarnProtectedFolderCategory::mediaLibrary{Case::mediaLibrary};
