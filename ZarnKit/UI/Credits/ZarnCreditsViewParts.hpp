#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "ZarnKit/Cloud/ZarnCreditsHealthStatus.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"

class QBoxLayout;
class QTimer;

// Pieces the credits, AI settings and suite views share: a small spinner, a plain button that is
// a whole row of other widgets, a tinted capsule label and a thin divider.
namespace ZarnCreditsViewParts {

using ZarnKitViewParts::clearLayout;
using ZarnKitViewParts::qt;
using ZarnKitViewParts::withOpacity;

// An indeterminate progress ring, `size` points wide; it turns only while shown.
class Spinner : public QWidget {
public:
    explicit Spinner(double size = 14, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 0;
};

// A button without chrome whose label is the row of widgets in `row()`; the whole rectangle is
// the hit area (the children take no mouse events).
class PlainRowButton : public QAbstractButton {
public:
    explicit PlainRowButton(QWidget* parent = nullptr);
    QBoxLayout* row() const { return row_; }
    // Adds a widget to the row, made transparent for the mouse.
    void add(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addStretch();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBoxLayout* row_;
};

// A button drawn as a filled rounded rectangle with an inner border, holding a column of
// widgets (they take no mouse events); the whole shape is the hit area.
class PanelButton : public QAbstractButton {
public:
    PanelButton(double cornerRadius, double padding, QWidget* parent = nullptr);
    QBoxLayout* column() const { return column_; }
    void add(QWidget* widget, Qt::Alignment alignment = {});
    void setColors(QColor fill, QColor border);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBoxLayout* column_;
    double radius_;
    QColor fill_;
    QColor border_;
};

// A capsule (or rounded rectangle) with an optional symbol and a one-line text in `textColor`,
// on `fill` with an optional inner border.
class CapsuleLabel : public QWidget {
    Q_OBJECT
public:
    CapsuleLabel(QString text, QFont font, QColor textColor, QColor fill, double paddingX, double paddingY,
                 QWidget* parent = nullptr);
    void setText(QString text);
    void setColors(QColor textColor, QColor fill, QColor border = Qt::transparent);
    void setSymbol(std::string symbol, double points, double spacing = 5);
    // Radius of the shape; negative (the default) draws a capsule.
    void setCornerRadius(double radius);
    const QString& text() const { return text_; }
    const QColor& textColor() const { return textColor_; }
    const QColor& fill() const { return fill_; }
    const QColor& border() const { return border_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor textColor_;
    QColor fill_;
    QColor border_ = Qt::transparent;
    std::string symbol_;
    double symbolPoints_ = 0;
    double symbolSpacing_ = 5;
    double paddingX_;
    double paddingY_;
    double radius_ = -1;
};

// The dot colour of the account's health: muted, success, warning or danger.
QColor healthColor(ZarnCreditsHealthStatus health);

// A filled circle `size` points wide.
class Dot : public QWidget {
public:
    Dot(double size, QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A label whose one line is shortened (in the middle, or at the end) to fit its width; while
// shortened its tooltip holds the whole text.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(QString text, QFont font, QColor color, Qt::TextElideMode mode = Qt::ElideMiddle,
                QWidget* parent = nullptr);
    void setText(QString text);
    const QString& text() const { return text_; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    QString text_;
    QColor color_;
    Qt::TextElideMode mode_;
};

// A one-point horizontal line in `color`.
QWidget* divider(const QColor& color);

} // namespace ZarnCreditsViewParts
