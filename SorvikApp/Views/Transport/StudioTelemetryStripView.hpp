#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <optional>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"
#include "ZarnKit/UI/Drawing/ZarnGlyphLine.hpp"
#include "ZarnKit/UI/Drawing/ZarnPaintCache.hpp"

class QPainter;
class SorvikStudioViewModel;
class StudioValueSlider;

// The two-bar stereo peak meter over -60 ... 0 dB: "L" above "R", each a green-to-red bar on a
// faint track, in a dark well whose border turns danger while clipping. It paints only what it
// is handed; setting levels allocates nothing.
class StereoVUMeterView : public QWidget {
    Q_OBJECT
public:
    explicit StereoVUMeterView(QWidget* parent = nullptr);
    void setLevels(double leftPeakDB, double rightPeakDB, bool isClipping);
    // The studio's meters: the left and right peaks, or the input peak on both while recording.
    void showMeters(const AudioMeterSnapshot& meters, bool isRecording);
    QSize sizeHint() const override { return QSize(170, 34); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintLayers();

    // The well and the tracks, and one full-width level bar that each level is drawn from,
    // squeezed: a meter frame then copies images and allocates nothing.
    QImage well_;
    QImage levelBar_;
    bool wellClipping_ = false;
    double left_ = -96;
    double right_ = -96;
    bool clipping_ = false;
};

// The strip under the transport bar: the stereo meter (the input peak on both bars while
// recording), the loudness pill (live momentary while playing, else integrated, with the true
// peak), the project's rate and track count, and the timeline zoom slider with its readout.
// It writes only the zoom.
class StudioTelemetryStripView : public QWidget {
    Q_OBJECT
public:
    StudioTelemetryStripView(SorvikStudioViewModel& model, QColor accent, QWidget* parent = nullptr);

    StereoVUMeterView* meter() const { return meter_; }
    StudioValueSlider* zoomSlider() const { return zoom_; }
    // How often the strip's own picture was drawn (for tests).
    int pictureDrawCount() const { return paintCache_.drawCount(); }
    QSize sizeHint() const override { return QSize(900, 48); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshMeters();
    void relabel();
    void place();
    void drawStrip(QPainter& painter, double valueWidth);
    QString shownLoudnessText() const;
    double loudnessTextWidth(const QString& text);

    SorvikStudioViewModel& model_;
    QColor accent_;
    StereoVUMeterView* meter_;
    StudioValueSlider* zoom_;
    QRectF loudnessPill_;
    QRectF loudnessValue_;
    QString shownLoudness_;
    QHash<QString, double> loudnessWidths_;
    // The last loudness shown: asked for with every meter tick by the tick and the repaint.
    mutable std::optional<double> loudnessShownFor_;
    mutable QString loudnessShownText_;
    ZarnGlyphLine loudnessGlyphs_;
    double loudnessBaseline_ = 0; // below the value's middle
    ZarnPaintCache paintCache_;
    SorvikViewConnections connections_;
};
