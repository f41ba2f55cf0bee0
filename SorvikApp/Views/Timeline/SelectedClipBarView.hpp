#pragma once

#include <QColor>
#include <QWidget>

#include <string>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/AudioClip.hpp"

class QLabel;
class InspectorElidedText;
class SorvikStudioViewModel;
class StudioValueSlider;

// The strip under the lanes for the selected clip: its name and range, and sliders for its gain
// and its fades. It shows the view model's selected clip (and hides itself while there is none);
// each slider passes only its own value to the view model.
class SelectedClipBarView : public QWidget {
    Q_OBJECT
public:
    SelectedClipBarView(SorvikStudioViewModel& model, QColor accent, QWidget* parent = nullptr);

    // "00:01.500 → 00:09.900 (8.40s)".
    static std::string rangeText(const AudioClip& clip);
    // "%+.1f dB".
    static std::string gainText(double gainDB);
    // Both fades end at min(duration / 2, 3) s; 0 for a duration that is not positive.
    static double fadeLimit(double duration) noexcept;

    StudioValueSlider* gainSlider() const { return gain_; }
    StudioValueSlider* fadeInSlider() const { return fadeIn_; }
    StudioValueSlider* fadeOutSlider() const { return fadeOut_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void relabel();

    SorvikStudioViewModel& model_;
    InspectorElidedText* name_;
    QLabel* range_;
    QLabel* gainLabel_;
    QLabel* gainValue_;
    QLabel* fadeInLabel_;
    QLabel* fadeOutLabel_;
    StudioValueSlider* gain_;
    StudioValueSlider* fadeIn_;
    StudioValueSlider* fadeOut_;
    SorvikViewConnections connections_;
};
