#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

class QLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

#include <string>
#include <string_view>

#include "ZarnKit/Design/ZarnColor.hpp"

// Small pieces the kit's sheets share: a label in a token colour, a symbol before a text, and a
// panel filled in a rounded rectangle.
namespace ZarnKitViewParts {

QString qt(std::string_view text);
// `color` at `opacity` times its own alpha.
QColor withOpacity(QColor color, double opacity);
// Deletes every item and widget of the layout, nested layouts included.
void clearLayout(QLayout* layout);
// A borderless button showing only `symbol` in `color`, `points` wide (close, remove).
QToolButton* glyphButton(std::string_view symbol, const QColor& color, int points);
// The kit's one scroll-bar look, for a widget and all it holds: a thin translucent handle, no
// arrows, no groove.
QString scrollBarStyleSheet();
// A frameless, see-through scroll area in that look holding `content` at its width; a bar shows
// only while the content overflows.
QScrollArea* clearScrollArea(QWidget* content);
// Fills `owner` with a clear scroll area scrolling a column vertically; returns the column's
// layout.
QVBoxLayout* scrollingColumn(QWidget* owner, int margin, int spacing);
// How far capitals with marks above them (Ö, İ, Ş) reach over the font's ascent, in whole
// pixels: a line laid out at the ascent alone would cut their dots.
int accentOverhang(const QFont& font);
// A wrapped label keeps that room above its first line.
QLabel* label(const std::string& text, const QFont& font, const ZarnColor& color, bool wrap = false);
QLabel* label(const std::string& text, const QFont& font, const QColor& color, bool wrap = false);
// The symbol at the text's size, then the text.
QWidget* symbolLabel(std::string_view symbol, const std::string& text, const QFont& font, const QColor& color);
QLabel* symbolImage(std::string_view symbol, double points, const QColor& color);

// The window's backing-store image when `painter`, opened on `widget` in a paint event, draws
// straight into it, moved and scaled alike in both directions at most; none when it draws into
// anything else (a grab, a picture) or through another transform.
QImage* storeImageBeneath(QWidget& widget, QPainter& painter);

// The text styles the sheets use.
QFont headline();
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);

// Appended to a picker's style sheet: its popup list dark and opaque, light rows on it.
QString pickerPopupStyleSheet();

class FilledPanel : public QWidget {
public:
    FilledPanel(QColor fill, double cornerRadius, QColor border = Qt::transparent, QWidget* parent = nullptr);
    void setFill(QColor fill) { fill_ = fill; update(); }
    void setBorder(QColor border) { border_ = border; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    double radius_;
    QColor border_;
};

} // namespace ZarnKitViewParts
