#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"
#include "ZarnKit/UI/Shell/ZarnApplicationDelegate.hpp"

// The start-up path of a desktop program: installs the delegate and the main menu, then runs
// the Qt event loop, which is the program's main loop for its whole life. Every main window
// shown gets a menu bar holding the shared menus; closing the last window does not quit.
struct ZarnAppKitLauncher {
    // Needs the QApplication to exist. Returns the event loop's exit code.
    static int run(std::string appName, std::shared_ptr<ZarnApplicationDelegate> delegate,
                   std::function<ZarnLanguage()> language, ZarnMenuElement::TitleClosure settingsTitle,
                   ZarnMenuElement::Action onOpenSettings, std::vector<ZarnMenuElement> fileMenuItems,
                   std::optional<ZarnEditMenuOverrides> editOverrides, std::vector<ZarnCustomMenu> customMenus,
                   std::string closeWindowKeyEquivalent, Qt::KeyboardModifiers closeWindowModifiers);

    // Both live until the process ends once `run` has set them; nothing before.
    static ZarnApplicationDelegate* delegate();
    static ZarnAppMenuController* menuController();
};
