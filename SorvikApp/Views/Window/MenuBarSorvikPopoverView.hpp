#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QAbstractButton;
class QLabel;
class SorvikStudioViewModel;
class StereoVUMeterView;

// The popover of the status-area item: a compact remote of the studio. Status and loudness
// with the true peak and time, play/pause and a quick microphone take, the stereo meter, a
// drop zone for audio files, the demo and one-click normalisation, and the buttons that open
// the studio and quit. `onOpenStudio` brings the studio window up; `onQuit` ends the
// application through its ordinary termination (the application's quit when left empty).
// Buttons are found by id ("play", "record", "demo", "normalize", "openStudio", "quit").
class MenuBarSorvikPopoverView : public QWidget {
    Q_OBJECT
public:
    MenuBarSorvikPopoverView(SorvikStudioViewModel& model, std::function<void()> onOpenStudio, QColor accent,
                             std::function<void()> onQuit = {}, QWidget* parent = nullptr);

    QAbstractButton* button(const std::string& id) const;
    QWidget* dropZone() const;
    bool isDropTargeted() const;

    // Recording, else playing, else ready: the text and whether the colour is danger, success or the accent.
    enum class Status { recording, playing, ready };
    static Status status(bool isRecording, bool isPlaying) noexcept;
    static std::string statusText(Status status, ZarnLanguage language);
    // The live momentary loudness while playing above -69, else the integrated string.
    static std::string displayedLUFS(bool isPlaying, const AudioMeterSnapshot& meters, const LoudnessMeasurement& master);

    QString loudnessText() const;
    QString detailText() const;
    QString statusLabelText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshMeters();
    // The transport's 60 Hz changes wait while the popover is closed; showing it catches up.
    bool deferWhileHidden();
    void relabel();

    SorvikStudioViewModel& model_;
    std::function<void()> onOpenStudio_;
    std::function<void()> onQuit_;
    QColor accent_;
    class PopoverStatusPill* statusPill_;
    QLabel* loudness_;
    QLabel* detail_;
    StereoVUMeterView* meter_;
    class PopoverDropZone* dropZone_;
    std::map<std::string, QAbstractButton*> buttons_;
    bool stale_ = false;
    SorvikViewConnections connections_;
};
