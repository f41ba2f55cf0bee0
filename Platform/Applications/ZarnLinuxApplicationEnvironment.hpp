#pragma once

#include <filesystem>

#include "Platform/Applications/ZarnApplicationEnvironment.hpp"

// Running processes from /proc (the user's own: the executable's link is readable
// only for them), installed applications from the XDG desktop entries and PATH,
// activation through the window manager (EWMH _NET_ACTIVE_WINDOW on X11) and
// starts through `gio launch` for desktop entries.
class ZarnLinuxApplicationEnvironment : public ZarnApplicationEnvironment {
public:
    // Tests point `processRoot` at a folder laid out like /proc.
    explicit ZarnLinuxApplicationEnvironment(std::filesystem::path processRoot = "/proc");

    std::vector<ZarnRunningApplication> runningApplications() const override;
    std::optional<std::filesystem::path> installedApplication(std::string_view desktopEntryID,
                                                              std::string_view programName) const override;
    bool activate(const ZarnRunningApplication& application) override;
    bool open(const std::filesystem::path& application, bool activates) override;

private:
    std::filesystem::path processRoot_;
};
