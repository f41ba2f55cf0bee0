#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Screenshots/ScreenshotRegistry.hpp"

namespace sorvik::screenshots {

// A case built field by field (aggregate initialisation would have to name every field).
inline ScreenshotCase kitShot(const char* view, const char* state, std::function<std::unique_ptr<QWidget>()> make,
                              std::function<void(QWidget&)> prepare = {},
                              std::vector<std::string> languages = {"en", "tr"}) {
    ScreenshotCase result;
    result.view = view;
    result.state = state;
    result.make = std::move(make);
    result.prepare = std::move(prepare);
    result.languages = std::move(languages);
    return result;
}

} // namespace sorvik::screenshots
