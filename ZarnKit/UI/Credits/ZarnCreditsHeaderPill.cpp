/*
 * Draws a clickable capsule whose label, dot, outline and warning mark are computed from the store
 * on each call and not cached. Store and language changes both lead to sync(), which refreshes the
 * tooltip, asks for a new layout and repaints. A click builds a popup window around a new wallet
 * popover, or closes the open one. The event filter follows that popup's life: it resizes it with
 * its content and clears the pointers once it hides, which lets the next click open a fresh one.
 */
#include "ZarnKit/UI/Credits/ZarnCreditsHeaderPill.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsWalletPopover.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::qt;
using ZarnCreditsViewParts::withOpacity;

namespace {
// Shared by sizeHint() and paintEvent(), which have to add up the same parts or the label or mark
// would be cut off.
constexpr double dotSize = 7, markSize = 10, spacing = 5, paddingX = 9, paddingY = 4.5;
}

ZarnCreditsHeaderPill::ZarnCreditsHeaderPill(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor,
                                             std::optional<ZarnLanguage> language, QWidget* parent)
    : QAbstractButton(parent), store_(std::move(store)), accent_(accentColor), languageOverride_(language) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Both callbacks hold a bare this, so their connection numbers are kept for the destructor.
    storeConnection_ = store_->changed.connect([this] { sync(); });
    languageConnection_ = state_.languageRevisionChanged.connect([this](std::int64_t) { sync(); });
    connect(this, &QAbstractButton::clicked, this, [this] { togglePopover(); });
    sync();
}

ZarnCreditsHeaderPill::~ZarnCreditsHeaderPill() {
    store_->changed.disconnect(storeConnection_);
    state_.languageRevisionChanged.disconnect(languageConnection_);
    // Deleted here, while the members used by eventFilter() still exist. Left to the base class,
    // the popup would go as a child widget after they are destroyed. A closed popup leaves null,
    // and deleting null does nothing.
    delete popup_;
}

ZarnLanguage ZarnCreditsHeaderPill::language() const {
    (void)state_.languageRevision();
    // An override given at construction wins. Without one the current language is read on each
    // call, so nothing stored goes out of date when it changes.
    return languageOverride_.value_or(ZarnLanguage::current());
}

// Signed in without a profile does not count as connected, so callers may read the profile once
// this returns true.
bool ZarnCreditsHeaderPill::isConnected() const { return store_->isSignedIn() && store_->profile(); }

QString ZarnCreditsHeaderPill::pillLabel() const {
    const ZarnLanguage language = this->language();
    if (isConnected()) {
        return qt(ZarnCreditsUIFormatter::formatCredits(store_->profile()->creditsAvailable(), language) + " " +
                  zarnText("cr", "kr", language));
    }
    return qt(zarnText("Credits", "Kredi", language));
}

QString ZarnCreditsHeaderPill::tooltipText() const {
    const ZarnLanguage language = this->language();
    const std::string host = ZarnCreditsAccountManager::portalHostName();
    if (!isConnected())
        return qt(zarnText("Connect your " + host + " shared credits wallet", host + " ortak kredi cüzdanınızı bağlayın",
                           language));
    const auto profile = store_->profile();
    // Reached only when connected, so pillLabel() gives the credit amount here. The portal host
    // stands in for a missing email, and just the first budget warning is added.
    std::string text = pillLabel().toStdString() + " · " + profile->email.value_or(host);
    if (const auto warnings = store_->budgetWarnings(); !warnings.empty()) text += " — " + warnings.front().message;
    return qt(text);
}

bool ZarnCreditsHeaderPill::showsWarningMark() const {
    // Signed out, no mark is shown, whatever health the store reports.
    if (!store_->isSignedIn()) return false;
    const auto profile = store_->profile();
    const auto health = store_->healthStatus();
    return (profile && profile->lowBalance) || !store_->budgetWarnings().empty() ||
           health == ZarnCreditsHealthStatus::warning || health == ZarnCreditsHealthStatus::critical;
}

QColor ZarnCreditsHeaderPill::dotColor() const { return ZarnCreditsViewParts::healthColor(store_->healthStatus()); }

QColor ZarnCreditsHeaderPill::outlineColor() const {
    switch (store_->healthStatus()) {
    case ZarnCreditsHealthStatus::warning: return withOpacity(zarnQColor(ZarnGlassTokens::warning), 0.55);
    case ZarnCreditsHealthStatus::critical: return withOpacity(zarnQColor(ZarnGlassTokens::danger), 0.65);
    default: return zarnQColor(ZarnGlassTokens::borderSubtle);
    }
}

QFont ZarnCreditsHeaderPill::labelFont() const {
    QFont font = ZarnFonts::system(11.5, QFont::DemiBold);
    // DejaVu and the system fonts draw digits of equal width already.
    return font;
}

QSize ZarnCreditsHeaderPill::sizeHint() const {
    // With a label 60 wide the sum is 18 + 7 + 5 + 60 = 90, and 105 with the mark. Rounding up
    // keeps a fractional width from cutting the last part.
    const QFontMetricsF metrics(labelFont());
    double width = paddingX * 2 + dotSize + spacing + metrics.horizontalAdvance(pillLabel());
    if (showsWarningMark()) width += spacing + markSize;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * paddingY)));
}

void ZarnCreditsHeaderPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    ZarnShapes::paintGlassSurface(painter, body, body.height() / 2, zarnQColor(ZarnGlassTokens::surface2),
                                  outlineColor());
    // x moves from part to part. For a label 60 wide the dot starts at 9, the text at 21 and the
    // mark at 86, ending at 96; with the padding of 9 that meets the 105 of sizeHint().
    double x = paddingX;
    const double middle = body.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor());
    painter.drawEllipse(QRectF(x, middle - dotSize / 2, dotSize, dotSize));
    x += dotSize + spacing;
    const QFont font = labelFont();
    const QString text = pillLabel();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    painter.setFont(font);
    painter.setPen(zarnQColor(ZarnGlassTokens::textPrimary));
    // The extra unit of width guards the last glyph against clipping by rounding; x moves on by
    // the measured width alone.
    painter.drawText(QRectF(x, 0, textWidth + 1, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += textWidth + spacing;
    if (showsWarningMark()) {
        // The colour follows health alone, so a mark caused by a low balance or a budget warning
        // stays in the warning colour unless health is critical.
        const QColor mark = zarnQColor(store_->healthStatus() == ZarnCreditsHealthStatus::critical
                                           ? ZarnGlassTokens::danger
                                           : ZarnGlassTokens::warning);
        ZarnSymbols::paint(painter, "exclamationmark.triangle.fill", QRectF(x, middle - markSize / 2, markSize, markSize),
                           mark);
    }
}

void ZarnCreditsHeaderPill::showEvent(QShowEvent*) { store_->refreshIfStale(300, {}); }

void ZarnCreditsHeaderPill::sync() {
    setToolTip(tooltipText());
    if (popover_) popover_->setLanguageOverride(language());
    // Label and mark both change the width, so the layout must ask for sizeHint() again; a repaint
    // alone would draw into the old size.
    updateGeometry();
    update();
}

void ZarnCreditsHeaderPill::togglePopover() {
    // A non-null popup_ means that it is open. close() hides it, and the event filter then resets
    // the state and both pointers.
    if (popup_) {
        popup_->close();
        return;
    }
    state_.isPopoverPresented = true;
    auto* popup = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The click that closes the popup outside does not reach the pill again.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    popover_ = new ZarnCreditsWalletPopover(store_, accent_, language(), popup);
    layout->addWidget(popover_);
    popup->installEventFilter(this);
    popover_->installEventFilter(this);
    // Set before show(), because the event filter recognises the popup by this pointer.
    popup_ = popup;
    popup->adjustSize();
    // Centres the popup under the pill with a gap of 6. For a pill 100 wide and a popup 320 wide,
    // its left edge lies at 50 - 160 = -110 from the pill's left edge.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() + 6));
    popup->move(below.x() - popup->width() / 2, below.y());
    popup->show();
    // Wrapped texts know their height once shown.
    popup->adjustSize();
}

bool ZarnCreditsHeaderPill::eventFilter(QObject* watched, QEvent* event) {
    // The popup grows and shrinks with its content (an opened editor, a sign-in row).
    if (watched == popover_ && event->type() == QEvent::LayoutRequest && popup_) popup_->adjustSize();
    // Hide arrives both for a click outside and for close(), so the cleanup lives here alone. The
    // popup is still handling this event, hence deleteLater() and not an immediate delete.
    if (watched == popup_ && event->type() == QEvent::Hide) {
        state_.isPopoverPresented = false;
        popup_->deleteLater();
        popup_ = nullptr;
        popover_ = nullptr;
    }
    // Events are passed on and not swallowed, so popup and popover still handle them themselves.
    return QAbstractButton::eventFilter(watched, event);
}
