#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class StudioCheckBox;
class StudioValueSlider;

// One processor of the dynamics card: a checkbox with the processor's title and its value text
// on one line, a continuous slider below, disabled and drawn at 40 % while the switch is off.
// The row shows what it is told and reports each change the person makes.
class MasteringProcessorRow : public QWidget {
    Q_OBJECT
public:
    MasteringProcessorRow(double lo, double hi, QColor accent, QWidget* parent = nullptr);

    void present(const QString& title, const QString& valueText, bool isOn, double sliderValue);

    std::function<void(bool)> onToggled;
    std::function<void(double)> onValueChanged;

    StudioCheckBox* checkBox() const { return checkBox_; }
    QLabel* valueLabel() const { return value_; }
    StudioValueSlider* slider() const { return slider_; }
    double sliderOpacity() const { return sliderOpacity_; }

private:
    StudioCheckBox* checkBox_;
    QLabel* value_;
    StudioValueSlider* slider_;
    double sliderOpacity_ = 1;
};
