/*
 * Renders emblems into images and keeps the white-glass ones for reuse. A request is turned into a
 * pixel size, which with the identity and the template flag forms the key; a miss draws through
 * renderBitmap and stores the result. Drawing itself asks three artwork groups in turn. The cache
 * is the only shared state and sits behind a mutex, while rendering happens outside the lock.
 */
#include "ZarnKit/UI/Emblems/ZarnEmblemRenderer.hpp"

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace {

// A count-limited cache; the least recently used entry goes first.
class EmblemCache {
public:
    // A hit also moves the key to the front of the order, so even a lookup writes and needs the
    // lock. Splicing moves the list node itself, which keeps the iterator held in the map valid.
    std::shared_ptr<const ZarnEmblemImage> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second.second);
        return found->second.first;
    }

    void store(const std::string& key, std::shared_ptr<const ZarnEmblemImage> image) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        // Two threads can miss on the same key and both render it; the later one replaces the
        // image instead of adding a second key to the order.
        if (found != entries_.end()) {
            found->second.first = std::move(image);
            order_.splice(order_.begin(), order_, found->second.second);
            return;
        }
        order_.push_front(key);
        entries_.emplace(key, std::make_pair(std::move(image), order_.begin()));
        while (int(entries_.size()) > ZarnEmblemRenderer::cacheLimit) {
            // The map entry goes first because its key is read from the list's last node. A holder
            // of the evicted image keeps it alive through its shared pointer.
            entries_.erase(order_.back());
            order_.pop_back();
        }
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        order_.clear();
    }

    int count() {
        std::lock_guard lock(mutex_);
        return int(entries_.size());
    }

private:
    std::mutex mutex_;
    std::list<std::string> order_;
    std::unordered_map<std::string,
                       std::pair<std::shared_ptr<const ZarnEmblemImage>, std::list<std::string>::iterator>>
        entries_;
};

EmblemCache& cache() {
    static EmblemCache shared;
    return shared;
}

} // namespace

namespace ZarnEmblemRenderer {

bool drawFlatEmblem(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone) {
    painter.save();
    bool drew = ZarnEmblemArtworkProductivity::draw(app, painter, tone);
    // The media group is chosen by its range of positions, not by a returned result, so the range
    // must match what it can draw.
    if (!drew && app.position() >= ZarnEmblemArtworkMedia::firstPosition &&
        app.position() <= ZarnEmblemArtworkMedia::lastPosition) {
        ZarnEmblemArtworkMedia::draw(app, painter, tone);
        drew = true;
    }
    if (!drew) drew = ZarnEmblemArtworkSystemNet::draw(app, painter, tone);
    painter.restore();
    return drew;
}

QImage renderBitmap(ZarnAppIdentity app, int pixelSize, const ZarnEmblemTone& tone) {
    if (pixelSize <= 0 || pixelSize > maximumPixelSize) return {};
    // A fresh transparent image is the transparency layer: cut-outs remove only the emblem's paint.
    QImage bitmap(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return {};
    // New QImage pixels are uninitialised, so they must be cleared before anything is blended onto
    // them.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Maps canvas units 20 to 80 onto 88 % of the image, with (50, 50) at its centre: at 100
    // pixels they cover 6 to 94.
    const double k = pixelSize * 0.88 / 60.0;
    painter.translate(pixelSize / 2.0, pixelSize / 2.0);
    painter.scale(k, k);
    painter.translate(-50, -50);
    drawFlatEmblem(app, painter, tone);
    painter.end();
    return bitmap;
}

double effectivePointSize(double pointSize) {
    if (!std::isfinite(pointSize)) return 10.0;
    return std::max(pointSize, 10.0);
}

long long pixelSizeFor(double pointSize, double scale) {
    const double points = effectivePointSize(pointSize);
    const double factor = std::isnan(scale) ? 3.0 : std::clamp(scale, 1.0, 3.0);
    const double product = std::round(points * factor);  // halves away from zero
    // A huge product is held at 16384 before the conversion to an integer could overflow. That is
    // still above the cap, so image() refuses it.
    if (product > double(maximumPixelSize) * 4) return (long long)(maximumPixelSize) * 4;
    return std::max(16LL, (long long)product);
}

std::string cacheKey(ZarnAppIdentity app, long long pixelSize, bool asTemplate) {
    // Both kinds get the same white-glass pixels but differ in isTemplate, so they need separate
    // entries.
    return std::string(app.rawValue()) + "_" + std::to_string(pixelSize) + "_" + (asTemplate ? "tpl" : "glass");
}

std::shared_ptr<const ZarnEmblemImage> image(ZarnAppIdentity app, double pointSize, double scale, bool asTemplate) {
    const long long pixels = pixelSizeFor(pointSize, scale);
    if (pixels > maximumPixelSize) return nullptr;
    const std::string key = cacheKey(app, pixels, asTemplate);
    if (auto cached = cache().find(key)) return cached;
    const double points = effectivePointSize(pointSize);
    auto rendered = std::make_shared<ZarnEmblemImage>();
    rendered->bitmap = renderBitmap(app, int(pixels), ZarnEmblemTone::whiteGlass());
    // Pixels per point as really rendered: 10 points at scale 1 are raised to 16 pixels, giving
    // 1.6. It is set after drawing, since it would otherwise scale the painter's coordinates.
    rendered->bitmap.setDevicePixelRatio(double(pixels) / points);
    rendered->pointSize = QSizeF(points, points);
    rendered->isTemplate = asTemplate;
    std::shared_ptr<const ZarnEmblemImage> result = std::move(rendered);
    cache().store(key, result);
    return result;
}

QByteArray pngData(ZarnAppIdentity app, int pixelSize) {
    const QImage bitmap = renderBitmap(app, pixelSize, ZarnEmblemTone::whiteGlass());
    if (bitmap.isNull()) return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG")) return {};
    return data;
}

void clearCache() { cache().clear(); }
int cachedCount() { return cache().count(); }

} // namespace ZarnEmblemRenderer
