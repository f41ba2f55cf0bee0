/*
 * Maps the categories to their text and back. The names are spelled only in rawValue(), and
 * fromRawValue() searches allCases() by comparing with it, so a new case needs both a switch
 * branch and an array entry.
 */
#include "ZarnKit/System/ZarnProtectedFolderCategory.hpp"

#include "ZarnKit/System/ZarnRawValueLookup.hpp"

std::string_view ZarnProtectedFolderCategory::rawValue() const noexcept {
    switch (value_) {
    case Case::desktop: return "desktop";
    case Case::documents: return "documents";
    case Case::downloads: return "downloads";
    case Case::removableVolume: return "removableVolume";
    case Case::networkVolume: return "networkVolume";
    case Case::libraryAppData: return "libraryAppData";
    case Case::photosLibrary: return "photosLibrary";
    case Case::mediaLibrary: return "mediaLibrary";
    }
    // Reached only if value_ holds a number outside the enum, as a cast could produce.
    return "desktop";
}

std::optional<ZarnProtectedFolderCategory> ZarnProtectedFolderCategory::fromRawValue(std::string_view rawValue) noexcept {
    // The match is exact, so "Desktop" gives no category.
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnProtectedFolderCategory, 8>& ZarnProtectedFolderCategory::allCases() noexcept {
    static constexpr std::array<ZarnProtectedFolderCategory, 8> cases = {
        desktop, documents, downloads, removableVolume, networkVolume, libraryAppData, photosLibrary, mediaLibrary};
    return cases;
}
