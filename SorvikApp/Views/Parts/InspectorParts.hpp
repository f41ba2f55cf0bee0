#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <string>
#include <string_view>

class QLineEdit;
class QVBoxLayout;
class ZarnGlassCard;

// The pieces every card of the mastering inspector is made of.
namespace InspectorParts {

// A glass card (padding 12, radius 12) around a leading-aligned column 10 points apart.
struct Card {
    ZarnGlassCard* card;
    QVBoxLayout* column;
};
Card makeCard(QWidget* parent = nullptr);
// A card that fills `host` edge to edge: the body of a tab or of a card widget.
Card fillWithCard(QWidget* host);

// A plain one-line label in a font and colour.
QLabel* label(const QFont& font, const QColor& color, QWidget* parent = nullptr);
void setColor(QLabel* label, const QColor& color);
// A one-point line in borderSubtle: across (horizontal) or upright (vertical).
QWidget* divider(Qt::Orientation orientation);

// The inspector's texts: the system font at a fixed size.
QFont font(double points, QFont::Weight weight = QFont::Normal);
QFont mono(double points, QFont::Weight weight = QFont::Normal);
// The platform's caption and caption-2 text styles.
QFont caption();
QFont caption2();

} // namespace InspectorParts

// A card's title: a symbol at the text's size, then the text (12.5 points, bold by default).
class InspectorSymbolTitle : public QWidget {
    Q_OBJECT
public:
    InspectorSymbolTitle(std::string symbol, QColor color, QFont font, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QColor color_;
    QFont font_;
    QString text_;
};

// The inspector's text field: plain 11.5-point text in textPrimary, padded 9 x 6, on black at
// 28 % in a continuous rounded rectangle of radius 7 with a 1-point borderSubtle inner edge.
class InspectorTextField : public QWidget {
    Q_OBJECT
public:
    explicit InspectorTextField(QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};

// One line of text cut short with an ellipsis when it does not fit.
class InspectorElidedText : public QWidget {
    Q_OBJECT
public:
    InspectorElidedText(QFont font, QColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font_;
    QColor color_;
    QString text_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
