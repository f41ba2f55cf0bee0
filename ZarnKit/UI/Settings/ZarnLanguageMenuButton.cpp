/*
 * Paints a capsule with a globe and the language's short code, and pops up a menu of languages
 * when clicked. A triggered entry goes through state_, which is handed a callback that updates the
 * button before it tells the host. The check mark depends on both state_ and language_, so the
 * rebuild at each click picks up a change in either.
 */
#include "ZarnKit/UI/Settings/ZarnLanguageMenuButton.hpp"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
constexpr double symbolSize = 11;
constexpr double itemSpacing = 4;

} // namespace

ZarnLanguageMenuButton::ZarnLanguageMenuButton(ZarnLanguage language, std::function<void(ZarnLanguage)> onSelect,
                                               QWidget* parent)
    : QAbstractButton(parent), language_(language), onSelect_(std::move(onSelect)), menu_(std::make_unique<QMenu>()) {
    setFont(ZarnFonts::system(11, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setToolTip(qt(zarnText("Language", "Dil", language_)));
    // Dark glass like every other menu, whatever the desktop's theme.
    menu_->setStyleSheet(ZarnAppMenuController::glassStyleSheet());
    // Rebuilding comes before popup() so that titles, direction and check mark match the present
    // state. The point (0, height()) puts the menu directly under the button's left edge.
    connect(this, &QAbstractButton::clicked, this, [this] {
        rebuildMenu();
        menu_->popup(mapToGlobal(QPoint(0, height())));
    });
    // Fills the menu at once, so menu() has entries before the first click.
    rebuildMenu();
}

// Defined here because the header only declares QMenu, and unique_ptr needs the full type to
// delete it. The menu has no parent widget, so this is where it is freed.
ZarnLanguageMenuButton::~ZarnLanguageMenuButton() = default;

// Does not call onSelect_, so a host can pass its language in without being called back. The menu
// keeps its old entries until the next rebuild; updateGeometry() is needed because sizeHint()
// depends on the code's text width.
void ZarnLanguageMenuButton::setLanguage(ZarnLanguage language) {
    language_ = language;
    setToolTip(qt(zarnText("Language", "Dil", language_)));
    updateGeometry();
    update();
}

void ZarnLanguageMenuButton::rebuildMenu() {
    menu_->clear();
    menu_->setLayoutDirection(language_.isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    const QIcon check = ZarnSymbols::icon("checkmark", zarnQColor(ZarnGlassTokens::textPrimary));
    // The button takes the new language first, so a host that reads language() inside its callback
    // sees the choice just made.
    const auto onSelect = [this](ZarnLanguage chosen) {
        setLanguage(chosen);
        if (onSelect_) onSelect_(chosen);
    };
    QAction* system = menu_->addAction(qt(ZarnLanguagePickerState::systemEntryTitle(language_)));
    if (state_.isFollowingSystem()) system->setIcon(check);
    connect(system, &QAction::triggered, this, [this, onSelect] { state_.applySystem(onSelect); });
    menu_->addSeparator();
    for (const ZarnLanguage entry : ZarnLanguage::sortedCases()) {
        QAction* action = menu_->addAction(qt(entry.displayName()));
        // While the system is followed, the mark belongs to the system entry alone, even if a
        // language row equals language_.
        if (!state_.isFollowingSystem() && entry == language_) action->setIcon(check);
        connect(action, &QAction::triggered, this, [this, entry, onSelect] { state_.applyLanguage(entry, onSelect); });
    }
}

// With text 14 wide and a font 13 high, the width is 8 + 11 + 4 + 14 + 8 = 45 and the height is 13
// + 8 = 21.
QSize ZarnLanguageMenuButton::sizeHint() const {
    QFont codeFont = font();
    const int textWidth = QFontMetrics(codeFont).horizontalAdvance(qt(language_.shortCode()));
    const int height = int(std::max<double>(QFontMetrics(codeFont).height(), symbolSize)) + 8;
    return QSize(int(8 + symbolSize + itemSpacing + textWidth + 8), height);
}

void ZarnLanguageMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), height() / 2.0, zarnQColor(ZarnGlassTokens::surface2),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));
    const QColor text = zarnQColor(ZarnGlassTokens::textPrimary);
    const QRectF symbol(8, (height() - symbolSize) / 2, symbolSize, symbolSize);
    ZarnSymbols::paint(painter, "globe", symbol, text);
    painter.setPen(text);
    painter.setFont(font());
    // The text starts at 8 + 11 + 4 = 23 and stops 8 before the right edge, the same sums as in
    // sizeHint(); change both together or the code gets clipped.
    painter.drawText(QRectF(symbol.right() + itemSpacing, 0, width() - symbol.right() - itemSpacing - 8, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, qt(language_.shortCode()));
}

void ZarnLanguageMenuButton::showEvent(QShowEvent* event) {
    state_.syncFromDefaults();
    QAbstractButton::showEvent(event);
}
