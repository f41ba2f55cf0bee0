/*
 * Paints the timeline in two layers. The ruler, lanes, clips and chapters go into a kept image,
 * staticLayer_, which is redrawn only after a change has marked it invalid; the playhead is drawn
 * over it in each repaint it touches, so playback needs only narrow strips. Drawing works in
 * canvas coordinates, where x is time multiplied by the zoom, and the scroll offset turns these
 * into widget coordinates. The pointer goes the other way, from widget point to canvas point to
 * time, to seek and, on release, to select.
 */
#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "SorvikCore/Models/SorvikTrackColor.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

QColor white(double opacity) { return zarnQColor(ZarnColor::white(opacity)); }
QColor black(double opacity) { return zarnQColor(ZarnColor::black(opacity)); }
// Scales the alpha the colour already has: 0.8 with an opacity of 0.5 becomes 0.4.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
QColor token(const ZarnColor& color, double opacity = 1.0) { return zarnQColor(color.withAlpha(color.alpha * opacity)); }

// One-point lines are cosmetic, which takes the raster engine's fast line path.
QPen linePen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap);
    pen.setCosmetic(width <= 1);
    return pen;
}

// Multiplies each of the four bytes by alpha / 255, rounded, without a division. For a byte of 200
// and an alpha of 128 the product is 25600, and (25600 + 100 + 128) >> 8 gives 100. An alpha of
// 255 leaves the byte as it was, and no result exceeds 255, so nothing spills into the next byte.
std::uint32_t byteMultiply(std::uint32_t pixel, std::uint32_t alpha) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t product = ((pixel >> shift) & 0xFF) * alpha;
        result |= ((product + (product >> 8) + 0x80) >> 8) << shift;
    }
    return result;
}

// Blends `color` over the pixels of a premultiplied image that `area` (device pixels) covers,
// each by the part of it covered, as the raster painter blends a solid colour by coverage.
void blendCovered(QImage& image, const QRectF& area, const QColor& color) {
    // Cutting to the image first keeps the rows and columns below within its memory, as they are
    // written without further checks.
    const QRectF clipped = area & QRectF(image.rect());
    if (clipped.isEmpty()) return;
    const std::uint32_t premultiplied = qPremultiply(color.rgba());
    const int top = int(std::floor(clipped.top())), bottom = int(std::ceil(clipped.bottom()));
    const int left = int(std::floor(clipped.left())), right = int(std::ceil(clipped.right()));
    // The part of one pixel that lies between two edges, from 0 to 1. For an area from 10.5 to 12,
    // pixel 10 gives 0.5 and pixel 11 gives 1.
    const auto overlap = [](double from, double to, int pixel) {
        return std::max(0.0, std::min(to, pixel + 1.0) - std::max(from, double(pixel)));
    };
    for (int y = top; y < bottom; ++y) {
        const double rowCover = overlap(clipped.top(), clipped.bottom(), y);
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = left; x < right; ++x) {
            // The row's and the column's parts multiply to the share of the pixel covered, scaled
            // to 0 ... 255; a half gives 128.
            const auto cover = std::uint32_t(rowCover * overlap(clipped.left(), clipped.right(), x) * 255 + 0.5);
            if (cover == 0) continue;
            const std::uint32_t source = byteMultiply(premultiplied, cover);
            // Source over destination with premultiplied values: the old pixel keeps what the
            // source's alpha leaves. An opaque colour at half cover has alpha 128, so the old
            // pixel counts 127 / 255. An opaque pixel stays opaque, as 128 + 127 is 255.
            row[x] = source + byteMultiply(row[x], 255 - (source >> 24));
        }
    }
}

// Every line of the canvas runs along an axis and is blended as the rectangle it covers. Qt lays
// a stroked line down a pixel at a time, and splits a fill more than 96 rows tall across its
// worker threads, which a grid line of one or two pixels' width pays for many times over (the
// grid and lane lines took half of a maximised window's repaint either way).
void strokeLine(QPainter& painter, QPointF from, QPointF to, const QColor& color, double width) {
    // The rectangle lies centred on the line: a vertical line at x 10 of width 1 covers 9.5 to
    // 10.5, half of each of two pixels. A slanted line leaves it null and is stroked at the end.
    QRectF area;
    if (from.x() == to.x())
        area = QRectF(from.x() - width / 2, std::min(from.y(), to.y()), width, std::abs(to.y() - from.y()));
    else if (from.y() == to.y())
        area = QRectF(std::min(from.x(), to.x()), from.y() - width / 2, std::abs(to.x() - from.x()), width);
    auto* image = painter.device() && painter.device()->devType() == QInternal::Image ? static_cast<QImage*>(painter.device())
                                                                                     : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    // Writing to the image bypasses the painter, so its clip, opacity and composition mode would
    // be ignored; the direct way is taken only when none of them matters. The transform may only
    // move and scale, since a rotated rectangle would not map to a rectangle. Otherwise fillRect
    // honours the painter's state.
    if (!area.isNull() && image && image->format() == QImage::Format_ARGB32_Premultiplied &&
        toDevice.type() <= QTransform::TxScale && !painter.hasClipping() &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1) {
        blendCovered(*image, toDevice.mapRect(area), color);
    } else if (!area.isNull()) {
        painter.fillRect(area, color);
    } else {
        painter.setPen(linePen(color, width));
        painter.drawLine(from, to);
    }
}

// The playhead's line, blended straight into the window's store where the repaint reaches: the
// painter would lay its antialiased edge down row by row, 60 times a second.
void blendIntoStore(QWidget& widget, QPainter& painter, const QRectF& area, const QRegion& dirty, const QColor& color) {
    // Without a reachable image in a known pixel format, or with a painter state that direct
    // blending would ignore, the painter fills the area itself.
    QImage* image = ZarnKitViewParts::storeImageBeneath(widget, painter);
    if (!image || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)) {
        painter.fillRect(area, color);
        return;
    }
    const QTransform toDevice = painter.deviceTransform();
    // Only the repainted parts are blended. Pixels outside them still hold the playhead from an
    // earlier repaint, and a second blend would thicken its soft edges. The widget's rectangle
    // keeps the line off its neighbours in the shared store.
    for (const QRect& part : dirty & widget.rect()) blendCovered(*image, toDevice.mapRect(area & QRectF(part)), color);
}

// Labels reach this far right of their tick; ticks further left cannot show.
constexpr double tickLabelReach = 80;
// Half the base of the playhead's triangle. The repaint strip is derived from it as well, so that
// a wider triangle is still erased in full.
constexpr double playheadHalfWidth = 6;

} // namespace

TimelineCanvasWidget::TimelineCanvasWidget(SorvikStudioViewModel& model, TimelineGeometry geometry, QColor accent,
                                           QWidget* parent)
    : QWidget(parent), model_(model), geometry_(geometry), accent_(accent) {
    // The kept layer is transparent where nothing is drawn, so Qt must go on painting what lies
    // behind this widget first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    paintedPlayhead_ = model_.playheadTime.get();
    titleFont_ = ZarnFonts::system(10, QFont::DemiBold);
    titleAscent_ = QFontMetricsF(titleFont_).ascent();
    // Everything drawCanvas reads from the model needs a connection here, or the kept image goes
    // on showing the old state. The playhead is left out and has its own handler, as it is not
    // part of that image.
    const auto invalidate = [this](const auto&) { invalidateStaticLayer(); };
    connections_.connect(model_.project.changed, invalidate);
    connections_.connect(model_.waveforms.changed, invalidate);
    connections_.connect(model_.detectedSilences.changed, invalidate);
    connections_.connect(model_.showSilenceOverlay.changed, invalidate);
    connections_.connect(model_.selectedClipID.changed, invalidate);
    connections_.connect(model_.zoomPixelsPerSecond.changed, invalidate);
    connections_.connect(model_.playheadTime.changed, [this](double time) { playheadMoved(time); });
}

// The size of the whole canvas, which may exceed the widget. Equal values return early, so
// repeated layout passes do not cost a redraw.
void TimelineCanvasWidget::setContentSize(double width, double height) {
    if (width == contentWidth_ && height == contentHeight_) return;
    contentWidth_ = width;
    contentHeight_ = height;
    invalidateStaticLayer();
}

void TimelineCanvasWidget::setScroll(QPoint offset) {
    if (offset == scroll_) return;
    scroll_ = offset;
    invalidateStaticLayer();
}

// Only marks the layer and asks for a repaint. Qt merges such requests, so several changes in a
// row usually lead to one redraw in paintEvent.
void TimelineCanvasWidget::invalidateStaticLayer() {
    staticLayerValid_ = false;
    update();
}

void TimelineCanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    invalidateStaticLayer();
}

// The full-height strip that holds the playhead at a given time, in widget coordinates. For x 100
// it starts at 92 and is 17 wide, while the triangle spans 94 to 106; the spare pixels take up
// rounding and soft edges.
QRect TimelineCanvasWidget::playheadStrip(double time) const {
    const double x = model_.zoomPixelsPerSecond.get() * time - scroll_.x();
    if (!std::isfinite(x)) return {};
    // The clamp keeps a playhead far out of view within what an int can hold.
    const double left = std::clamp(x - playheadHalfWidth - 2, -1e6, 1e6);
    return QRect(int(std::floor(left)), 0, int(2 * playheadHalfWidth + 5), height());
}

// The model already has the new time here, so the place to erase comes from paintedPlayhead_. A
// move from x 100 to 102 repaints one strip from 92, 19 wide. A jump to 500 lies beyond the 24
// pixels of tolerance and repaints two strips.
void TimelineCanvasWidget::playheadMoved(double time) {
    const QRect before = playheadStrip(paintedPlayhead_);
    const QRect after = playheadStrip(time);
    paintedPlayhead_ = time;
    if (!staticLayerValid_) return; // a full repaint is due anyway
    // One rectangle while the two lie close: a repaint clipped to a single rectangle blends
    // the kept layer straight in, where two of them clip every span.
    if (before.adjusted(-int(4 * playheadHalfWidth), 0, int(4 * playheadHalfWidth), 0).intersects(after)) {
        update(before.united(after).intersected(rect()));
        return;
    }
    update(before.intersected(rect()));
    update(after.intersected(rect()));
}

void TimelineCanvasWidget::paintStaticLayer() {
    const qreal ratio = devicePixelRatioF();
    // Rounded up so that the image covers the widget at fractional ratios: 801 wide at 1.5 needs
    // 1202 pixels. At least one pixel each way, as a painter cannot open an empty image.
    const QSize pixels(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    if (staticLayer_.size() != pixels) staticLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    staticLayer_.setDevicePixelRatio(ratio);
    // The image is reused while its size holds, so the last drawing must be wiped before
    // translucent colours go on.
    staticLayer_.fill(Qt::transparent);
    QPainter painter(&staticLayer_);
    // From here on the drawing uses canvas coordinates: with a scroll of 400, canvas x 500 lands
    // at 100 in the image.
    painter.translate(-scroll_.x(), -scroll_.y());
    const QRectF visible(scroll_.x(), scroll_.y(), width(), height());
    drawCanvas(painter, visible);
    staticLayerValid_ = true;
    ++staticLayerPaints_;
}

void TimelineCanvasWidget::paintEvent(QPaintEvent* event) {
    // The layer must be valid before it is copied. It is made for the whole widget even if only a
    // strip is dirty, so that later strips can use it.
    if (!staticLayerValid_) paintStaticLayer();
    QPainter painter(this);
    const QRect dirty = event->rect();
    const qreal ratio = staticLayer_.devicePixelRatio();
    // The target is in widget units but the source in image pixels, hence the ratio: at 2, a strip
    // at 92 of width 17 is read from 184, 34 wide.
    painter.drawImage(QRectF(dirty),
                      staticLayer_, QRectF(dirty.x() * ratio, dirty.y() * ratio, dirty.width() * ratio,
                                           dirty.height() * ratio));

    // The playhead, over everything.
    const double pixelsPerSecond = model_.zoomPixelsPerSecond.get();
    const double x = pixelsPerSecond * model_.playheadTime.get() - scroll_.x();
    // Noted even if the playhead is skipped below, so that the next move starts from the time this
    // repaint was based on.
    paintedPlayhead_ = model_.playheadTime.get();
    if (!std::isfinite(x) || x < dirty.left() - playheadHalfWidth - 2 || x > dirty.right() + playheadHalfWidth + 2)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    // The triangle hangs from the top of the canvas and scrolls away with it. This painter is not
    // translated, so the scroll is taken off by hand.
    triangle.moveTo(x - playheadHalfWidth, -scroll_.y());
    triangle.lineTo(x + playheadHalfWidth, -scroll_.y());
    triangle.lineTo(x, 10 - scroll_.y());
    triangle.closeSubpath();
    painter.fillPath(triangle, accent_);
    const double lineWidth = 1.8;
    // The line starts at 8, above the triangle's tip at 10, so no gap shows between them, and ends
    // at the bottom of the canvas.
    blendIntoStore(*this, painter, QRectF(x - lineWidth / 2, 8 - scroll_.y(), lineWidth, contentHeight_ - 8),
                   event->region(), accent_);
}

// Draws what shows of the canvas, back to front: ruler and grid, lanes with their clips, then
// chapters over both. The painter must already be moved to canvas coordinates, and visible is the
// view in those same coordinates.
void TimelineCanvasWidget::drawCanvas(QPainter& painter, const QRectF& visible) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const SorvikProject& project = model_.project.get();
    const double pixelsPerSecond = model_.zoomPixelsPerSecond.get();
    const double w = contentWidth_;
    const double h = contentHeight_;
    const double ruler = geometry_.rulerHeight;

    // Ruler.
    painter.fillRect(QRectF(0, 0, w, ruler).intersected(visible), black(0.28));
    const QFont tickFont = ZarnFonts::monospaced(9.5);
    const QFontMetricsF tickMetrics(tickFont);
    painter.setFont(tickFont);
    const auto ticks =
        TimelineGeometry::rulerTicks(pixelsPerSecond, w, visible.left() - tickLabelReach, visible.right() + 1);
    for (const double time : ticks) {
        const double x = pixelsPerSecond * time;
        strokeLine(painter, QPointF(x, ruler - 9), QPointF(x, ruler), white(0.32), 1);
        // The grid line is cut to the view and starts below the ruler, which shows its own
        // brighter tick.
        if (ruler < visible.bottom())
            strokeLine(painter, QPointF(x, std::max(ruler, visible.top())), QPointF(x, std::min(h, visible.bottom())),
                       white(0.055), 1);
        painter.setPen(white(0.55));
        painter.drawText(QPointF(x + 4, 8 + tickMetrics.ascent()),
                         QString::fromStdString(SorvikTimeFormatter::chapterTimestamp(time)));
    }
    strokeLine(painter, QPointF(std::max(0.0, visible.left()), ruler), QPointF(std::min(w, visible.right()), ruler),
               white(0.18), 1);

    // Lanes, only those in view.
    const auto& selected = model_.selectedClipID.get();
    const double left = std::max(0.0, visible.left());
    const double right = std::min(w, visible.right());
    for (std::size_t index = 0; index < project.tracks.size(); ++index) {
        const double y = geometry_.laneTop(index);
        // One more pixel counts as part of the lane, for the line along its bottom edge.
        if (y > visible.bottom() || y + geometry_.trackHeight + 1 < visible.top()) continue;
        const AudioTrack& track = project.tracks[index];
        if (index % 2 == 1) painter.fillRect(QRectF(left, y, right - left, geometry_.trackHeight), white(0.02));
        const double middle = y + geometry_.trackHeight / 2;
        strokeLine(painter, QPointF(left, middle), QPointF(right, middle), white(0.06), 1);
        const QColor tint = zarnQColor(TimelineGeometry::trackColor(hexColor(track.color)));
        for (const AudioClip& clip : track.clips) {
            const QRectF clipRect = geometry_.clipRect(clip, y, pixelsPerSecond);
            // Two pixels of slack, since the outline is centred on the clip's edge and reaches
            // outside it.
            if (clipRect.right() < visible.left() - 2 || clipRect.left() > visible.right() + 2) continue;
            drawClip(painter, clip, y, pixelsPerSecond, tint, track.isMuted, selected && *selected == clip.id, visible);
        }
        const double bottom = y + geometry_.trackHeight;
        strokeLine(painter, QPointF(left, bottom), QPointF(right, bottom), white(0.12), 1);
    }

    // Chapters: a title may run past its flag, so flags left of the view can still reach into it.
    const QFont chapterFont = ZarnFonts::system(8.5, QFont::Bold);
    const QFontMetricsF chapterMetrics(chapterFont);
    QPen dashed(token(ZarnGlassTokens::warning, 0.45), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({4, 4});
    dashed.setMiterLimit(10);
    for (const ChapterMarker& chapter : project.chapters) {
        const double x = pixelsPerSecond * chapter.time;
        // Stopping at the first chapter past the right edge relies on the chapters being sorted by
        // time.
        if (x > visible.right() + 1) break;
        const QString title = QString::fromStdString(chapter.title);
        // The flag is 72 wide, but a longer title runs on. A title of 100 reaches 104, so a
        // chapter at x 400 is drawn until the view starts beyond 504.
        const double reach = std::max(72.0, 4 + chapterMetrics.horizontalAdvance(title));
        if (x + reach < visible.left()) continue;
        painter.setPen(dashed);
        painter.drawLine(QPointF(x, ruler), QPointF(x, h));
        painter.fillPath(ZarnShapes::continuousRoundedRect(QRectF(x, 2, 72, 14), 3), token(ZarnGlassTokens::warning, 0.85));
        painter.setFont(chapterFont);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 4, 4 + chapterMetrics.ascent()), title);
    }
}

// Layers one clip: body, title bar, waveform, fades, silences and the outline on top. Positions
// that depend on time use the full clipRect, while the shape uses the part near the view, so
// cutting it does not shift or stretch the contents.
void TimelineCanvasWidget::drawClip(QPainter& painter, const AudioClip& clip, double laneTop, double pixelsPerSecond,
                                    const QColor& tint, bool isMuted, bool isSelected, const QRectF& visible) {
    const QRectF clipRect = geometry_.clipRect(clip, laneTop, pixelsPerSecond);
    const QRectF area = TimelineGeometry::waveformArea(clipRect);
    // A clip far wider than the view is drawn over the view only (its cut ends lie off screen).
    const QRectF reach = visible.adjusted(-20, -20, 20, 20);
    // The 20 pixels of margin put the rounded ends of a cut clip out of sight. A clip from 0 to
    // 5000 seen from 2000 to 3000 is drawn from 1980 to 3020.
    const QRectF drawn(std::max(clipRect.left(), reach.left()), clipRect.top(),
                       std::min(clipRect.right(), reach.right()) - std::max(clipRect.left(), reach.left()),
                       clipRect.height());
    const QPainterPath body = ZarnShapes::continuousRoundedRect(drawn, TimelineGeometry::clipCornerRadius);
    // Muted is tested first, so a muted clip stays pale even when selected; its outline still
    // shows the selection.
    painter.fillPath(body, withOpacity(tint, isMuted ? 0.08 : (isSelected ? 0.25 : 0.16)));

    // Only the title bar and the title are clipped to the clip's shape: a rectangle clip over the
    // rounded body gives the bar its rounded top corners without a path clip.
    const QRectF bar = TimelineGeometry::titleBar(drawn);
    // The restore below must drop this clip, or everything after it would be confined to the title
    // bar.
    painter.save();
    painter.setClipRect(bar, Qt::IntersectClip);
    painter.fillPath(body, withOpacity(tint, isMuted ? 0.18 : 0.42));
    if (clipRect.width() > 36) {
        painter.setFont(titleFont_);
        painter.setPen(white(isMuted ? 0.5 : 0.96));
        painter.drawText(QPointF(clipRect.left() + 6, clipRect.top() + 3 + titleAscent_),
                         QString::fromStdString(TimelineGeometry::clipTitle(clip)));
    }
    painter.restore();

    // Waveform: one column per point, gathered into two sets of lines drawn once each.
    const auto& waveforms = model_.waveforms.get();
    // A source may have no entry yet, or an entry holding null; either way the clip is drawn
    // without a waveform.
    if (const auto found = waveforms.find(clip.sourcePath); found != waveforms.end() && found->second) {
        const WaveformPyramid& pyramid = *found->second;
        if (const WaveformPyramidLevel* level = pyramid.bestLevel(area.width(), clip.duration)) {
            // columns_ is a member refilled for each clip, so its lines must be drawn before the
            // next build. The view's edges are passed along with the full area, which keeps the
            // time scale of the whole clip.
            columns_.build(pyramid, *level, clip, area, visible.left(), visible.right());
            if (!columns_.peaks.empty()) {
                // Columns sit on half points, so they are crisp without antialiasing.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(linePen(withOpacity(tint, isMuted ? 0.25 : 0.65), 1));
                painter.drawLines(columns_.peaks.data(), int(columns_.peaks.size()));
                // Drawn second, so that the brighter inner lines lie over the peaks.
                painter.setPen(linePen(white(isMuted ? 0.22 : 0.78), 1));
                painter.drawLines(columns_.rms.data(), int(columns_.rms.size()));
                // The fades and the outline have slanted and curved edges and need antialiasing
                // back.
                painter.setRenderHint(QPainter::Antialiasing, true);
            }
        }
    }

    // Fades.
    const auto fade = [&](double seconds, bool atStart) {
        if (!(seconds > 0.01)) return;
        // Capped at half the clip, so the two fades cannot cross: 2 s at 100 pixels per second is
        // 200, but on a clip 300 wide it becomes 150.
        const double length = std::min(seconds * pixelsPerSecond, clipRect.width() * 0.5);
        const double edge = atStart ? area.left() : area.right();
        const double inward = atStart ? 1 : -1;
        QPainterPath shape(QPointF(edge, area.top()));
        shape.lineTo(edge + inward * length, area.top());
        // The curve returns from the inner end of the top edge to the bottom corner, pulled
        // towards the clip's edge at middle height. The shape between it and the edge is darkened.
        shape.quadTo(QPointF(edge + inward * length * 0.25, area.center().y()), QPointF(edge, area.bottom()));
        shape.closeSubpath();
        painter.fillPath(shape, black(0.35));
    };
    fade(clip.fadeIn, true);
    fade(clip.fadeOut, false);

    // Silences, cut at the waveform area.
    if (model_.showSilenceOverlay.get()) {
        const auto& silences = model_.detectedSilences.get();
        if (const auto found = silences.find(clip.id); found != silences.end()) {
            const QColor fill = token(ZarnGlassTokens::danger, 0.3);
            const QPen edge = linePen(token(ZarnGlassTokens::danger, 0.75), 1);
            for (const SilenceRegion& region : found->second) {
                // A short silence is widened to 2 pixels so that it can be seen: 0.01 s at 50
                // pixels per second would be only 0.5.
                const QRectF silence(pixelsPerSecond * region.start(), area.top(),
                                     std::max(pixelsPerSecond * region.duration(), 2.0), area.height());
                const QRectF shown = silence.intersected(area);
                // What is left after the cut must be wider than one pixel, so a sliver at the
                // clip's end is dropped.
                if (shown.isEmpty() || !(shown.width() > 1)) continue;
                if (shown.right() < visible.left() || shown.left() > visible.right()) continue;
                painter.fillRect(shown, fill);
                painter.setPen(edge);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(shown);
            }
        }
    }

    // Outline.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(isSelected ? QPen(white(0.92), 1.8) : linePen(withOpacity(tint, 0.55), 1));
    painter.drawPath(body);
}

// Undoes the layer's translation: widget x 100 with a scroll of 400 is canvas x 500.
QPointF TimelineCanvasWidget::canvasPoint(const QPointF& widgetPoint) const { return widgetPoint + QPointF(scroll_); }

// Every pointer step seeks, but only one that is not a drag goes on to select. A point outside the
// lanes leaves the selection alone; an empty spot in a lane selects the track and clears the clip.
void TimelineCanvasWidget::handleTimelinePointer(QPointF location, bool isDrag) {
    const double time = TimelineGeometry::timeAt(location.x(), model_.zoomPixelsPerSecond.get());
    model_.seek(time);
    if (isDrag) return;
    const auto& tracks = model_.project.get().tracks;
    const auto lane = geometry_.laneAt(location.y(), tracks.size());
    if (!lane) return;
    const AudioTrack& track = tracks[*lane];
    // Both ids are copied before the first set. Its listeners may run at once, and track and clip
    // point into the project, which they could change.
    const ZarnUUID trackID = track.id;
    const AudioClip* clip = TimelineGeometry::clipAtTime(track, time);
    const std::optional<ZarnUUID> clipID = clip ? std::optional<ZarnUUID>(clip->id) : std::nullopt;
    model_.selectedTrackID.set(trackID);
    model_.selectedClipID.set(clipID);
}

void TimelineCanvasWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pointerDown_ = true;
    // The press counts as a drag, so it moves the playhead while the selection waits for the
    // release.
    handleTimelinePointer(canvasPoint(event->position()), true);
}

void TimelineCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    if (pointerDown_) handleTimelinePointer(canvasPoint(event->position()), true);
}

void TimelineCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a left drag goes to the base class and leaves the drag
    // running.
    if (!pointerDown_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pointerDown_ = false;
    handleTimelinePointer(canvasPoint(event->position()), false);
}
