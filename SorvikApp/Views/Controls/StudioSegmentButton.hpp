#pragma once

#include <QAbstractButton>

// One segment of a segmented switch: its title centred in 12-point text, the chosen segment
// on a raised glass fill with a subtle border, the others plain. The owner marks the chosen one.
class StudioSegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StudioSegmentButton(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};
