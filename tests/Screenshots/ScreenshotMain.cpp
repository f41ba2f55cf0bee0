// Renders every registered view state to PNG: sorvik-screenshots <folder> [filter].
// The filter keeps the cases whose "<view>-<state>" contains it.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Shell/ZarnQtMainExecutor.hpp"

namespace {

// Runs the event loop for at least the given time so that layouts, paints and short timers take
// effect. The test stands at the end of the loop, so even 0 gives one pass.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < milliseconds);
}

// Points HOME and the XDG folders at a fresh folder, so renders never read the user's settings.
std::filesystem::path isolateHome() {
    // mkdtemp writes the chosen name over the six X's, so it needs a string it may change. If it
    // fails, the empty path is returned before the environment is touched.
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvik-screenshots-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const std::filesystem::path home = pattern;
    for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(home / sub);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    return home;
}

} // namespace

// Exits with 2 on wrong usage, 1 if any image failed and 0 otherwise. A failed image is counted
// and the loop goes on, so one bad case does not hide the rest.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sorvik-screenshots <folder> [filter]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string filter = argc > 2 ? argv[2] : "";
    const std::filesystem::path home = isolateHome();
    // Qt picks its platform when QApplication is constructed, so this must come first. A platform
    // already set by the caller wins.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication application(argc, argv);
    QFont font("DejaVu Sans");
    // A size in pixels does not scale with the screen's resolution, as one in points would.
    font.setPixelSize(13);
    QApplication::setFont(font);
    ZarnQtMainExecutor::install();
    std::filesystem::create_directories(folder);

    int written = 0;
    int failed = 0;
    for (const auto& screenshot : sorvik::screenshots::registeredCases()) {
        const std::string name = screenshot.view + "-" + screenshot.state;
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        for (const auto& code : screenshot.languages) {
            const auto language = ZarnLanguage::fromRawValue(code);
            if (!language) {
                std::fprintf(stderr, "%s: unknown language %s\n", name.c_str(), code.c_str());
                ++failed;
                continue;
            }
            ZarnLanguage::setCurrent(*language);
            std::unique_ptr<QWidget> widget = screenshot.make();
            if (!widget) {
                std::fprintf(stderr, "%s: no widget\n", name.c_str());
                ++failed;
                continue;
            }
            // A size left unset is -1 by -1 and therefore invalid. A widget without a layout can
            // give the same as its hint, so at least 1 by 1 is taken, as an image needs a positive
            // size.
            widget->resize(screenshot.size.isValid() ? screenshot.size : widget->sizeHint().expandedTo(QSize(1, 1)));
            widget->show();
            // The widget must be shown and laid out before prepare acts on it, and what prepare
            // changes needs time of its own before the image is taken.
            settle(30);
            if (screenshot.prepare) {
                screenshot.prepare(*widget);
                settle(30);
            }
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(screenshot.background);
            // Passing only DrawChildren leaves out the window background, which is on by default,
            // so the colour filled in above shows through translucent parts.
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const auto path = folder / (name + "-" + code + ".png");
            if (!image.save(QString::fromStdString(path.string()), "PNG")) {
                std::fprintf(stderr, "%s: cannot write %s\n", name.c_str(), path.c_str());
                ++failed;
                continue;
            }
            ++written;
            // The widget goes before the next round changes the language, and the short wait
            // handles events left over from its end.
            widget.reset();
            settle(5);
        }
    }
    std::printf("screenshots: %d written to %s, %d failed\n", written, folder.c_str(), failed);
    std::error_code ignored;
    // The path is empty if the temporary home could not be made. With the error code, a failed
    // removal neither throws nor changes the exit status.
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
    return failed == 0 ? 0 : 1;
}
