/*
 * Fills a shape into a transparent image and softens it with repeated box blurs, each pass running
 * along the rows and then along the columns. The painter works in scaled coordinates and the blur
 * on raw pixels, so the pixel ratio is applied by hand first and recorded on the image at the end.
 * The image does not grow for the blur: what spreads past its edges is lost, so the shape needs
 * room around it.
 */
#include "ZarnKit/UI/Drawing/ZarnShadow.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box blur of the given half-width along rows (stride 1) or columns, premultiplied ARGB.
void boxBlur(QImage& image, int halfWidth, bool horizontal) {
    if (halfWidth <= 0) return;
    const int width = image.width(), height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(length));
    const int window = 2 * halfWidth + 1;
    for (int lineIndex = 0; lineIndex < lines; ++lineIndex) {
        auto pixelAt = [&](int position) -> QRgb& {
            const int x = horizontal ? position : lineIndex;
            const int y = horizontal ? lineIndex : position;
            return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        };
        // A copy, because results are written back into the same row or column while the sums
        // still need the unblurred values.
        for (int position = 0; position < length; ++position) line[std::size_t(position)] = pixelAt(position);
        int sums[4] = {0, 0, 0, 0};
        auto add = [&](int position, int sign) {
            if (position < 0 || position >= length) return;
            const QRgb pixel = line[std::size_t(position)];
            sums[0] += sign * qAlpha(pixel);
            sums[1] += sign * qRed(pixel);
            sums[2] += sign * qGreen(pixel);
            sums[3] += sign * qBlue(pixel);
        };
        // Fills the window for position 0 but for its leading pixel, which the loop adds. With
        // half-width 1, a line of 0 0 255 0 0 becomes 0 85 85 85 0.
        for (int position = -halfWidth; position < halfWidth; ++position) add(position, 1);
        for (int position = 0; position < length; ++position) {
            add(position + halfWidth, 1);
            pixelAt(position) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(position - halfWidth, -1);
        }
    }
}

} // namespace

namespace ZarnShadow {

QImage render(const QSize& size, const QPainterPath& shape, const QColor& color, double radius,
              double devicePixelRatio) {
    const QSize pixels(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
                       std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(shape, color);
    }
    // Three box passes approximate a Gaussian of sigma = radius / 2.
    const double sigma = radius * devicePixelRatio / 2.0;
    // Three boxes of width w have a variance of (w * w - 1) / 4, so w = sqrt(4 * sigma * sigma +
    // 1). Radius 8 at ratio 1: sigma 4, w 8.06, half-width 3.53, rounded to 4.
    const int halfWidth = std::max(0, int(std::lround((std::sqrt(sigma * sigma * 4.0 + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, halfWidth, true);
        boxBlur(image, halfWidth, false);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace ZarnShadow
