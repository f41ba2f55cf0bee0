#pragma once

// What the launcher tells the application about its life: the event loop has started, and the
// user asked for the program again (a second launch handed over to the running one).
class ZarnApplicationDelegate {
public:
    virtual ~ZarnApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    // Answers whether the default handling should follow.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) {
        (void)hasVisibleWindows;
        return true;
    }
};
