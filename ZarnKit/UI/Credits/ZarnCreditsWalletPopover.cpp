/*
 * Builds the wallet panel and keeps it in step with a shared ZarnCreditsViewStore. build() creates
 * the whole body in one language, holding both the signed-in wallet and the signed-out invitation;
 * sync() then writes the store's values into it and shows one of the two. A change in the store or
 * in the language leads to sync(), which goes back to build() when the body's language no longer
 * fits. Button clicks only call the store, so the widgets are updated in sync() and not in the
 * click handlers.
 */
#include "ZarnKit/UI/Credits/ZarnCreditsWalletPopover.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetEditorBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetSummaryBlock.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsAuthBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::qt;
using ZarnKitViewParts::label;

namespace {

QFont tabular(double points, QFont::Weight weight) {
    QFont font = ZarnFonts::system(points, weight);
    // DejaVu and the system fonts draw digits of equal width already.
    return font;
}

} // namespace

ZarnCreditsWalletPopover::ZarnCreditsWalletPopover(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor,
                                                   std::optional<ZarnLanguage> language, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), accent_(accentColor), languageOverride_(language) {
    setFixedWidth(352);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    // Comes before the connections because sync() uses the widgets made here without checking for
    // null. build() ends with a sync(), so the panel shows the store's state before the first
    // signal arrives.
    build();
    storeConnection_ = store_->changed.connect([this] { sync(); });
    languageConnection_ = state_.languageRevisionChanged.connect([this](std::int64_t) { sync(); });
}

// The store is shared and may outlive this widget, and both callbacks hold a bare `this`, so they
// must be disconnected here.
ZarnCreditsWalletPopover::~ZarnCreditsWalletPopover() {
    store_->changed.disconnect(storeConnection_);
    state_.languageRevisionChanged.disconnect(languageConnection_);
}

// An empty value returns the panel to ZarnLanguage::current(). The body is built again only if the
// resolved language differs: overriding with the language already in use just refreshes the
// values.
void ZarnCreditsWalletPopover::setLanguageOverride(std::optional<ZarnLanguage> language) {
    languageOverride_ = language;
    sync();
}

ZarnLanguage ZarnCreditsWalletPopover::language() const {
    (void)state_.languageRevision();
    return languageOverride_.value_or(ZarnLanguage::current());
}

std::string ZarnCreditsWalletPopover::t(const char* en, const char* tr) const { return zarnText(en, tr, language()); }

QSize ZarnCreditsWalletPopover::sizeHint() const {
    QLayout* layout = this->layout();
    // Before the first show the layout may not have seen the latest visibility changes.
    layout->activate();
    // 352 must match the fixed width set in the constructor, since wrapped texts change height
    // with width. If wrapping needs 410, the size hint says 380 and the minimum is 300, the result
    // is 410. A layout without height-for-width adds 0, which the maximum ignores.
    const int wrapped = layout->hasHeightForWidth() ? layout->heightForWidth(352) : 0;
    return {352, std::max({wrapped, layout->sizeHint().height(), layout->minimumSize().height()})};
}

void ZarnCreditsWalletPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor ground(18, 21, 40);
    ground.setAlphaF(0.97f);
    painter.fillRect(rect(), ground);
}

// Leaves it to the store whether its data is old enough to fetch again, whereas the refresh
// buttons ask for a refresh outright.
void ZarnCreditsWalletPopover::showEvent(QShowEvent*) { store_->refreshIfStale(300, {}); }

void ZarnCreditsWalletPopover::build() {
    // Takes every child widget and nested layout of the old body with it, along with the buttons'
    // click connections, so rebuilding does not stack up handlers. The member pointers into the
    // old body dangle from here on, so each of them must be assigned again before the sync() at
    // the end. On the first call body_ is null and nothing is deleted.
    delete body_;
    // Must be set before the final sync(), which would otherwise see a language change and call
    // build() again without end.
    builtLanguage_ = language();
    const ZarnLanguage language = builtLanguage_;
    body_ = new QWidget;
    root_->addWidget(body_);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    dot_ = new ZarnCreditsViewParts::Dot(8, Qt::gray);
    header->addWidget(dot_);
    header->addWidget(label(t("Tindralux Credits", "Tindralux Kredisi"), ZarnFonts::system(13.5, QFont::Bold),
                            ZarnGlassTokens::textPrimary));
    header->addStretch(1);
    auto* refreshHeader = new ZarnCreditsViewParts::PlainRowButton;
    refreshHeader->setObjectName("headerRefresh");
    refreshHeader->setToolTip(qt(t("Refresh", "Yenile")));
    // Spinner and arrow sit side by side in the button, and sync() shows one of them at a time.
    refreshSpinner_ = new ZarnCreditsViewParts::Spinner(11);
    refreshHeader->add(refreshSpinner_);
    refreshSymbol_ = ZarnKitViewParts::symbolImage("arrow.clockwise", 12, zarnQColor(ZarnGlassTokens::textSecondary));
    refreshHeader->add(refreshSymbol_);
    refreshHeader_ = refreshHeader;
    header->addWidget(refreshHeader);
    stack->addLayout(header);
    connect(refreshHeader, &QAbstractButton::clicked, this, [this] { store_->refresh({}); });

    // Groups all signed-in content in one widget, so that sync() can show or hide it with a single
    // call.
    wallet_ = new QWidget;
    auto* wallet = new QVBoxLayout(wallet_);
    wallet->setContentsMargins(0, 0, 0, 0);
    wallet->setSpacing(12);
    auto* card = new ZarnKitViewParts::FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 10,
                                                   zarnQColor(ZarnGlassTokens::borderSubtle));
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(10, 10, 10, 10);
    cardStack->setSpacing(4);
    auto* balanceRow = new QHBoxLayout;
    balanceRow->setSpacing(8);
    QFont balanceFont = tabular(22, QFont::Bold);
    balance_ = label("", balanceFont, ZarnGlassTokens::textPrimary);
    balance_->setObjectName("balance");
    balanceRow->addWidget(balance_, 0, Qt::AlignBottom);
    dollars_ = label("", tabular(11.5, QFont::Normal), ZarnGlassTokens::textSecondary);
    dollars_->setObjectName("dollars");
    // Sits on the balance's baseline.
    dollars_->setContentsMargins(0, 0, 0, QFontMetrics(balanceFont).descent() - QFontMetrics(dollars_->font()).descent());
    // Both labels are aligned at the bottom, which the margin above relies on. With descents of 5
    // and 3 pixels, the margin of 2 lifts the smaller text until the baselines meet.
    balanceRow->addWidget(dollars_, 0, Qt::AlignBottom);
    balanceRow->addStretch(1);
    cardStack->addLayout(balanceRow);
    auto* accountRow = new QHBoxLayout;
    accountRow->setSpacing(6);
    email_ = new ZarnCreditsViewParts::ElidedLabel("", ZarnFonts::system(11.5),
                                                         zarnQColor(ZarnGlassTokens::textSecondary));
    email_->setObjectName("email");
    // The stretch gives the address all spare width; when that runs short the address is shortened
    // in the middle and the held amount stays readable.
    accountRow->addWidget(email_, 1);
    held_ = label("", tabular(10.5, QFont::Normal), ZarnGlassTokens::textMuted);
    held_->setObjectName("held");
    accountRow->addWidget(held_);
    cardStack->addLayout(accountRow);
    wallet->addWidget(card);

    // Keeps a fixed place between card and divider for the summary, which sync() replaces each
    // time it fills the wallet.
    summaryHost_ = new QVBoxLayout;
    summaryHost_->setContentsMargins(0, 0, 0, 0);
    // The previous summary was deleted with the old body. sync() deletes whatever summary_ points
    // to, so an old pointer left here would be deleted twice.
    summary_ = nullptr;
    wallet->addLayout(summaryHost_);
    wallet->addWidget(ZarnCreditsViewParts::divider(zarnQColor(ZarnGlassTokens::borderSubtle)));
    wallet->addWidget(new ZarnAppBudgetEditorBlock(store_, language));
    wallet->addWidget(ZarnCreditsViewParts::divider(zarnQColor(ZarnGlassTokens::borderSubtle)));

    auto* actions = new QWidget;
    auto* flow = new ZarnFlowLayout(7, 7, actions);
    auto* topUp = new ZarnButton(qt(t("Top Up ↗", "Kredi Yükle ↗")), ZarnPrimaryButtonStyle{});
    topUp->setObjectName("topUp");
    flow->addWidget(topUp);
    portal_ = new ZarnButton(qt(t("Manage in Portal ↗", "Portalda Yönet ↗")), ZarnGlassButtonStyle{false});
    portal_->setObjectName("portal");
    flow->addWidget(portal_);
    refresh_ = new ZarnButton(qt(t("Refresh", "Yenile")), ZarnGlassButtonStyle{false});
    refresh_->setObjectName("refresh");
    flow->addWidget(refresh_);
    auto* signOut = new ZarnButton(qt(t("Sign Out", "Çıkış")), ZarnGlassButtonStyle{false});
    signOut->setObjectName("signOut");
    flow->addWidget(signOut);
    wallet->addWidget(actions);
    stack->addWidget(wallet_);
    // The local variable `language` hides the method of the same name, hence `this->`. The method
    // is asked at the time of the click.
    connect(topUp, &QAbstractButton::clicked, this, [this] { store_->openTopUpPage(this->language()); });
    connect(portal_, &QAbstractButton::clicked, this, [this] { store_->openBudgetsPage(this->language()); });
    connect(refresh_, &QAbstractButton::clicked, this, [this] { store_->refresh({}); });
    connect(signOut, &QAbstractButton::clicked, this, [this] { store_->signOut({}); });

    invitation_ = label(t("Connect your Tindralux account once to share AI credits and per-app spending limits "
                          "across all your devices.",
                          "Tek seferde Tindralux hesabınızı bağlayarak tüm cihazlarınızda ortak AI kredisi ve uygulama "
                          "bazlı harcama limiti kullanın."),
                        ZarnFonts::system(11.5), ZarnGlassTokens::textSecondary, true);
    invitation_->setObjectName("invitation");
    stack->addWidget(invitation_);

    // One sign-in block for both layouts: after the wallet's actions, or under the invitation.
    stack->addWidget(new ZarnCreditsAuthBlock(store_, accent_, language, true));

    const auto channel = ZarnDistributionChannel::current();
    // The divider lives in the same widget as the link buttons, so it disappears with them when
    // sync() hides the group.
    invitationLinks_ = new QWidget;
    auto* links = new QVBoxLayout(invitationLinks_);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(12);
    links->addWidget(ZarnCreditsViewParts::divider(zarnQColor(ZarnGlassTokens::borderSubtle)));
    auto* linkButtons = new QWidget;
    auto* linkFlow = new ZarnFlowLayout(7, 7, linkButtons);
    // These buttons are created only if the channel allows them. If it allows neither, the flow
    // stays empty and sync() keeps the group hidden.
    if (channel.allowsExternalWebTopUpLinks()) {
        auto* button = new ZarnButton(qt(t("Top Up ↗", "Kredi Yükle ↗")), ZarnGlassButtonStyle{false});
        button->setObjectName("linkTopUp");
        linkFlow->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this] { store_->openTopUpPage(this->language()); });
    }
    if (channel.allowsExternalPortalManagementLinks()) {
        auto* button = new ZarnButton(qt(t("Manage in Portal ↗", "Portalda Yönet ↗")), ZarnGlassButtonStyle{false});
        button->setObjectName("linkPortal");
        linkFlow->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this] { store_->openBudgetsPage(this->language()); });
    }
    links->addWidget(linkButtons);
    stack->addWidget(invitationLinks_);

    // Belongs to neither the wallet nor the invitation, so an error can show whether or not the
    // user is signed in.
    errorRow_ = new ZarnKitViewParts::FilledPanel(ZarnCreditsViewParts::withOpacity(zarnQColor(ZarnGlassTokens::danger), 0.16), 8);
    errorRow_->setObjectName("errorRow");
    auto* error = new QHBoxLayout(errorRow_);
    error->setContentsMargins(8, 8, 8, 8);
    error->setSpacing(6);
    auto* symbol = ZarnKitViewParts::symbolImage("exclamationmark.triangle.fill", 11, zarnQColor(ZarnGlassTokens::warning));
    // The box is one pixel taller than the 11 point symbol, and the bottom alignment uses that
    // pixel to lower the symbol beside the first line of text.
    symbol->setFixedSize(11, 12);
    symbol->setAlignment(Qt::AlignBottom);
    error->addWidget(symbol, 0, Qt::AlignTop);
    errorText_ = label("", ZarnFonts::system(11), ZarnGlassTokens::textPrimary, true);
    errorText_->setObjectName("errorText");
    error->addWidget(errorText_, 1);
    stack->addWidget(errorRow_);
    // The labels above were created empty and nothing has been hidden yet; this fills them and
    // picks the visible parts.
    sync();
}

void ZarnCreditsWalletPopover::sync() {
    const ZarnLanguage language = this->language();
    // Every label is resolved when built: a new language builds the body again.
    if (language != builtLanguage_) {
        // build() ends with its own sync(), which finds the languages equal and does the rest, so
        // nothing is left to do here.
        build();
        return;
    }
    dot_->setColor(ZarnCreditsViewParts::healthColor(store_->healthStatus()));
    const bool refreshing = store_->isRefreshing();
    // Visibility also drives the animation: the spinner's show and hide events start and stop its
    // timer.
    refreshSpinner_->setVisible(refreshing);
    refreshSymbol_->setVisible(!refreshing);
    // Both refresh buttons are blocked while a refresh runs, so this panel cannot start a second
    // one.
    refreshHeader_->setEnabled(!refreshing);
    refresh_->setEnabled(!refreshing);

    const auto profile = store_->profile();
    // Being signed in is not enough: until a profile is there the invitation stays up. The
    // condition also guards each use of `profile` below.
    const bool showWallet = store_->isSignedIn() && profile;
    wallet_->setVisible(showWallet);
    invitation_->setVisible(!showWallet);
    const auto channel = ZarnDistributionChannel::current();
    invitationLinks_->setVisible(!showWallet &&
                                 (channel.allowsExternalWebTopUpLinks() || channel.allowsExternalPortalManagementLinks()));
    portal_->setVisible(channel.allowsExternalPortalManagementLinks());
    // While the wallet is hidden its labels keep their last texts; they are written again in the
    // same call that shows it.
    if (showWallet) {
        balance_->setText(qt(ZarnCreditsUIFormatter::formatCredits(profile->creditsAvailable(), language) + " " +
                             zarnText("cr", "kr", language)));
        dollars_->setText(qt(ZarnCreditsUIFormatter::approximateDollarsText(profile->availableUSD())));
        const std::string email = profile->email.value_or("");
        email_->setText(qt(email));
        // A missing address has become an empty string by now, so both cases hide the label.
        email_->setVisible(!email.empty());
        // A hold of 0 micros hides the label and 1 is enough to show it.
        held_->setVisible(profile->heldMicros >= 1);
        held_->setText(qt("· " + t("Held", "Bloke") + ": " +
                          ZarnCreditsUIFormatter::formatCredits(profile->creditsHeld(), language)));
        // The summary gets its figures through its constructor, so it is replaced rather than
        // updated. Deleting it also takes it out of summaryHost_, which therefore holds one at
        // most; on the first pass the pointer is null and the delete does nothing.
        delete summary_;
        summary_ = new ZarnAppBudgetSummaryBlock(store_->currentAppName(), store_->currentAppBudget(),
                                                 store_->budgetWarnings(), language);
        summaryHost_->addWidget(summary_);
    }
    const auto error = store_->lastError();
    // A missing error and an empty one both hide the row. Without an error the old text stays in
    // the hidden label.
    errorRow_->setVisible(error && !error->empty());
    if (error) errorText_->setText(qt(*error));
}
