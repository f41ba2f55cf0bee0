#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>

#include "ZarnKit/System/ZarnAppIdentity.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemCanvas.hpp"

// A rendered emblem: the bitmap, the point size it stands for and whether only its alpha counts.
struct ZarnEmblemImage {
    QImage bitmap;
    QSizeF pointSize;
    bool isTemplate;
};

// Draws emblems and keeps the rendered images in one process-wide, thread-safe cache (QImage
// only, so any thread may render).
namespace ZarnEmblemRenderer {

inline constexpr int cacheLimit = 256;
// No request renders above this many pixels a side.
inline constexpr int maximumPixelSize = 4096;

// Draws the row in the painter's current coordinates, which the caller set up in canvas units;
// true when the row has a drawing (every row does). The painter's state is left as found.
bool drawFlatEmblem(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone);

// The pixel size an image request renders: max(point size, 10) (not finite: 10) times the scale
// clamped to 1...3 (not a number: 3), rounded half away from zero, at least 16.
double effectivePointSize(double pointSize);
long long pixelSizeFor(double pointSize, double scale);
// "<raw identifier>_<pixels>_<tpl|glass>"; the point size is not part of it, so requests that
// come to the same pixel size share one image.
std::string cacheKey(ZarnAppIdentity app, long long pixelSize, bool asTemplate);

// The white-glass emblem, cached; null when the pixel size would pass the cap.
std::shared_ptr<const ZarnEmblemImage> image(ZarnAppIdentity app, double pointSize, double scale, bool asTemplate);

// PNG data of pixelSize x pixelSize in white glass, not cached; empty for a size <= 0 or over the cap.
QByteArray pngData(ZarnAppIdentity app, int pixelSize);

// The bare rendering shared by the two above: premultiplied ARGB, transparent around the emblem.
QImage renderBitmap(ZarnAppIdentity app, int pixelSize, const ZarnEmblemTone& tone);

// For tests.
void clearCache();
int cachedCount();

} // namespace ZarnEmblemRenderer
