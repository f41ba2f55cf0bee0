#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <optional>

#include <string>

#include "ZarnKit/UI/Controls/ZarnButtonStyle.hpp"

class QVariantAnimation;

// A push button drawn in one of the glass style's looks (ZarnButtonStyle.hpp), with an optional
// symbol before its title. Its hit area is its rounded rectangle. A caller that toggles the glass
// look's active state sets the style again.
class ZarnButton : public QAbstractButton {
    Q_OBJECT
public:
    ZarnButton(const QString& title, ZarnButtonStyle style, QWidget* parent = nullptr);

    void setButtonStyle(ZarnButtonStyle style);
    const ZarnButtonStyle& buttonStyle() const { return style_; }

    // A registered symbol name (ZarnSymbols) drawn before the title; empty for none.
    void setSymbol(std::string name);
    const std::string& symbol() const { return symbol_; }

    // A font set on the label itself, over the style's own; none: the style's.
    void setLabelFont(std::optional<QFont> font);
    QFont labelFont() const;

    // Lets go of a press without a click, as when a drag of what holds the button (a row that
    // scrolls) takes the press over; the pressed look goes with it.
    void cancelPress();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How far the pressed look has come: 0 released, 1 fully pressed (eases over 0.12 s for the
    // primary look, jumps for the glass look).
    double pressAmount() const { return pressAmount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void pressedChanged(bool pressed);
    double cornerRadius() const;
    QRectF bodyRect() const;

    ZarnButtonStyle style_;
    std::string symbol_;
    std::optional<QFont> labelFont_;
    double pressAmount_ = 0;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
    QVariantAnimation* pressAnimation_;
};
