#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Applications/ZarnRunningApplication.hpp"

// What the desktop tells about applications: which run, which are installed, and
// bringing one forward or starting it. The Linux form reads /proc and the XDG
// desktop entries; tests install ZarnFakeApplicationEnvironment.
class ZarnApplicationEnvironment {
public:
    virtual ~ZarnApplicationEnvironment() = default;

    // The running processes in the order the system lists them.
    virtual std::vector<ZarnRunningApplication> runningApplications() const = 0;

    // The desktop entry "<desktopEntryID>.desktop" in the XDG data folders (the user's
    // folder first), else the executable `programName` in an absolute folder of PATH.
    virtual std::optional<std::filesystem::path> installedApplication(std::string_view desktopEntryID,
                                                                      std::string_view programName) const = 0;

    // Asks the desktop to raise the application's window; answers whether it was asked.
    virtual bool activate(const ZarnRunningApplication& application) = 0;

    // Starts what installedApplication() found (a desktop entry or an executable),
    // never through a shell; not waited for. `activates` is a wish: Linux desktops
    // raise what they start.
    virtual bool open(const std::filesystem::path& application, bool activates) = 0;

    // The process's environment: the Linux one until another is set.
    static std::shared_ptr<ZarnApplicationEnvironment> shared();
    // Answers the environment it replaces; a null pointer restores the Linux one.
    static std::shared_ptr<ZarnApplicationEnvironment> setShared(std::shared_ptr<ZarnApplicationEnvironment> environment);
};
