/*
 * Paints and drives two small controls: a pill of mode segments and the header row of a
 * collapsible group. A click on either ends in a host callback and changes no state here; the look
 * moves only when the host calls setSelection or setExpanded. The pill keeps its modes and its
 * segments in parallel vectors filled once in the constructor, so an index found in one is good
 * for the other. Painting works from the current width and uses the same fonts as the size hints.
 */
#include "ZarnKit/UI/Shell/ZarnExperienceModeSwitcher.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

// One mode of the pill: symbol and title, filled with its tint while selected.
class Segment : public QAbstractButton {
public:
    // The title is resolved once, so a segment keeps the language it was built with.
    Segment(ZarnExperienceMode mode, ZarnLanguage language, bool compact, QColor tint)
        : mode_(mode), compact_(compact), tint_(tint) {
        setText(QString::fromStdString(mode.title(language)));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    // With a 40 px title the compact width is 9.5 + 3.5 + 40 + 16 = 69, the regular one 10 + 5 +
    // 40 + 16 = 71. The symbol and gap sizes are repeated in paintEvent and must change together.
    QSize sizeHint() const override {
        const QFontMetrics metrics(titleFont());
        const double gap = compact_ ? 3.5 : 5;
        const double symbol = compact_ ? 9.5 : 10;
        return QSize(int(symbol + gap + metrics.horizontalAdvance(text()) + 16), metrics.height() + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            QColor fill = tint_;
            fill.setAlphaF(0.38);
            painter.fillPath(ZarnShapes::continuousRoundedRect(QRectF(rect()), 7), fill);
        }
        const QColor ink = selected_ ? QColor(Qt::white) : zarnQColor(ZarnGlassTokens::textSecondary);
        const QFont font = titleFont();
        const double symbol = compact_ ? 9.5 : 10;
        const double gap = compact_ ? 3.5 : 5;
        const QFontMetricsF metrics(font);
        // Shrinks to 85 % before the title is cut short.
        QFont fitted = font;
        // Compact and 80 px wide, this leaves 80 - 9.5 - 3.5 - 8 = 59 px. A 64 px title shrinks to
        // roughly 54 and fits whole; an 80 px one is still about 68 and gets an ellipsis.
        const double room = width() - symbol - gap - 8;
        if (metrics.horizontalAdvance(text()) > room) fitted.setPointSizeF(font.pointSizeF() * 0.85);
        const QString title = QFontMetricsF(fitted).elidedText(text(), Qt::ElideRight, room);
        // Measured again after shrinking and eliding, so symbol and title are centred by what is
        // really drawn.
        const double textWidth = QFontMetricsF(fitted).horizontalAdvance(title);
        const double start = (width() - (symbol + gap + textWidth)) / 2;
        ZarnSymbols::paint(painter, mode_.symbolName(), QRectF(start, (height() - symbol) / 2, symbol, symbol), ink);
        painter.setPen(ink);
        painter.setFont(fitted);
        painter.drawText(QRectF(start + symbol + gap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
    }
    // Uses the same outline and radius as the selected fill, so a click in a corner outside the
    // rounding does not count as a press.
    bool hitButton(const QPoint& position) const override {
        return ZarnShapes::continuousRoundedRect(QRectF(rect()), 7).contains(position);
    }

private:
    // Bold while selected, so the measured title width depends on the selection as well as on the
    // compact metrics.
    QFont titleFont() const {
        return ZarnFonts::system(compact_ ? 10.5 : 11.5, selected_ ? QFont::Bold : QFont::Medium);
    }
    ZarnExperienceMode mode_;
    bool compact_;
    QColor tint_;
    bool selected_ = false;
};

} // namespace

ZarnExperienceModeSwitcher::ZarnExperienceModeSwitcher(ZarnExperienceMode selection,
                                                       std::vector<ZarnExperienceMode> modes, QColor accent,
                                                       ZarnLanguage language,
                                                       std::function<void(ZarnExperienceMode)> onSelect, QWidget* parent)
    : QWidget(parent), selection_(selection), modes_(modes.empty() ? ZarnExperienceMode::twoTier() : std::move(modes)),
      accent_(accent), language_(language), onSelect_(std::move(onSelect)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(3);
    // isCompact() and tint() read modes_ and accent_, which the initializer list has already set;
    // the count that decides compactness is the one after the fallback for an empty list.
    for (const ZarnExperienceMode mode : modes_) {
        auto* segment = new Segment(mode, language_, isCompact(), tint(mode));
        // The mode is captured by value because the loop variable ends with each turn. The handler
        // only reports; the highlight waits for setSelection.
        connect(segment, &QAbstractButton::clicked, this, [this, mode] {
            if (onSelect_) onSelect_(mode);
        });
        segments_.push_back(segment);
        row->addWidget(segment);
    }
    setToolTip(QString::fromStdString(
        isCompact() ? zarnText("Switch between Easy, Pro, and Ultra Studio modes · Shift+Ctrl+E",
                               "Kolay, Pro ve Ultra Stüdyo modları arasında geç · Shift+Ctrl+E", language_)
                    : zarnText("Switch between Easy (clean) and Pro (full studio) modes · Shift+Ctrl+E",
                               "Kolay (sade) ve Pro (tam stüdyo) modları arasında geç · Shift+Ctrl+E", language_)));
    // Has to come after the loop: setSelection indexes segments_ for each mode and would read past
    // its end while segments are missing.
    setSelection(selection_);
}

// A selection that is not among the offered modes leaves all segments plain. The cast holds
// because the constructor puts nothing but Segment objects into the vector.
void ZarnExperienceModeSwitcher::setSelection(ZarnExperienceMode selection) {
    selection_ = selection;
    for (std::size_t index = 0; index < modes_.size(); ++index) {
        static_cast<Segment*>(segments_[index])->setSelected(modes_[index] == selection_);
    }
}

// Gives the first match, or null when the mode is not offered, so callers must check the result.
QAbstractButton* ZarnExperienceModeSwitcher::segment(ZarnExperienceMode mode) const {
    for (std::size_t index = 0; index < modes_.size(); ++index) {
        if (modes_[index] == mode) return segments_[index];
    }
    return nullptr;
}

// Ultra ignores the accent colour the host passed in.
QColor ZarnExperienceModeSwitcher::tint(ZarnExperienceMode mode) const {
    return mode.isUltra() ? ultraTint() : accent_;
}

void ZarnExperienceModeSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), 9, zarnQColor(ZarnColor::white(0.07)),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));
}

ZarnSidebarToolsDisclosureHeader::ZarnSidebarToolsDisclosureHeader(std::string title, bool isExpanded,
                                                                   std::optional<std::string> badge, QColor tint,
                                                                   std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), isExpanded_(isExpanded), badge_(std::move(badge)), tint_(tint),
      onToggle_(std::move(onToggle)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Does not call onToggle_, so the host can use it from inside that callback without setting off
// another toggle.
void ZarnSidebarToolsDisclosureHeader::setExpanded(bool isExpanded) {
    isExpanded_ = isExpanded;
    update();
}

// The order matters: badge_ is tested before it is dereferenced, and paintEvent dereferences it
// only after this has answered true.
bool ZarnSidebarToolsDisclosureHeader::showsBadge() const { return !isExpanded_ && badge_ && !badge_->empty(); }

// The badge capsule is 3 px taller than its text, and 8 more px leave 4 above and 4 below it: a 12
// px font height gives 23.
QSize ZarnSidebarToolsDisclosureHeader::sizeHint() const {
    const QFontMetrics metrics(ZarnFonts::monospaced(9.5, QFont::Bold));
    return QSize(200, metrics.height() + 3 + 8);
}

void ZarnSidebarToolsDisclosureHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = ZarnFonts::monospaced(9.5, QFont::Bold);
    const double chevron = 9;
    // The 9 px chevron sits centred in a 12 px slot that starts at 10, so its left edge is at
    // 11.5; the title follows 6 px after the slot, at 28.
    ZarnSymbols::paint(painter, isExpanded_ ? "chevron.down" : "chevron.right",
                       QRectF(10 + (12 - chevron) / 2, (height() - chevron) / 2, chevron, chevron), tint_);
    painter.setFont(font);
    painter.setPen(tint_);
    painter.drawText(QRectF(10 + 12 + 6, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(title_));
    if (showsBadge()) {
        const QString badge = QString::fromStdString(*badge_);
        const QFontMetricsF metrics(font);
        // Anchored to the right edge: in a 200 px row a 20 px text gives x = 200 - 10 - 20 - 11 =
        // 159 and a width of 31, ending at 190.
        const QRectF capsule(width() - 10 - metrics.horizontalAdvance(badge) - 11, (height() - metrics.height() - 3) / 2,
                             metrics.horizontalAdvance(badge) + 11, metrics.height() + 3);
        painter.fillPath(ZarnShapes::capsule(capsule), zarnQColor(ZarnColor::white(0.07)));
        painter.setPen(zarnQColor(ZarnGlassTokens::textMuted));
        painter.drawText(capsule, Qt::AlignCenter, badge);
    }
}

// The release must fall inside the row, so dragging off before letting go cancels the click.
void ZarnSidebarToolsDisclosureHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onToggle_) onToggle_();
    QWidget::mouseReleaseEvent(event);
}
