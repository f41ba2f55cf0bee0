#pragma once

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Views register named states here; the screenshot program renders each in each of its
// languages to <folder>/<view>-<state>-<language>.png under the offscreen platform.
namespace sorvik::screenshots {

struct ScreenshotCase {
    std::string view;
    std::string state;
    // Made after the case's language is current, so texts come out in it.
    std::function<std::unique_ptr<QWidget>()> make;
    // Empty: the widget's size hint.
    QSize size;
    // Language codes; English and Turkish unless told.
    std::vector<std::string> languages{"en", "tr"};
    // Runs after the widget is shown and laid out: hover, press, scroll, open a menu.
    std::function<void(QWidget&)> prepare;
    // The background painted under translucent widgets (the window's own is opaque).
    QColor background{24, 26, 34};
};

void registerCase(ScreenshotCase screenshot);
const std::vector<ScreenshotCase>& registeredCases();

// `static sorvik::screenshots::Registration r{{...}};` in a file of tests/Screenshots/<Module>/.
struct Registration {
    explicit Registration(ScreenshotCase screenshot) { registerCase(std::move(screenshot)); }
};

} // namespace sorvik::screenshots
