#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small circular progress indicator: a faint ring with a turning arc. It turns only while
// shown.
class StudioSpinner : public QWidget {
    Q_OBJECT
public:
    explicit StudioSpinner(double diameter = 14, QColor color = Qt::white, QWidget* parent = nullptr);
    bool isTurning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double diameter_;
    QColor color_;
    QTimer* timer_;
    int angle_ = 0;
};
