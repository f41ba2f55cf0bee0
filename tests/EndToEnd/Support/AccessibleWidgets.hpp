#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "EndToEnd/Support/X11Display.hpp"

namespace sorvik::e2e {

class DesktopSession;

// The widgets of the session's programs as the accessibility bus shows them (Qt's AT-SPI
// bridge, on while QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set): a control is found by its name,
// as a person finds it by its label, wherever a layout put it.
class AccessibleWidgets {
public:
    explicit AccessibleWidgets(const DesktopSession& session);

    // Where on screen the first showing control of `application` named `name` is (of the role,
    // when one is given: "push button", "text", ...), once it is there.
    std::optional<ScreenRect> find(const std::string& application, const std::string& name,
                                   const std::string& role = {},
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Whether the program itself takes the window titled `title` as its active window (a key
    // shortcut reaches it only then), once it does.
    bool waitForActiveWindow(const std::string& application, const std::string& title,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::vector<std::string> environment_;
    std::string accessibilityBus_;
};

} // namespace sorvik::e2e
