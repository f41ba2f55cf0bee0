#pragma once

#include <QColor>
#include <QWidget>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikApp/Views/Timeline/TimelineGeometry.hpp"

class QScrollBar;
class SelectedClipBarView;
class SorvikStudioViewModel;
class EmptyTimelineBannerView;
class TimelineCanvasWidget;
class TimelineToolbarView;
class TrackHeaderColumnView;

// The track area: the header column beside the painted canvas, scrolled together vertically
// (the column never moves sideways), with overlay scroll bars that turn the page when the playing
// playhead leaves the view, and the drop target for audio
// files: while a drag with a file it may import hovers, an accent border lies over the area;
// a drop imports each accepted file, one at a time, into the track selected when it runs.
class TimelineTrackAreaView : public QWidget {
    Q_OBJECT
public:
    TimelineTrackAreaView(SorvikStudioViewModel& model, TimelineGeometry geometry, QColor accent,
                          QWidget* parent = nullptr);

    TimelineCanvasWidget* canvas() const { return canvas_; }
    TrackHeaderColumnView* headerColumn() const { return header_; }
    QScrollBar* horizontalBar() const { return horizontal_; }
    QScrollBar* verticalBar() const { return vertical_; }
    bool isDropTargeted() const { return isDropTargeted_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void relayout();
    void scrolled();
    void followPlayhead(double time);
    void setDropTargeted(bool targeted);

    SorvikStudioViewModel& model_;
    TimelineGeometry geometry_;
    QColor accent_;
    QWidget* headerClip_;
    TrackHeaderColumnView* header_;
    TimelineCanvasWidget* canvas_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QWidget* dropHighlight_;
    bool isDropTargeted_ = false;
    double laidOutZoom_;
    SorvikViewConnections connections_;
};

// The studio window's timeline: the editing toolbar, the empty-timeline banner while no track
// holds a clip, the track area, and the selected clip's bar while a clip is selected. It keeps
// no project data: it paints and edits the one view model. The studio window builds it with
// the deepCoral accent and the sizes 212 (header column), 28 (ruler) and 92 (lane).
class WaveformTimelineCanvasView : public QWidget {
    Q_OBJECT
public:
    WaveformTimelineCanvasView(SorvikStudioViewModel& model, QColor accent, double trackHeaderWidth = 212,
                               double rulerHeight = 28, double trackHeight = 92, QWidget* parent = nullptr);

    TimelineToolbarView* toolbar() const { return toolbar_; }
    EmptyTimelineBannerView* banner() const { return banner_; }
    TimelineTrackAreaView* trackArea() const { return trackArea_; }
    SelectedClipBarView* clipBar() const { return clipBar_; }
    TimelineCanvasWidget* canvas() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshVisibility();

    SorvikStudioViewModel& model_;
    TimelineToolbarView* toolbar_;
    EmptyTimelineBannerView* banner_;
    TimelineTrackAreaView* trackArea_;
    QWidget* clipDivider_;
    SelectedClipBarView* clipBar_;
    SorvikViewConnections connections_;
};
