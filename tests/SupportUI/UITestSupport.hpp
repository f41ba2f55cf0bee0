#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QScrollBar;
class QWidget;

namespace sorvik::test {

// The fraction (0...1) of pixels in `region` of `image` within `tolerance` (per channel,
// 0...255) of `expected`. Regions are clipped to the image.
double fractionOfColor(const QImage& image, const QRect& region, const QColor& expected, int tolerance);

// The largest difference of one channel (0...255, alpha too) between two images of one size,
// over `region` (the whole image when empty); -1 when the sizes differ.
int largestDifference(const QImage& a, const QImage& b, const QRect& region = QRect());

// The average colour of `region` (straight alpha).
QColor averageColor(const QImage& image, const QRect& region);

// Lets queued calls, posted work and timers due by now run on the GUI thread.
void processUIEvents(int rounds = 3);

// A widget rendered to an image at its current size (scale 1), as the screenshots do.
QImage renderWidget(class QWidget& widget);

// The scroll bars inside `root` that are shown.
std::vector<QScrollBar*> shownScrollBars(const QWidget& root);
// Whether `bar` has the kit's look: at most 10 px across and no room for arrow buttons.
bool isThinScrollBar(const QScrollBar& bar);

} // namespace sorvik::test
