#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// The fader of one equaliser band: a thin track, a zero line across the middle, a tinted bar
// from the middle to the value and a round thumb. A press or drag anywhere on it sets the value
// from the pointer's height in steps of 0.5; a double click sets 0. It keeps no value of its
// own: it draws what `value` reads and writes every change through `setValue`, also a value
// equal to the current one.
class VerticalEQSlider : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<double()> value;
        std::function<void(double)> setValue;
    };

    VerticalEQSlider(Binding value, double lo, double hi, QColor tint, QWidget* parent = nullptr);

    // The whole fader is drawn at this opacity (the equaliser card dims it while off).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    double lowerBound() const { return lo_; }
    double upperBound() const { return hi_; }

    QSize sizeHint() const override { return QSize(14, 86); }
    QSize minimumSizeHint() const override { return QSize(10, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void write(double value);

    Binding binding_;
    double lo_;
    double hi_;
    QColor tint_;
    bool dragging_ = false;
    double opacity_ = 1;
};
