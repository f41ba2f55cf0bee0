#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A small continuous slider over a range of doubles, painted in the glass style: a thin track,
// the part up to the knob in the tint, a round knob. A press jumps the knob to the pointer and
// every step of a drag reports the new value at once; arrow keys move it by a hundredth of the
// range. Setting the value from outside reports nothing.
class StudioValueSlider : public QWidget {
    Q_OBJECT
public:
    explicit StudioValueSlider(QWidget* parent = nullptr);

    // A range whose end lies below its start collapses to the start.
    void setRange(double minimum, double maximum);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    // Kept within the range; not a number keeps the old value.
    void setValue(double value);
    double value() const { return value_; }
    void setTint(const QColor& tint);
    // The knob's diameter: 10 for the mini size, 13 for the small size.
    void setKnobDiameter(double diameter);

    // Told every value the pointer or the keys set, already within the range.
    std::function<void(double)> onValueChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double valueAt(double x) const;
    double knobCentre() const;
    void userSet(double value);

    double minimum_ = 0;
    double maximum_ = 1;
    double value_ = 0;
    double knobDiameter_ = 10;
    QColor tint_{255, 255, 255};
    bool dragging_ = false;
};
