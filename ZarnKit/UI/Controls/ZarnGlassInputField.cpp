/*
 * Gives existing Qt text fields the glass look without subclassing them. Each overload removes the
 * frame, makes the backgrounds transparent through styleText, sets the padding, and installs a
 * GlassFieldPainter that paints the surface before the field handles its own paint event. A
 * further call on the same field would add a second painter on top of the first.
 */
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

// Paints the glass field under the widget's own painting (text, caret, selection).
class GlassFieldPainter final : public QObject {
public:
    // The field is also the QObject parent, so the painter is deleted with it and needs no other
    // owner.
    GlassFieldPainter(QWidget* field, double cornerRadius) : QObject(field), field_(field), cornerRadius_(cornerRadius) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::Paint) {
            // Lives only inside this block: it must have ended before the field opens its own
            // painter on the same widget.
            QPainter painter(field_);
            const bool focused = field_->hasFocus();
            ZarnShapes::paintGlassSurface(painter, QRectF(field_->rect()), cornerRadius_,
                                          zarnQColor(ZarnGlassTokens::surface2),
                                          zarnQColor(focused ? ZarnGlassTokens::borderStrong : ZarnGlassTokens::borderSubtle));
        } else if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            // The border depends on the focus. update only schedules a repaint, which then finds
            // the new focus state.
            field_->update();
        }
        // False lets the event go on to the field, which draws its text over the surface; true
        // would leave the field blank.
        return false;
    }

private:
    QWidget* field_;
    double cornerRadius_;
};

// Reaches the scroll area's protected viewport margins through a member pointer.
struct ViewportMargins : QAbstractScrollArea {
    using QAbstractScrollArea::setViewportMargins;
};

void styleText(QWidget* field) {
    field->setFont(ZarnFonts::system(12.5));
    QPalette palette = field->palette();
    // An opaque base or window colour would cover the surface painted beneath.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::WindowText, zarnQColor(ZarnGlassTokens::textPrimary));
    palette.setColor(QPalette::PlaceholderText, zarnQColor(ZarnGlassTokens::textMuted));
    palette.setColor(QPalette::Highlight, zarnQColor(ZarnGlassTokens::accentViolet.withAlpha(0.45)));
    palette.setColor(QPalette::HighlightedText, zarnQColor(ZarnGlassTokens::textPrimary));
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

void zarnGlassInputField(QLineEdit* field, double cornerRadius, double horizontalPadding, double verticalPadding) {
    if (!field) return;
    field->setFrame(false);
    styleText(field);
    const int horizontal = int(std::lround(horizontalPadding));
    const int vertical = int(std::lround(verticalPadding));
    field->setTextMargins(horizontal, vertical, horizontal, vertical);
    field->installEventFilter(new GlassFieldPainter(field, cornerRadius));
}

void zarnGlassInputField(QAbstractScrollArea* field, double cornerRadius, double horizontalPadding,
                         double verticalPadding) {
    if (!field) return;
    field->setFrameShape(QFrame::NoFrame);
    styleText(field);
    // The viewport is a widget of its own with its own palette and background, so styling the
    // frame alone would leave it opaque.
    styleText(field->viewport());
    const int horizontal = int(std::lround(horizontalPadding));
    const int vertical = int(std::lround(verticalPadding));
    // The padding is all ours: the document's own margin goes.
    if (auto* text = qobject_cast<QTextEdit*>(field)) text->document()->setDocumentMargin(0);
    // Each cast gives null for the other class, so at most one applies; other scroll areas have no
    // document to adjust.
    if (auto* text = qobject_cast<QPlainTextEdit*>(field)) text->document()->setDocumentMargin(0);
    // Viewport margins survive the frame's re-layout on polish, which resets contents margins.
    void (QAbstractScrollArea::*setMargins)(const QMargins&) = &ViewportMargins::setViewportMargins;
    (field->*setMargins)(QMargins(horizontal, vertical, horizontal, vertical));
    // On the frame, not the viewport: the surface then also lies under the padding, and the frame
    // is what receives the focus.
    field->installEventFilter(new GlassFieldPainter(field, cornerRadius));
}
