/*
 * Answers what the program may access and which folders a directory walk should leave alone.
 * Accessibility and screen recording are constant answers, while full disk access is found by
 * trying to open a few probe paths. The folder rules compare standardized paths as text and do not
 * touch the disk; the classifier and the skip rule share one list of Library subfolders. The
 * caller passes the disk access result into the skip rule.
 */
#include "ZarnKit/System/ZarnPermissionCenter.hpp"

#include <array>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnStandardizedPath.hpp"

namespace {

// Library subfolders that hold other programs' protected data.
constexpr std::array<std::string_view, 20> tccTrapLibrarySubpaths = {
    "Accounts", "Application Support/AddressBook", "Application Support/CallHistoryDB",
    "Application Support/MobileSync", "Application Support/com.apple.TCC", "Biome", "Calendars", "CloudStorage",
    "Contacts", "Containers", "Cookies", "Group Containers", "HomeKit", "Mail", "Messages", "Mobile Documents",
    "PersonalizationPortrait", "Reminders", "Safari", "Suggestions"};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool strictlyInside(std::string_view path, std::string_view folder) {
    // The slash test keeps sibling names apart: "/home/a/Desktop2" begins with "/home/a/Desktop"
    // but is not inside it. The length test rules out the folder itself, with or without a
    // trailing slash.
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

bool within(std::string_view path, std::string_view folder) {
    return path == folder || strictlyInside(path, folder);
}

bool opens(const std::filesystem::path& path, int flags) {
    // Opening is the whole test and nothing is read. O_NONBLOCK keeps a named pipe from blocking
    // the call, O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    int descriptor = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return true;
}

} // namespace

namespace ZarnPermissionCenter {

bool isAccessibilityGranted(bool) {
    return true;
}

bool isScreenRecordingGranted() {
    return true;
}

FullDiskAccessProbes fullDiskAccessProbes(std::string_view homeDirectory, bool includeSystemProbe) {
    std::filesystem::path home = ZarnStandardizedPath::ofPath(homeDirectory);
    FullDiskAccessProbes probes;
    if (includeSystemProbe) {
        probes.files.emplace_back("/etc/shadow");
    }
    probes.files.push_back(home / ".mozilla/firefox/profiles.ini");
    probes.files.push_back(home / ".local/share/keyrings/login.keyring");
    probes.folders.push_back(home / ".thunderbird");
    probes.folders.push_back(home / ".local/share");
    return probes;
}

bool isFullDiskAccessGranted(std::string_view homeDirectory, bool includeSystemTCCProbe) {
    auto probes = fullDiskAccessProbes(homeDirectory, includeSystemTCCProbe);
    // One success is enough, and a probe that does not exist counts the same as one that is
    // refused.
    for (const auto& file : probes.files) {
        if (opens(file, 0)) return true;
    }
    for (const auto& folder : probes.folders) {
        // O_DIRECTORY makes the probe fail if the path is not a folder.
        if (opens(folder, O_DIRECTORY)) return true;
    }
    return false;
}

ZarnCodeSignatureStatus codeSignatureStatus(const std::filesystem::path& location) {
    std::error_code error;
    // Only existence is looked at, never a signature. An error while checking counts as not
    // existing and so gives unknown.
    return std::filesystem::exists(location, error) ? ZarnCodeSignatureStatus::unsignedCode()
                                                    : ZarnCodeSignatureStatus::unknown();
}

ZarnCodeSignatureStatus classifyCodeRequirement(std::string_view requirement) {
    auto trimmed = ZarnUnicodeText::trimmed(requirement);
    if (trimmed.empty()) {
        return ZarnCodeSignatureStatus::unknown();
    }
    auto lowered = ZarnUnicodeText::lowercased(trimmed);
    // Certificate wording is tried before "cdhash", so a requirement holding both counts as
    // stable. The search uses the lower-cased copy, but the status keeps the trimmed text in its
    // own case.
    for (std::string_view anchor : {"certificate root", "certificate leaf", "anchor apple"}) {
        if (contains(lowered, anchor)) {
            return ZarnCodeSignatureStatus::stableCertificate(trimmed);
        }
    }
    if (contains(lowered, "cdhash")) {
        return ZarnCodeSignatureStatus::adHocCDHash(trimmed);
    }
    return ZarnCodeSignatureStatus::unknown();
}

std::optional<ZarnProtectedFolderCategory> classifyProtectedFolder(std::string_view path,
                                                                   std::string_view homeDirectory) {
    auto standardized = ZarnStandardizedPath::ofPath(path);
    auto lowered = ZarnUnicodeText::lowercased(standardized);
    auto home = ZarnStandardizedPath::ofPath(homeDirectory);
    // Library packages come before the folders, so "Documents/Trip.photoslibrary/database" under
    // home is a photo library and not documents. These tests ignore case; the folder tests below
    // do not.
    if (endsWith(lowered, ".photoslibrary") || contains(lowered, ".photoslibrary/")) {
        return ZarnProtectedFolderCategory::photosLibrary;
    }
    if (endsWith(lowered, ".musiclibrary") || contains(lowered, ".musiclibrary/") || endsWith(lowered, ".tvlibrary") ||
        contains(lowered, ".tvlibrary/")) {
        return ZarnProtectedFolderCategory::mediaLibrary;
    }
    if (within(standardized, home + "/Desktop")) return ZarnProtectedFolderCategory::desktop;
    if (within(standardized, home + "/Documents")) return ZarnProtectedFolderCategory::documents;
    if (within(standardized, home + "/Downloads")) return ZarnProtectedFolderCategory::downloads;
    const std::string library = home + "/Library";
    if (within(standardized, library)) {
        // Library alone is not a category: "Library/Mail/V10" matches through "Mail", while
        // "Library/Caches" falls through to none.
        for (auto subpath : tccTrapLibrarySubpaths) {
            if (within(standardized, library + "/" + std::string(subpath))) {
                return ZarnProtectedFolderCategory::libraryAppData;
            }
        }
    }
    return std::nullopt;
}

bool shouldSkipSubdirectoryToAvoidTCCPrompts(std::string_view path, std::string_view explicitRootPath,
                                             bool hasFullDiskAccess, std::string_view homeDirectory) {
    if (hasFullDiskAccess) {
        return false;
    }
    auto folder = ZarnStandardizedPath::ofPath(path);
    auto root = ZarnStandardizedPath::ofPath(explicitRootPath);
    auto home = ZarnStandardizedPath::ofPath(homeDirectory);
    // The folder the user chose, and those leading down to it, are never skipped, even when they
    // are protected themselves.
    if (folder == root || strictlyInside(root, folder)) {
        return false;
    }
    auto lowered = ZarnUnicodeText::lowercased(folder);
    // Only the package folder itself matches; skipping it already keeps the walk out of everything
    // below.
    if (endsWith(lowered, ".photoslibrary") || endsWith(lowered, ".musiclibrary") || endsWith(lowered, ".tvlibrary")) {
        return true;
    }
    const std::string library = home + "/Library";
    // A walk from home leaves out Library as a whole. One started at Library gets past this point,
    // and the list below then drops "Mail" but lets "Caches" through.
    if (!within(root, library) && folder == library) {
        return true;
    }
    // Applies when the walk starts at home or above it, such as at "/home".
    if (root == home || strictlyInside(home, root)) {
        for (std::string_view protectedFolder : {"/Desktop", "/Documents", "/Downloads", "/.Trash"}) {
            if (folder == home + std::string(protectedFolder)) {
                return true;
            }
        }
    }
    if (!within(folder, library)) {
        return false;
    }
    for (auto subpath : tccTrapLibrarySubpaths) {
        auto trap = library + "/" + std::string(subpath);
        // An exact match, so "Application Support" is still entered and only its listed
        // subfolders, such as "Application Support/AddressBook", are left out.
        if (folder == trap && !within(root, trap)) {
            return true;
        }
    }
    return false;
}

void openSystemSettings(ZarnSystemPermissionKind kind) {
    // A permission kind without a settings address opens nothing.
    if (auto url = kind.settingsURL()) {
        ZarnWorkspace::openURL(*url);
    }
}

} // namespace ZarnPermissionCenter
