/*
 * Measures pixels, pumps the event loop and inspects scroll bars for widget tests, and sets up the
 * one QApplication they share. A test typically builds a widget, lets queued work run with
 * processUIEvents, draws it with renderWidget and passes the image to the colour helpers. Those
 * clip the region to the image and walk it pixel by pixel. The application comes from a GoogleTest
 * environment registered during static initialisation, so it exists before the first test body
 * runs.
 */
#include "SupportUI/UITestSupport.hpp"

#include <QApplication>
#include <QFont>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ZarnKit/UI/Shell/ZarnQtMainExecutor.hpp"

namespace sorvik::test {

// A region lying wholly outside the image leaves nothing to compare and gives 0, the same as equal
// images; only an empty region means the whole image. Pixels (10,20,30,255) and (12,15,30,255)
// differ by 5, from green.
int largestDifference(const QImage& a, const QImage& b, const QRect& region) {
    if (a.size() != b.size()) return -1;
    const QRect area = region.isEmpty() ? a.rect() : region.intersected(a.rect());
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

double fractionOfColor(const QImage& image, const QRect& region, const QColor& expected, int tolerance) {
    const QRect area = region.intersected(image.rect());
    if (area.isEmpty()) return 0.0;
    // Straight alpha, so a half-transparent red compares by its own red value and not by one
    // scaled down with alpha.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    long matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor color = pixels.pixelColor(x, y);
            if (std::abs(color.red() - expected.red()) <= tolerance &&
                std::abs(color.green() - expected.green()) <= tolerance &&
                std::abs(color.blue() - expected.blue()) <= tolerance &&
                std::abs(color.alpha() - expected.alpha()) <= tolerance) {
                ++matching;
            }
        }
    }
    return double(matching) / double(long(area.width()) * area.height());
}

QColor averageColor(const QImage& image, const QRect& region) {
    const QRect area = region.intersected(image.rect());
    // With no pixels to average the result is an invalid QColor, which also avoids dividing by
    // zero below.
    if (area.isEmpty()) return {};
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0, alpha = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor color = pixels.pixelColor(x, y);
            red += color.red();
            green += color.green();
            blue += color.blue();
            alpha += color.alpha();
        }
    }
    const double count = double(long(area.width()) * area.height());
    // Adding 0.5 before the cut to int rounds to nearest: 127.6 becomes 128, not 127.
    return QColor(int(red / count + 0.5), int(green / count + 0.5), int(blue / count + 0.5), int(alpha / count + 0.5));
}

void processUIEvents(int rounds) {
    // Handling one event may post another, so later rounds pick up what earlier ones queued. The 5
    // ms limit keeps a round from running on while events keep coming.
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    // A new QImage holds undefined memory. Since the render flags leave out the window background,
    // pixels that nothing paints stay fully transparent.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

namespace {

// Widget tests share one application object on the main thread, under the offscreen
// platform unless the caller chose another, with a fixed font so renders match everywhere.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
        // QApplication keeps a reference to argc and uses argv for its whole life, so both are
        // static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "sorvik-ui-tests";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        QApplication::setFont(font);
        previous_ = ZarnMainExecutor::setShared(std::make_shared<ZarnQtMainExecutor>());
    }
    void TearDown() override {
        // The earlier executor goes back in before the application is deleted, so the shared slot
        // no longer holds the Qt one when the event loop's owner is gone.
        ZarnMainExecutor::setShared(previous_);
        delete application_;
        application_ = nullptr;
    }

private:
    QApplication* application_ = nullptr;
    std::shared_ptr<ZarnMainExecutor> previous_;
};

// The initialiser does the work: it registers the environment before main starts the tests.
// GoogleTest takes ownership and deletes it, so nothing here may.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

std::vector<QScrollBar*> shownScrollBars(const QWidget& root) {
    std::vector<QScrollBar*> result;
    // isVisibleTo asks whether the bar would show if root did, so this also works for a root that
    // was never shown. The bars still belong to their parents.
    for (QScrollBar* bar : root.findChildren<QScrollBar*>())
        if (bar->isVisibleTo(&root)) result.push_back(bar);
    return result;
}

bool isThinScrollBar(const QScrollBar& bar) {
    // initStyleOption is protected in QScrollBar, so the option is filled by hand from the public
    // getters. The style works out the arrow areas from these values.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    // Measures along the scrolling direction: height for a vertical bar, width for a horizontal
    // one. A style without arrow buttons gives 0 or less here.
    const auto room = [&](QStyle::SubControl control) {
        const QRect area = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
        return bar.orientation() == Qt::Vertical ? area.height() : area.width();
    };
    const int across = bar.orientation() == Qt::Vertical ? bar.width() : bar.height();
    return across <= 10 && room(QStyle::SC_ScrollBarAddLine) <= 0 && room(QStyle::SC_ScrollBarSubLine) <= 0;
}

} // namespace sorvik::test
