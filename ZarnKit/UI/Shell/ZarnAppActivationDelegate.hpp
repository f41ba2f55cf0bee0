#pragma once

#include <string>
#include <string_view>

#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/UI/Shell/ZarnApplicationDelegate.hpp"

class ZarnBundle;

// A ready-made delegate for programs whose main window is a studio window: logs the launch,
// brings the window forward shortly after, and on reopen either raises it or, with no window
// visible, asks the host to open it again through the notification below.
class ZarnAppActivationDelegate : public ZarnApplicationDelegate {
public:
    static constexpr std::string_view reopenStudioWindowNotification = "com.tindralux.reopenStudioWindow";

    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // The first ordinary window in creation order (tool windows and dialogs are passed over),
    // restored when minimised, raised and activated.
    static void bringStudioWindowToFront();

    // "CFBundleDisplayName", else "CFBundleName", else the process name.
    static std::string applicationName(const ZarnBundle& bundle);
    // "<name> v<version> (<build>) launched (<operating system>)"
    static std::string launchMessage(std::string_view appName, const ZarnAppVersion& version,
                                     std::string_view operatingSystem);
};
