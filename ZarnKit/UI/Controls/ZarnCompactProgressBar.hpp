#pragma once

#include <QColor>
#include <QWidget>

// A thin capsule bar: a surface2 track across the full width and a fill in `tint` for the
// clamped ratio, at least 4 points wide whenever the ratio is above 0. Fixed 5 points high.
class ZarnCompactProgressBar : public QWidget {
    Q_OBJECT
public:
    ZarnCompactProgressBar(double ratio, QColor tint, QWidget* parent = nullptr);

    double ratio() const { return ratio_; }
    const QColor& tint() const { return tint_; }
    // The fill's width on a track `width` wide; a ratio that is not a number fills nothing.
    static double fillWidth(double ratio, double width);

    QSize sizeHint() const override { return {100, 5}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double ratio_;
    QColor tint_;
};
