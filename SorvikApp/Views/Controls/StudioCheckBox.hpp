#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// A checkbox with its title beside it: a 12-point rounded box, filled with the tint and
// checked while on. A click on box or title flips it and reports the new state; setting it
// from outside reports nothing.
class StudioCheckBox : public QAbstractButton {
    Q_OBJECT
public:
    StudioCheckBox(QColor tint, QFont font, QColor titleColor, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return isChecked(); }

    std::function<void(bool)> onToggled;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double boxSize = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QColor tint_;
    QFont font_;
    QColor titleColor_;
};
