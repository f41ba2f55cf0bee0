#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// A mini on/off switch: a 24 x 14 capsule, tinted while on, with a white knob, and an optional
// title before it. A click flips it and reports the new state; setting it from outside reports
// nothing.
class StudioSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit StudioSwitch(QColor tint, QWidget* parent = nullptr);

    // Shown without reporting.
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    void setTitle(const QString& title, const QFont& font, const QColor& color);

    std::function<void(bool)> onToggled;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double trackWidth = 24;
    static constexpr double trackHeight = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QColor tint_;
    QFont titleFont_;
    QColor titleColor_;
};
