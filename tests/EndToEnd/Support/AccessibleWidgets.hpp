#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "EndToEnd/Support/X11Display.hpp"

namespace sorvik::e2e {

class DesktopSession;

// The widgets of the session's programs as the accessibility bus shows them (Qt's AT-SPI
// bridge, on while QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set): a control is found by its name,
// as a person finds it by its label, wherever a layout put it. One per test program at a time.
class AccessibleWidgets {
public:
    explicit AccessibleWidgets(const DesktopSession& session);
    ~AccessibleWidgets();
    AccessibleWidgets(const AccessibleWidgets&) = delete;
    AccessibleWidgets& operator=(const AccessibleWidgets&) = delete;

    // Where on screen the first showing control of `application` named `name` is (of the role,
    // when one is given: "push button", "text", ...), once it is there.
    std::optional<ScreenRect> find(const std::string& application, const std::string& name,
                                   const std::string& role = {},
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

} // namespace sorvik::e2e
