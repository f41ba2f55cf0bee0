/*
 * Turns the login entry of the running program on and off. The entry is found by identifier(),
 * which the query, the removal and the writing share, so a change to how it is derived would lose
 * track of entries already written.
 */
#include "ZarnKit/System/ZarnLaunchAtLogin.hpp"

#include <filesystem>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Desktop/ZarnAutostartEntry.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

std::filesystem::path executable() {
    std::error_code error;
    // With an error code given, a failed read yields an empty path instead of throwing; setEnabled
    // tests for that before writing.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string identifier() {
    if (auto value = ZarnBundle::main().infoValue("CFBundleIdentifier")) {
        auto trimmed = ZarnUnicodeText::trimmed(*value);
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    // Without a usable bundle identifier the executable's file name stands in.
    return executable().filename().string();
}

} // namespace

namespace ZarnLaunchAtLogin {

bool isEnabled() {
    return ZarnAutostartEntry::isEnabled(identifier());
}

bool setEnabled(bool enabled) {
    if (!enabled) {
        return ZarnAutostartEntry::remove(identifier());
    }
    auto program = executable();
    if (program.empty()) {
        return false;
    }
    auto bundle = ZarnBundle::main();
    auto name = ZarnFeedbackService::resolvedCurrentAppName(bundle, program.filename().string());
    return ZarnAutostartEntry::write({identifier(), name, {program.string()}});
}

} // namespace ZarnLaunchAtLogin
