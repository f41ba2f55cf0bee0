#pragma once

#include <QAbstractButton>
#include <QColor>

// A labelled switch: the title on the leading side, a capsule with a sliding knob on the
// trailing side, filled with the accent while on. A click anywhere on the row flips it; the
// owner writes the new value from `toggled` and sets the shown value back with setChecked.
class StudioSwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int trackWidth = 34;
    static constexpr int trackHeight = 20;

    StudioSwitchToggle(const QString& title, QColor accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
};
