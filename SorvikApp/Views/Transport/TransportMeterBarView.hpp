#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class SorvikStudioViewModel;
class StudioLabelButton;
class ZarnVersionBadgeButton;

// The studio window's header row: the emblem, "Sorvik", the version badge with the feedback
// chip and the project's name; play/pause, stop, record and loop with the running timecode;
// undo, redo, the inspector toggle, settings and export. It keeps no state: it shows the view
// model and calls it, and flips the inspector flag its creator lends it through two callbacks.
// Buttons are found by id ("play", "stop", "record", "loop", "undo", "redo", "inspector",
// "settings", "export").
class TransportMeterBarView : public QWidget {
    Q_OBJECT
public:
    TransportMeterBarView(SorvikStudioViewModel& model, std::function<bool()> isInspectorVisible,
                          std::function<void(bool)> setInspectorVisible, QColor accent, QWidget* parent = nullptr);

    StudioLabelButton* button(const std::string& id) const;
    // The texts of the timecode box: the current time and "/ " with the project's length.
    QString currentTimeText() const;
    QString totalTimeText() const;
    bool currentTimeIsRecording() const;
    // Call after the creator changed the inspector flag itself.
    void refreshInspectorButton();

private:
    void refresh();
    void refreshTimecode();
    void relabel();
    void rebuildVersionBadge();

    SorvikStudioViewModel& model_;
    std::function<bool()> isInspectorVisible_;
    std::function<void(bool)> setInspectorVisible_;
    QColor accent_;
    class QHBoxLayout* identity_;
    ZarnVersionBadgeButton* versionBadge_ = nullptr;
    class ProjectNamePill* projectName_;
    class TimecodeBox* timecode_;
    std::map<std::string, StudioLabelButton*> buttons_;
    SorvikViewConnections connections_;
};
