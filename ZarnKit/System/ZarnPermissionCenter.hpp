#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/System/ZarnCodeSignatureStatus.hpp"
#include "ZarnKit/System/ZarnProtectedFolderCategory.hpp"
#include "ZarnKit/System/ZarnSystemPermissionKind.hpp"

// The privacy permissions and the rules that keep a folder walk from raising
// permission prompts. Linux desktops gate none of these per program, so the
// tests answer as the system does (granted), the full-disk probe still looks
// for itself, and the path rules stay as they are for callers that share them.
namespace ZarnPermissionCenter {

// Always granted on Linux: any program may use the accessibility and input
// interfaces the desktop offers; `prompt` has nothing to ask.
bool isAccessibilityGranted(bool prompt);
// Always granted on Linux: screen capture needs no per-program permission.
bool isScreenRecordingGranted();

// The files, then folders, whose opening shows that this process can read
// other programs' private data: a root-only system file (with
// `includeSystemProbe`), browser and keyring data, then the mail folder and
// the user's data folder, which a sandbox without home access hides.
struct FullDiskAccessProbes {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
};
FullDiskAccessProbes fullDiskAccessProbes(std::string_view homeDirectory, bool includeSystemProbe);
// Opens the probes read-only in order; true at the first that opens.
bool isFullDiskAccessGranted(std::string_view homeDirectory, bool includeSystemTCCProbe);

// No code signatures here: an existing file is unsigned, anything else unknown.
ZarnCodeSignatureStatus codeSignatureStatus(const std::filesystem::path& location);
ZarnCodeSignatureStatus classifyCodeRequirement(std::string_view requirement);

std::optional<ZarnProtectedFolderCategory> classifyProtectedFolder(std::string_view path,
                                                                   std::string_view homeDirectory);
bool shouldSkipSubdirectoryToAvoidTCCPrompts(std::string_view path, std::string_view explicitRootPath,
                                             bool hasFullDiskAccess, std::string_view homeDirectory);

// Opens the kind's settings page; nothing happens where there is none.
void openSystemSettings(ZarnSystemPermissionKind kind);

} // namespace ZarnPermissionCenter
