#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// An on/off switch: a capsule filled with the tint while on (the surface token while off) with
// a white knob, and an optional title. Two sizes:
// - mini (the inspector's cards): a 24 x 14 capsule right after its title, sized to fit;
// - row (the sheets): the title on the leading side, wrapped onto a second line if short of room
//   (elided only beyond that), and a 34 x 20 capsule on the trailing edge of a row that takes
//   the width it is given.
// A click anywhere on it flips it: `toggled` fires and `onToggled` is called with the new
// state. setOn shows a state without reporting it.
class StudioSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { mini, row };

    explicit StudioSwitch(QColor tint, Size size = Size::mini, QWidget* parent = nullptr);

    // Shown without reporting.
    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    Size switchSize() const { return size_; }
    void setTitle(const QString& title, const QFont& font, const QColor& color);

    std::function<void(bool)> onToggled;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The title as drawn at a widget width: one line, or for the row up to two.
    QStringList titleLines(double width) const;

    // The capsule's frame in the widget.
    QRectF trackRect() const;
    static QSizeF trackSize(Size size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    QColor tint_;
    Size size_;
    QColor titleColor_;
};
