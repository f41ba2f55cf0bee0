#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikApp/Views/Timeline/TimelineGeometry.hpp"

class SorvikStudioViewModel;

// The painted part of the timeline: ruler, lanes, clips with waveforms, fades and silences,
// chapter flags and the playhead, for the part of the canvas the widget shows. The widget is
// the viewport: `setScroll` says which canvas point lies at its top-left corner.
//
// Everything but the playhead is painted into a cached layer, kept until the zoom, the scroll,
// the size or something it shows changes; a playhead move repaints two thin strips only.
// Press, drag and release seek; the release also selects the lane's track and the clip there.
class TimelineCanvasWidget : public QWidget {
    Q_OBJECT
public:
    TimelineCanvasWidget(SorvikStudioViewModel& model, TimelineGeometry geometry, QColor accent,
                         QWidget* parent = nullptr);

    // The canvas's full size in points (TimelineGeometry::contentWidth / contentHeight).
    void setContentSize(double width, double height);
    double contentWidth() const { return contentWidth_; }
    double contentHeight() const { return contentHeight_; }
    void setScroll(QPoint offset);
    QPoint scroll() const { return scroll_; }

    // How often the cached layer was painted afresh (tests and the benchmark read it).
    std::uint64_t staticLayerPaints() const { return staticLayerPaints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void invalidateStaticLayer();
    void paintStaticLayer();
    void drawCanvas(class QPainter& painter, const QRectF& visible);
    void drawClip(QPainter& painter, const AudioClip& clip, double laneTop, double pixelsPerSecond,
                  const QColor& tint, bool isMuted, bool isSelected, const QRectF& visible);
    void playheadMoved(double time);
    QRect playheadStrip(double time) const;
    QPointF canvasPoint(const QPointF& widgetPoint) const;
    void handleTimelinePointer(QPointF location, bool isDrag);

    SorvikStudioViewModel& model_;
    TimelineGeometry geometry_;
    QColor accent_;
    double contentWidth_ = 0;
    double contentHeight_ = 0;
    QPoint scroll_;
    QImage staticLayer_;
    bool staticLayerValid_ = false;
    std::uint64_t staticLayerPaints_ = 0;
    double paintedPlayhead_ = 0;
    bool pointerDown_ = false;
    TimelineWaveformColumns columns_;
    QFont titleFont_;
    double titleAscent_ = 0;
    SorvikViewConnections connections_;
};
