/*
 * Assembles the timeline and scrolls its track area. The two scroll bars hold the scroll position:
 * the wheel, the playhead and zooming set a bar's value, and scrolled() passes it on to the header
 * column and the canvas. relayout() works out content size, bar ranges and child positions after a
 * resize, a project change or a zoom. Dropped files become separate import tasks on the model's
 * executor. The outer view stacks toolbar, banner, track area and clip bar, and shows or hides the
 * banner and the clip bar as project and selection change.
 */
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Timeline/SelectedClipBarView.hpp"
#include "SorvikApp/Views/Timeline/StudioFileDrop.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"
#include "SorvikApp/Views/Timeline/TrackHeaderRowView.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Controls/ZarnOverlayScrollBar.hpp"

namespace {

// The bars lie over the canvas, so this is not taken off the canvas size; it only sets the bars'
// own size and the corner they share.
constexpr int scrollBarThickness = 9;

// A one-point divider line in borderSubtle.
class DividerLine : public QWidget {
public:
    explicit DividerLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), zarnQColor(ZarnGlassTokens::borderSubtle));
    }
};

// The accent border over the track area while a file drag hovers; never takes the pointer.
class DropHighlight : public QWidget {
public:
    DropHighlight(QColor accent, QWidget* parent) : QWidget(parent), accent_(accent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accent_, 2.5));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so insetting by half of its 2.5 width keeps the whole
        // stroke inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25));
    }

private:
    QColor accent_;
};

// Bar values are pixels of content, so a single step moves 24 pixels.
QScrollBar* overlayBar(Qt::Orientation orientation, QWidget* parent) {
    auto* bar = new ZarnOverlayScrollBar(orientation, parent);
    bar->setStyleSheet(ZarnKitViewParts::scrollBarStyleSheet());
    bar->setSingleStep(24);
    return bar;
}

} // namespace

TimelineTrackAreaView::TimelineTrackAreaView(SorvikStudioViewModel& model, TimelineGeometry geometry, QColor accent,
                                             QWidget* parent)
    : QWidget(parent), model_(model), geometry_(geometry), accent_(accent),
      laidOutZoom_(model.zoomPixelsPerSecond.get()) {
    setAcceptDrops(true);
    // The header column is as tall as the content and is moved up when scrolling; this parent
    // clips whatever lies outside the view.
    headerClip_ = new QWidget(this);
    header_ = new TrackHeaderColumnView(model_, geometry_.trackHeaderWidth, geometry_.rulerHeight,
                                        geometry_.trackHeight, accent_, headerClip_);
    canvas_ = new TimelineCanvasWidget(model_, geometry_, accent_, this);
    horizontal_ = overlayBar(Qt::Horizontal, this);
    vertical_ = overlayBar(Qt::Vertical, this);
    dropHighlight_ = new DropHighlight(accent_, this);
    dropHighlight_->hide();
    connect(horizontal_, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    connect(vertical_, &QScrollBar::valueChanged, this, [this] { scrolled(); });
    connections_.connect(model_.project.changed, [this](const auto&) { relayout(); });
    connections_.connect(model_.playheadTime.changed, [this](double time) { followPlayhead(time); });
    // laidOutZoom_ is the zoom that the bar's value still belongs to. The time at the left edge
    // has to be read before relayout(), whose new range may clamp that value.
    connections_.connect(model_.zoomPixelsPerSecond.changed, [this](double zoom) {
        // The time at the left edge stays where it was.
        const double leftTime = laidOutZoom_ > 0 ? horizontal_->value() / laidOutZoom_ : 0;
        laidOutZoom_ = zoom;
        relayout();
        // Set after relayout(), because the bar's maximum depends on the zoom. A value of 300 at
        // 100 pixels per second is 3 seconds, which becomes 600 at 200 pixels per second, or the
        // maximum if that is smaller.
        horizontal_->setValue(int(std::lround(std::clamp(leftTime * zoom, 0.0, double(horizontal_->maximum())))));
    });
}

void TimelineTrackAreaView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Recomputes everything that depends on view size, project or zoom. The steps build on each other:
// content size gives the bar ranges, the ranges decide which bars show, and that decides how long
// the horizontal bar is.
void TimelineTrackAreaView::relayout() {
    const SorvikProject& project = model_.project.get();
    const double pixelsPerSecond = model_.zoomPixelsPerSecond.get();
    const int headerWidth = int(geometry_.trackHeaderWidth);
    // The extra pixel is the divider drawn in paintEvent. A view 1000 wide with a header of 212
    // puts the canvas at 213 with a width of 787; a view narrower than the header gives a width of
    // 0.
    const int canvasLeft = headerWidth + 1;
    const int canvasWidth = std::max(0, width() - canvasLeft);
    const double contentHeight = geometry_.contentHeight(height(), project.tracks.size());
    const double contentWidth = geometry_.contentWidth(width(), project.totalDuration(), pixelsPerSecond);
    canvas_->setContentSize(contentWidth, contentHeight);
    canvas_->setGeometry(canvasLeft, 0, canvasWidth, height());
    headerClip_->setGeometry(0, 0, headerWidth, height());
    header_->setFixedHeight(int(std::ceil(contentHeight)));

    // Rounds up so that the last fraction of a pixel can still be reached, and keeps the result
    // within int. An overhang of 413.4 gives 414; content smaller than the view gives 0, which
    // hides the bar.
    const auto limit = [](double value) { return int(std::clamp(std::ceil(value), 0.0, 2.0e9)); };
    horizontal_->setRange(0, limit(contentWidth - canvasWidth));
    horizontal_->setPageStep(std::max(1, canvasWidth));
    vertical_->setRange(0, limit(contentHeight - height()));
    vertical_->setPageStep(std::max(1, height()));
    horizontal_->setVisible(horizontal_->maximum() > 0);
    vertical_->setVisible(vertical_->maximum() > 0);
    // Reads the vertical bar's visibility, so that must be set first. With both bars showing, the
    // horizontal one stops 9 pixels short to leave the corner free.
    horizontal_->setGeometry(canvasLeft, height() - scrollBarThickness,
                             std::max(0, canvasWidth - (vertical_->isVisible() ? scrollBarThickness : 0)),
                             scrollBarThickness);
    vertical_->setGeometry(width() - scrollBarThickness, 0, scrollBarThickness, height());
    dropHighlight_->setGeometry(rect());
    // The stacking order matters: the bars must lie above the canvas, and the drop border above
    // everything.
    horizontal_->raise();
    vertical_->raise();
    dropHighlight_->raise();
    // Called directly because the bars signal only when their value changes, while the header and
    // canvas need placing after every layout.
    scrolled();
}

void TimelineTrackAreaView::followPlayhead(double time) {
    // While the transport runs, a playhead leaving the view turns the page: it comes back in a
    // tenth of the width from the left edge. Seeking by hand never scrolls.
    if (!model_.isPlaying.get()) return;
    const double x = model_.zoomPixelsPerSecond.get() * time;
    const double left = horizontal_->value();
    const double width = canvas_->width();
    // The last 8 pixels already count as outside. With the bar at 0 and a canvas 787 wide, a
    // playhead at 800 is past 779, so the bar goes to 721 and the playhead shows about 79 pixels
    // from the left. A playhead that jumps back before the left edge turns the page as well. A
    // position that is not finite is dropped, since it cannot be rounded to a bar value.
    if (!std::isfinite(x) || width <= 0 || (x >= left && x <= left + width - 8)) return;
    horizontal_->setValue(int(std::lround(std::clamp(x - width * 0.1, 0.0, double(horizontal_->maximum())))));
}

// The one place where bar values reach the widgets. The header takes only the vertical value,
// which keeps the column fixed sideways.
void TimelineTrackAreaView::scrolled() {
    header_->move(0, -vertical_->value());
    canvas_->setScroll(QPoint(horizontal_->value(), vertical_->value()));
}

void TimelineTrackAreaView::paintEvent(QPaintEvent*) {
    // The divider between the header column and the canvas.
    QPainter(this).fillRect(QRectF(geometry_.trackHeaderWidth, 0, 1, height()), zarnQColor(ZarnGlassTokens::borderSubtle));
}

void TimelineTrackAreaView::wheelEvent(QWheelEvent* event) {
    // Devices that report pixels are followed exactly; otherwise the angle is halved, so a usual
    // wheel notch of 120 moves 60 pixels.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    // Shift swaps the axes, so a plain vertical wheel scrolls through time.
    if (event->modifiers() & Qt::ShiftModifier) delta = QPoint(delta.y(), delta.x());
    // Subtracted because a positive delta means towards the start. The bar itself keeps the value
    // within its range.
    if (delta.x() != 0) horizontal_->setValue(horizontal_->value() - delta.x());
    if (delta.y() != 0) vertical_->setValue(vertical_->value() - delta.y());
    // Accepted even when the bars are at their end, so the event does not go on to a parent.
    event->accept();
}

void TimelineTrackAreaView::setDropTargeted(bool targeted) {
    isDropTargeted_ = targeted;
    dropHighlight_->setVisible(targeted);
}

void TimelineTrackAreaView::dragEnterEvent(QDragEnterEvent* event) {
    if (StudioFileDrop::acceptedPaths(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

// Relies on the decision made in dragEnterEvent through isDropTargeted_ instead of reading the
// file list again on every move.
void TimelineTrackAreaView::dragMoveEvent(QDragMoveEvent* event) {
    if (isDropTargeted_) event->acceptProposedAction();
    else event->ignore();
}

void TimelineTrackAreaView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTargeted(false);
    event->accept();
}

void TimelineTrackAreaView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the border has to be cleared here, also when no
    // file is accepted.
    setDropTargeted(false);
    const auto paths = StudioFileDrop::acceptedPaths(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // One import per file, each asked for later on the main thread, into the track selected when it is placed.
    QPointer<TimelineTrackAreaView> self(this);
    for (const auto& path : paths) {
        // The path is copied into the task because the local list is gone by the time it runs.
        model_.executor().post([self, path] {
            // The view may have been destroyed in the meantime. The guarded pointer is then null,
            // and the model, which is reached through the view, is left alone.
            if (!self) return;
            self->model_.importAudioFileIntoSelectedTrack(path);
        });
    }
}

WaveformTimelineCanvasView::WaveformTimelineCanvasView(SorvikStudioViewModel& model, QColor accent,
                                                       double trackHeaderWidth, double rulerHeight,
                                                       double trackHeight, QWidget* parent)
    : QWidget(parent), model_(model) {
    ensureStudioSymbols();
    // A click anywhere on the timeline (the lanes, a track header, the toolbar's free space) takes
    // the focus out of a text field, so Space, Ctrl+Z and Ctrl+E reach the studio again.
    setFocusPolicy(Qt::ClickFocus);
    // Only these three sizes are set; the other fields of the geometry keep their defaults. The
    // track area passes the same values to header and canvas, which keeps rows and lanes aligned.
    TimelineGeometry geometry;
    geometry.trackHeaderWidth = trackHeaderWidth;
    geometry.rulerHeight = rulerHeight;
    geometry.trackHeight = trackHeight;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new TimelineToolbarView(model_, this);
    banner_ = new EmptyTimelineBannerView(model_, accent, this);
    trackArea_ = new TimelineTrackAreaView(model_, geometry, accent, this);
    clipDivider_ = new DividerLine(this);
    clipBar_ = new SelectedClipBarView(model_, accent, this);
    layout->addWidget(toolbar_);
    layout->addWidget(new DividerLine(this));
    layout->addWidget(banner_);
    // The only entry with a stretch factor, so it takes the spare height and gives some up when
    // the banner or the clip bar appears.
    layout->addWidget(trackArea_, 1);
    layout->addWidget(clipDivider_);
    layout->addWidget(clipBar_);
    // Sets the first state by hand, because the connections below report only later changes.
    refreshVisibility();
    connections_.connect(model_.project.changed, [this](const auto&) { refreshVisibility(); });
    connections_.connect(model_.selectedClipID.changed, [this](const auto&) { refreshVisibility(); });
}

TimelineCanvasWidget* WaveformTimelineCanvasView::canvas() const { return trackArea_->canvas(); }

// Runs on project changes as well as on selection changes, since an edit alone can add the first
// clip or take away the selected one. The divider follows the clip bar, so no stray line stays at
// the bottom.
void WaveformTimelineCanvasView::refreshVisibility() {
    banner_->setVisible(EmptyTimelineBannerView::isShown(model_.project.get()));
    const bool hasClip = model_.selectedClip().has_value();
    clipDivider_->setVisible(hasClip);
    clipBar_->setVisible(hasClip);
}

// Draws nothing itself; what is visible comes from the child views.
void WaveformTimelineCanvasView::paintEvent(QPaintEvent*) {}
