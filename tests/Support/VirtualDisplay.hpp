#pragma once

#include <string>

#include <sys/types.h>

namespace sorvik::test {

// A private X server for a test: Xvfb on a display number it picks itself (-displayfd), so
// tests never meet another program's display. Stopped when the object goes.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "640x480x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":<number>", or empty when Xvfb could not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace sorvik::test
