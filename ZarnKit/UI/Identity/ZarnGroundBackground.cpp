/*
 * Draws a small picture of gradient and lobes, enlarges it, and puts it on screen by one of two
 * routes. While the drift runs, a timer tick renders a frame and tries to write it, with the
 * cached widgets above, straight into the window's backing store; when that is refused, an
 * ordinary repaint is requested. Paint events copy from an enlarged copy that is filled in on
 * demand. Size, visibility, exposure, occlusion and application state all lead to one playback
 * check, which starts or stops the timer. The timer being active is what marks the drift as
 * running, so paths and clock have to be ready before it starts.
 */
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "ZarnKit/Design/ZarnBackdropMotionGate.hpp"
#include "ZarnKit/Design/ZarnBackdropRaster.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Chrome/ZarnWindowOcclusion.hpp"

namespace {

// Read once: the bundle does not change while the program runs, and the GUI thread reads no file
// per window.
std::optional<std::string> mainBundleIdentifier() {
    static const std::optional<std::string> identifier = ZarnBundle::main().infoValue("CFBundleIdentifier");
    return identifier;
}

} // namespace

// No picture is drawn here: the first one comes from a resize or, failing that, from the first
// paint event. A null environment falls back to the system one, and the reduced motion setting is
// read from whichever was chosen.
ZarnGroundBackground::ZarnGroundBackground(ZarnProductPalette palette, ZarnBackgroundAtmosphere atmosphere,
                                           ZarnBackgroundMotion motion, double intensity, bool showGrain,
                                           QPointF focalShift, QWidget* parent,
                                           std::shared_ptr<ZarnBackdropEnvironment> environment)
    : QWidget(parent),
      environment_(environment ? std::move(environment) : ZarnBackdropEnvironment::system()),
      bundleIdentifier_(mainBundleIdentifier()),
      timer_(new QTimer(this)) {
    config_ = {palette, atmosphere, motion, ZarnAtmosphereComposer::clampedIntensity(intensity), showGrain, focalShift,
               environment_->reduceMotion()};
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then erases nothing beneath the widget before a paint, so paintEvent has to cover the
    // whole region it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Precise: a coarse timer of 83 ms fires every 77 or so, which is 13 frames a second.
    timer_->setTimerType(Qt::PreciseTimer);
    // Integer division: 1000 / 12 gives 83 ms.
    timer_->setInterval(1000 / framesPerSecond);
    connect(timer_, &QTimer::timeout, this, [this] {
        renderFrame();
        presentFrame();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { updateAnimationPlayback(); });
    // The signal covers whichever windows are being watched, so those of other windows are
    // filtered out by handle.
    connect(&ZarnWindowOcclusion::instance(), &ZarnWindowOcclusion::coveredChanged, this, [this](QWindow* window) {
        if (window == watchedHandle_) updateAnimationPlayback();
    });
}

// A different identifier may resolve `automatic` to another atmosphere, so the picture is redrawn
// at once.
void ZarnGroundBackground::setBundleIdentifierForTesting(std::optional<std::string> identifier) {
    bundleIdentifier_ = std::move(identifier);
    renderFrame();
    update();
}

// The intensity is clamped before the comparison, so a value beyond the range equals the stored
// clamped one and causes no redraw. When the look or the motion changed, the drift is stopped
// first: the frame drawn here then shows the lobes at rest, and the playback check at the end
// builds new paths and restarts the clock at zero if the gate is open.
void ZarnGroundBackground::setConfiguration(Configuration config) {
    config.intensity = ZarnAtmosphereComposer::clampedIntensity(config.intensity);
    if (config == config_) return;
    const Configuration old = config_;
    config_ = config;
    const bool look = old.palette != config.palette || old.atmosphere != config.atmosphere ||
                      old.intensity != config.intensity;
    const bool motion = old.motion != config.motion || old.focalShift != config.focalShift ||
                        old.reduceMotion != config.reduceMotion;
    if (look || motion) {
        stopMotion();  // re-attached afresh by the playback update
        renderFrame();
        update();
    }
    updateAnimationPlayback();
}

// The view passed on borrows the characters of `bundleIdentifier_`, so that string must stay
// unchanged for the length of the call.
ZarnBackgroundAtmosphere ZarnGroundBackground::resolvedAtmosphere() const {
    const std::optional<std::string_view> identifier =
        bundleIdentifier_ ? std::optional<std::string_view>(*bundleIdentifier_) : std::nullopt;
    return ZarnAtmosphereComposer::resolved(config_.atmosphere, config_.palette, identifier);
}

// Gathers the state afresh on each call and leaves the decision to the gate. Nothing is cached, so
// a caller must ask again after a change; updateAnimationPlayback does so.
bool ZarnGroundBackground::shouldRunMotion() const {
    const auto window = environment_->windowState(*this);
    ZarnBackdropMotionGate::Conditions conditions;
    conditions.motion = config_.motion;
    // The desktop's setting may change while the window is open: asked each time.
    conditions.reduceMotion = config_.reduceMotion || environment_->reduceMotion();
    conditions.screenAsleep = environment_->screenAsleep();
    conditions.applicationHidden = environment_->applicationHidden();
    conditions.lowPowerMode = environment_->lowPowerMode();
    conditions.hasWindow = window.hasWindow;
    conditions.windowVisible = window.visible;
    conditions.windowMinimized = window.minimized;
    conditions.windowExposed = window.exposed;
    return ZarnBackdropMotionGate::shouldRunMotion(conditions);
}

bool ZarnGroundBackground::isAnimating() const { return timer_->isActive(); }

// The clock keeps its last start after a stop, so its reading counts only while the timer runs.
double ZarnGroundBackground::motionTime() const { return isAnimating() ? double(clock_.elapsed()) / 1000.0 : 0.0; }

// Safe to call repeatedly: it acts only when the gate and the timer disagree, so a running drift
// is not restarted. On stopping, one more frame is rendered after the timer is off, which returns
// the lobes to their resting places instead of leaving them where the last tick put them.
void ZarnGroundBackground::updateAnimationPlayback() {
    if (width() <= 1 || height() <= 1) return;
    if (shouldRunMotion()) {
        if (!isAnimating()) startMotion();
    } else if (isAnimating()) {
        stopMotion();
        renderFrame();
        update();
    }
}

// Each path starts from a lobe's resting centre in widget points and is stored at that lobe's
// index, the index renderFrame uses to find it again. The paths hold for the present size,
// atmosphere and focal shift, so a change in the configuration or size goes through stopMotion
// first.
void ZarnGroundBackground::startMotion() {
    const auto lobes = laidOutLobes(width(), height());
    paths_.clear();
    for (std::size_t index = 0; index < lobes.size(); ++index) {
        paths_.push_back(ZarnOceanDrift::path(lobes[index].lobe, int(index),
                                              {lobes[index].frame.centerX, lobes[index].frame.centerY}, width(),
                                              height()));
    }
    clock_.start();
    timer_->start();
}

void ZarnGroundBackground::stopMotion() {
    timer_->stop();
    paths_.clear();
}

// Works in the units of the width and height passed in; the callers here pass widget points and
// reduce them later. The order follows the composer's list, which keeps lobes and drift paths
// matched by index.
std::vector<ZarnGroundBackground::LaidOutLobe> ZarnGroundBackground::laidOutLobes(double width, double height) const {
    std::vector<LaidOutLobe> result;
    for (const auto& lobe : ZarnAtmosphereComposer::lobes(resolvedAtmosphere())) {
        result.push_back({lobe,
                          ZarnAtmosphereComposer::lobeFrame(lobe, width, height, config_.focalShift.x(),
                                                            config_.focalShift.y()),
                          ZarnAtmosphereComposer::lobePeak(lobe, config_.intensity)});
    }
    return result;
}

namespace {

// The whole number of pixels a point of a plain 32-bit image we may write into, else 0.
int wholeScale(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    default: return 0;
    }
    // Asking a shared image for writable scan lines would make Qt copy it, and the pixels would
    // land in the copy instead of the store.
    if (!image.isDetached()) return 0;
    const qreal ratio = image.devicePixelRatio();
    const int scale = qRound(ratio);
    // A ratio of 1.5 rounds to 2, misses it by 0.5 and gives 0; a ratio of 2 gives 2.
    return scale >= 1 && std::abs(ratio - scale) < 1e-6 ? scale : 0;
}

// Copies `part` (in points) of the enlargement into a store of `scale` pixels a point at the
// device pixel `at`, each pixel repeated across the pixels of its point.
void copyScaled(const QImage& from, const QRect& part, QImage& to, QPoint at, int scale) {
    // Counts device rows, so at scale 2 a part of height 3 gives rows 0 to 5, and row 5 reads
    // source row part.y() + 2. Both images must hold 32-bit pixels, and the caller has to make
    // sure that the target rectangle fits.
    for (int row = 0; row < part.height() * scale; ++row) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(from.constScanLine(part.y() + row / scale)) + part.x();
        auto* target = reinterpret_cast<std::uint32_t*>(to.scanLine(at.y() + row)) + at.x();
        if (scale == 1) {
            std::memcpy(target, source, 4 * std::size_t(part.width()));
            continue;
        }
        for (int column = 0; column < part.width() * scale; ++column) target[column] = source[column / scale];
    }
}

// The result only points into the frame's pixels, so it must not be used after the frame is
// replaced or drawn again.
ZarnBackdropRaster::Picture pictureOf(const QImage& frame) {
    return {reinterpret_cast<const std::uint32_t*>(frame.constBits()), frame.width(), frame.height(),
            std::size_t(frame.bytesPerLine())};
}

} // namespace

// Draws the picture for the present moment: drifting lobes if the timer runs, otherwise lobes at
// rest. It changes only `frame_`, so the caller still has to present it or ask for a repaint. The
// size is rounded up and at least 2 each way: a width of 1001 gives 251 pixels, which cover 1004
// points.
void ZarnGroundBackground::renderFrame() {
    if (width() <= 1 || height() <= 1) return;
    const QSize pixels(std::max(2, int(std::ceil(double(width()) / resolutionDivisor))),
                       std::max(2, int(std::ceil(double(height()) / resolutionDivisor))));
    // Whole source pixels: the picture covers pixels x divisor, a little more than the widget.
    if (frame_.size() != pixels) frame_ = QImage(pixels, QImage::Format_RGB32);
    const ZarnAtmospherePalette palette = config_.palette.atmospherePalette();
    const double scaleX = 1.0 / resolutionDivisor, scaleY = 1.0 / resolutionDivisor;

    ZarnBackdropRaster::Scene scene;
    // The canvas keeps the exact fraction, 250.25 for a width of 1001, so the scene is not
    // stretched to the rounded-up picture.
    scene.canvasWidth = width() * scaleX;
    scene.canvasHeight = height() * scaleY;
    scene.base = ZarnAtmosphereComposer::baseGradient(palette, ZarnAtmosphereComposer::baseCanvas(resolvedAtmosphere()));
    const auto lobes = laidOutLobes(width(), height());
    const double t = motionTime();
    for (std::size_t index = 0; index < lobes.size() && index < scene.lobes.size(); ++index) {
        const LaidOutLobe& laid = lobes[index];
        double x = laid.frame.centerX, y = laid.frame.centerY;
        double stretchX = 1, stretchY = 1, breath = 1;
        // Without a path for this index the lobe keeps its resting centre, size and opacity.
        if (isAnimating() && index < paths_.size()) {
            const auto moment = ZarnOceanDrift::sample(laid.lobe, int(index), paths_[index], t);
            x = moment.position.x;
            y = moment.position.y;
            stretchX = moment.scaleX;
            stretchY = moment.scaleY;
            breath = moment.opacity;
        }
        // Centres and radii go from points to picture pixels: a lobe 400 points wide has a radius
        // of 200, which becomes 50, times the drift's stretch.
        scene.lobes[index] = {x * scaleX,
                              y * scaleY,
                              laid.frame.width / 2 * stretchX * scaleX,
                              laid.frame.height / 2 * stretchY * scaleY,
                              ZarnAtmosphereComposer::roleColor(palette, laid.lobe.role),
                              laid.peak,
                              breath};
    }
    ZarnBackdropRaster::render(reinterpret_cast<std::uint32_t*>(frame_.bits()), frame_.width(), frame_.height(),
                               std::size_t(frame_.bytesPerLine()), scene);
    // The enlarged copy still shows the previous picture, so all of it is marked invalid and
    // refilled where it is next needed.
    displayValid_ = QRegion();
    ++renderCount_;
}

// The fallback is an ordinary paint event, in which Qt also repaints the translucent widgets
// above.
void ZarnGroundBackground::presentFrame() {
    if (!composeOnWindow()) update();
}


// Returns false when this route cannot be used, which makes presentFrame ask for a repaint. True
// means the frame is dealt with, including the case where no part of the backdrop is visible and
// there is nothing to write.
bool ZarnGroundBackground::composeOnWindow() {
    QWidget* top = window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    QBackingStore* store = backingStore();
    if (!handle || !store || !handle->isExposed() || frame_.isNull() || !isVisible()) return false;
    // Only whole pixels a point: the store's pixels then fall on whole points of the picture.
    const qreal ratio = devicePixelRatioF();
    const int scale = qRound(ratio);
    if (scale < 1 || std::abs(ratio - scale) > 1e-6) return false;
    const QRegion visible = visibleRegion();
    if (visible.isEmpty()) return true;
    // The store belongs to the top-level window, so positions in this widget are shifted by its
    // place there before they address store pixels.
    const QPoint offset = mapTo(top, QPoint(0, 0));
    const QRegion onWindow = visible.translated(offset);
    // Drawn before the store is opened: the widgets above paint into our own image.
    refreshLayer(visible, scale);
    store->beginPaint(onWindow);
    QPaintDevice* device = store->paintDevice();
    QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const QRect bounds = onWindow.boundingRect();
    // Rows are written through raw pointers, so the image must have the expected scale and contain
    // the whole area. At scale 2, bounds at (10, 20) of 100 x 50 points need pixels from (20, 40)
    // of 200 x 100.
    if (!image || wholeScale(*image) != scale ||
        !image->rect().contains(QRect(bounds.topLeft() * scale, bounds.size() * scale))) {
        store->endPaint();
        return false;
    }
    const ZarnBackdropRaster::Picture picture = pictureOf(frame_);
    // At one pixel a point, enlarging and laying the widgets on top happen in a single pass, and
    // `display_` is not needed.
    if (scale == 1) {
        for (const QRect& rect : visible) {
            const QPoint at = rect.topLeft() + offset;
            ZarnBackdropRaster::composeEnlarged(
                picture, rect.x(), rect.y(), rect.width(), rect.height(),
                reinterpret_cast<const std::uint32_t*>(layer_.constScanLine(rect.y())) + rect.x(),
                std::size_t(layer_.bytesPerLine()), reinterpret_cast<std::uint32_t*>(image->scanLine(at.y())) + at.x(),
                std::size_t(image->bytesPerLine()), enlargeScratch_);
        }
    } else {
        // The enlargement once at a pixel a point, then each of its pixels under the layer's.
        ensureDisplay(visible);
        for (const QRect& rect : visible) {
            // Rows count device pixels. At scale 2 a rect at y 10 with height 5 covers rows 20 to
            // 29: the enlargement is read at rows 10 to 14, the layer at 20 to 29, since the layer
            // is kept at full device resolution.
            for (int row = rect.y() * scale; row < (rect.y() + rect.height()) * scale; ++row) {
                ZarnBackdropRaster::composeScaledOver(
                    reinterpret_cast<const std::uint32_t*>(display_.constScanLine(row / scale)) + rect.x(), scale,
                    reinterpret_cast<const std::uint32_t*>(layer_.constScanLine(row)) + rect.x() * scale,
                    reinterpret_cast<std::uint32_t*>(image->scanLine(row + offset.y() * scale)) + (rect.x() + offset.x()) * scale,
                    rect.width() * scale);
            }
        }
    }
    store->endPaint();
    // No paint event is involved here, so nothing else would push these pixels to the screen.
    store->flush(onWindow, handle);
    ++directFrames_;
    return true;
}

// Redraws the layer where it is both stale and visible. Stale parts that are hidden stay marked
// and are drawn once they show. A new size or scale makes a new image with undefined pixels, so
// everything is stale then.
void ZarnGroundBackground::refreshLayer(const QRegion& visible, int scale) {
    if (layer_.size() != size() * scale) {
        layer_ = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(scale);
        layerStale_ = rect();
    }
    const QRegion todo = layerStale_ & visible;
    if (todo.isEmpty()) return;
    layerStale_ -= todo;
    QPainter painter(&layer_);
    // Source mode replaces the old pixels with transparency; drawing transparent over them would
    // leave the old widgets in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : todo) {
        painter.fillRect(rect, Qt::transparent);
        layerPixels_ += (long long)rect.width() * rect.height();
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QWidget* parent = parentWidget();
    if (!parent) return;
    // Qt keeps child widgets in stacking order, so siblings found after this one in the list lie
    // above it.
    const QObjectList& siblings = parent->children();
    bool above = false;
    for (QObject* object : siblings) {
        if (object == this) {
            above = true;
            continue;
        }
        auto* widget = above ? qobject_cast<QWidget*>(object) : nullptr;
        if (!widget || widget->isWindow() || !widget->isVisible()) continue;
        // Both positions are in the parent's coordinates. With the widget at (40, 30) and the
        // backdrop at (10, 10) the origin is (30, 20), and a stale rect starting there begins at
        // (0, 0) in the widget.
        const QPoint origin = widget->pos() - pos();
        const QRegion part = todo.translated(-origin) & widget->rect();
        if (part.isEmpty()) continue;
        // Qt puts the top left of the region's bounding rect at the given offset, so that corner
        // has to be added to the origin. The flags leave out the window background, which would
        // otherwise cover the backdrop.
        widget->render(&painter, origin + part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    }
}

// Brings the enlarged copy up to date for a region and leaves alone what has been filled since the
// last frame. A new size discards all of it.
void ZarnGroundBackground::ensureDisplay(const QRegion& region) {
    if (frame_.isNull()) return;
    if (display_.size() != size()) {
        display_ = QImage(size(), QImage::Format_RGB32);
        displayValid_ = QRegion();
    }
    QRegion todo = (region & rect()) - displayValid_;
    if (todo.isEmpty()) return;
    // Whole blocks of 64 columns: a strip that moves a pixel a tick (the playhead) then finds
    // its next columns enlarged already, instead of costing a call for each sliver of them.
    QRegion blocks;
    for (const QRect& rect : todo) {
        // QRect::right() is the last column inside the rect. Columns 70 to 75 widen to 64 up to,
        // but not including, 128; the right edge is capped at the widget's width.
        const int left = rect.left() & ~63;
        const int right = std::min(width(), (rect.right() + 64) & ~63);
        blocks += QRect(left, rect.top(), right - left, rect.height());
    }
    // Widening may take in columns that are valid already, so those are subtracted a second time.
    todo = (blocks & rect()) - displayValid_;
    const ZarnBackdropRaster::Picture picture = pictureOf(frame_);
    for (const QRect& rect : todo) {
        ZarnBackdropRaster::composeEnlarged(picture, rect.x(), rect.y(), rect.width(), rect.height(), nullptr, 0,
                                            reinterpret_cast<std::uint32_t*>(display_.scanLine(rect.y())) + rect.x(),
                                            std::size_t(display_.bytesPerLine()), enlargeScratch_);
    }
    displayValid_ += todo;
}

// Shows the current picture without advancing the drift; a frame is rendered here only if there is
// none yet.
void ZarnGroundBackground::paintEvent(QPaintEvent* event) {
    if (frame_.isNull()) renderFrame();
    const QRegion region = event->region();
    // Whatever made the window repaint here may have changed the widgets above.
    layerStale_ += region;
    QPainter painter(this);
    // Painting into the window's own store (not a grab), the picture goes straight into its
    // pixels: a repaint of many small pieces (meters, the playhead) then does not wake the
    // painter's worker threads for a clip of many rectangles.
    QImage* image = frame_.isNull() ? nullptr : ZarnKitViewParts::storeImageBeneath(*this, painter);
    if (image) {
        const QTransform toDevice = painter.deviceTransform();
        const int scale = wholeScale(*image);
        const QPoint offset(qRound(toDevice.dx()), qRound(toDevice.dy()));
        const QRect bounds = region.boundingRect() & rect();
        // The direct copy needs a whole scale that agrees with the painter's transform, and a
        // target wholly inside the image. Otherwise the painter draws the same enlarged picture
        // below.
        if (scale > 0 && toDevice.m11() == scale &&
            image->rect().contains(QRect(bounds.topLeft() * scale + offset, bounds.size() * scale))) {
            // Enlarged once a frame into the kept picture, copied as often as the piece repaints.
            ensureDisplay(region);
            for (const QRect& part : region & rect()) copyScaled(display_, part, *image, part.topLeft() * scale + offset, scale);
            return;
        }
    }
    ensureDisplay(region);
    for (const QRect& rect : region) painter.drawImage(rect.topLeft(), display_, rect);
}

// Stopping comes first because startMotion is what lays out paths for the new size. A running
// drift therefore begins again from time zero. The final check can still stop it, or start one
// that was waiting for a usable size.
void ZarnGroundBackground::resizeEvent(QResizeEvent*) {
    if (width() <= 1 || height() <= 1) return;
    const QSize now = size();
    if (now == lastLaidOutSize_) return;
    lastLaidOutSize_ = now;
    // The drift paths belong to the old size: laid out afresh, then drawn.
    const bool wasAnimating = isAnimating();
    stopMotion();
    if (wasAnimating) startMotion();
    renderFrame();
    update();
    updateAnimationPlayback();
}

// The window is watched before the first check so that later changes to it are noticed. The two
// delayed checks catch an exposure that was not yet reported; if playback already matches the
// gate, they do nothing.
void ZarnGroundBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    updateAnimationPlayback();
    // The window system reports exposure a little after showing.
    QPointer<ZarnGroundBackground> self(this);
    QTimer::singleShot(50, this, [self] {
        if (self) self->updateAnimationPlayback();
    });
    QTimer::singleShot(250, this, [self] {
        if (self) self->updateAnimationPlayback();
    });
}

void ZarnGroundBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateAnimationPlayback();
}

// A new parent can mean a new top-level window, so the filters have to move with it.
bool ZarnGroundBackground::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) watchWindow();
    return QWidget::event(event);
}

// Moves the event filters from the old window to the new one, for both the widget and its native
// handle, and does nothing for one that is unchanged. A top-level widget may have no handle until
// it is shown, which is why showEvent calls this again.
void ZarnGroundBackground::watchWindow() {
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        if (top && top != this) top->installEventFilter(this);
    }
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != watchedHandle_) {
        if (watchedHandle_) watchedHandle_->removeEventFilter(this);
        watchedHandle_ = handle;
        if (handle) handle->installEventFilter(this);
    }
    // Occlusion is watched only once the platform window behind the handle exists.
    if (handle && handle->handle()) ZarnWindowOcclusion::instance().watch(*handle);
}

// Listens without consuming: the events go on to the window as usual. The queued call belongs to
// this object, so Qt drops it if the backdrop is destroyed first.
bool ZarnGroundBackground::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::Expose:
        // After the window has handled it, so its state is current.
        QMetaObject::invokeMethod(this, [this] { updateAnimationPlayback(); }, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
