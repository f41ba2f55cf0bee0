#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/AudioTrack.hpp"

class QLabel;
class SorvikStudioViewModel;
class StudioSymbolButton;
class StudioValueSlider;
class TrackStateButton;

// The header of one track beside its lane: colour stripe, name and remove button; mute, solo
// and arm with the volume in percent; volume and pan sliders. A click on its free area selects
// the track. It shows the track it was last given (`showTrack`) and writes only through the
// view model.
class TrackHeaderRowView : public QWidget {
    Q_OBJECT
public:
    TrackHeaderRowView(SorvikStudioViewModel& model, const AudioTrack& track, QSize size, QWidget* parent = nullptr);

    // The track's current value, whether it is the selected one, and whether it may be removed
    // (the project has at least two tracks).
    void showTrack(const AudioTrack& track, bool isSelected, bool isRemovable);
    const ZarnUUID& trackID() const { return trackID_; }
    void relabel();

    // "%.0f%%" of the volume times 100.
    static QString volumeText(double volume);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SorvikStudioViewModel& model_;
    ZarnUUID trackID_;
    QColor trackColor_;
    bool isSelected_ = false;
    bool pressed_ = false;
    QLabel* name_;
    StudioSymbolButton* remove_;
    TrackStateButton* mute_;
    TrackStateButton* solo_;
    TrackStateButton* arm_;
    QLabel* volumeText_;
    StudioValueSlider* volume_;
    StudioValueSlider* pan_;
};

// The header column: the "TRACKS" cell with the add-track button, then one row per track in
// project order, each with a divider under it, on a dark backing.
class TrackHeaderColumnView : public QWidget {
    Q_OBJECT
public:
    TrackHeaderColumnView(SorvikStudioViewModel& model, double width, double rulerHeight, double trackHeight,
                          QColor accent, QWidget* parent = nullptr);

    const std::vector<TrackHeaderRowView*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void relabel();

    SorvikStudioViewModel& model_;
    double width_;
    double rulerHeight_;
    double trackHeight_;
    QColor accent_;
    QLabel* title_;
    StudioSymbolButton* addTrack_;
    std::vector<TrackHeaderRowView*> rows_;
    SorvikViewConnections connections_;
};
