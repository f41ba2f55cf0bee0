/*
 * Builds and keeps up to date a settings card of five stacked sections: account, quick model
 * picks, a model browser, provider and key, and advanced fields. build() creates the lasting
 * widgets and wires their signals; sync() then copies the host's configuration, the two shared
 * stores and the card's own view state into them and refills the parts whose content varies. An
 * edit by the user changes the configuration or the view state first and lets sync() show the
 * result. Configuration edits go through writeConfig(), which also tells the host. A change of
 * language makes sync() run build() again.
 */
#include "ZarnKit/UI/Credits/ZarnAIUnifiedSettingsCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Design/ZarnAIUnifiedSettingsCardModel.hpp"
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetEditorBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetSummaryBlock.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsAuthBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace Model = ZarnAIUnifiedSettingsCardModel;
using ZarnCreditsViewParts::CapsuleLabel;
using ZarnCreditsViewParts::PanelButton;
using ZarnCreditsViewParts::PlainRowButton;
using ZarnCreditsViewParts::qt;
using ZarnCreditsViewParts::withOpacity;
using ZarnKitViewParts::label;
using ZarnKitViewParts::symbolImage;

namespace {

QColor token(const ZarnColor& color) { return zarnQColor(color); }

// Changes a copy of the palette and sets it back, because palette() hands out a const reference.
// Only WindowText is touched, the role a QLabel draws its text in, so the other colours stay as
// they were.
void setTextColor(QLabel* target, const QColor& color) {
    QPalette palette = target->palette();
    palette.setColor(QPalette::WindowText, color);
    target->setPalette(palette);
}

// The colour is baked into the pixmap, so a new colour or a turned flag needs another call; sync()
// makes one for each chevron on every pass.
void setChevron(QLabel* target, bool open, double points, const ZarnColor& color) {
    target->setPixmap(
        QPixmap::fromImage(ZarnSymbols::image(open ? "chevron.down" : "chevron.right", points, token(color))));
}

// The field is created without a parent. The caller has to add it to a widget's layout, which then
// takes ownership.
QLineEdit* glassField(const QString& placeholder, const QFont& font) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setFont(font);
    field->setTextMargins(9, 6, 9, 6);
    // HexArgb writes the alpha into the colour, which the default name() would drop: white at
    // alpha 128 becomes #80ffffff, and the style sheet reads it as half transparent.
    field->setStyleSheet(QString("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; }")
                             .arg(token(ZarnGlassTokens::surface2).name(QColor::HexArgb),
                                  token(ZarnGlassTokens::borderSubtle).name(QColor::HexArgb),
                                  token(ZarnGlassTokens::textPrimary).name(QColor::HexArgb)));
    return field;
}

// saveKey() and the enabled state of its button both go through this, so the button is never
// enabled for input that saveKey() would turn down as blank.
std::string trimmed(const std::string& text) { return ZarnUnicodeText::trimmed(text); }

} // namespace

// The host is moved into the card, while the stores are shared with whoever else holds them.
// build() runs first and ends in a sync(), so the card is complete and filled before any signal
// can reach it.
ZarnAIUnifiedSettingsCard::ZarnAIUnifiedSettingsCard(Host host, std::shared_ptr<ZarnCreditsViewStore> creditsStore,
                                                     std::shared_ptr<ZarnAICatalogViewStore> catalogStore,
                                                     QWidget* parent)
    : QWidget(parent), host_(std::move(host)), credits_(std::move(creditsStore)), catalog_(std::move(catalogStore)) {
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    build();
    // The order is credits, catalog, state; the destructor disconnects by index and relies on it.
    // Each signal leads to a full sync() rather than a partial update.
    connections_ = {credits_->changed.connect([this] { sync(); }), catalog_->changed.connect([this] { sync(); }),
                    state_.changed.connect([this] { sync(); })};
    // The new revision number itself is ignored: sync() compares the language with the one the
    // widgets were built in and rebuilds only when they differ.
    state_.languageRevisionChanged.connect([this](std::int64_t) { sync(); });
}

// The stores are shared and can outlive the card. Their handlers hold a bare this, so a connection
// left behind would call into a destroyed card at the next change.
ZarnAIUnifiedSettingsCard::~ZarnAIUnifiedSettingsCard() {
    credits_->changed.disconnect(connections_[0]);
    catalog_->changed.disconnect(connections_[1]);
    state_.changed.disconnect(connections_[2]);
}

// A language fixed by the host wins over the current one. The result is worked out at each call
// and not stored, which is how sync() can notice a change by comparing it with builtLanguage_.
ZarnLanguage ZarnAIUnifiedSettingsCard::language() const {
    (void)state_.languageRevision();
    return host_.language.value_or(ZarnLanguage::current());
}

// The text is chosen at the moment of the call. Labels that build() fills this way keep their
// wording until the next build(), while those written in sync() are refreshed on each pass.
std::string ZarnAIUnifiedSettingsCard::t(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, language());
}

// Merges the catalog document and the local models found so far into one list, made anew at each
// call. sync() calls it once and hands the same list to the picks, the browser and the counts, so
// these agree within a pass.
std::vector<ZarnUnifiedModelRowItem> ZarnAIUnifiedSettingsCard::rows() const {
    return ZarnUnifiedCatalogBuilder::buildRows(catalog_->document(), catalog_->discoveredLocalModels(), language());
}

// The answer depends on the configuration as well as on the saved origin, so it may change when
// the user edits the endpoint or the provider although the stored key is the same.
bool ZarnAIUnifiedSettingsCard::showsSavedKey() const {
    return Model::savedKeyApplies(host_.savedAPIKeyOrigin, host_.config);
}

// The host reports here which address the stored key belongs to, or none. saveKey() and clearKey()
// do not set this value, so the saved mark follows the host's report and not the success of the
// click.
void ZarnAIUnifiedSettingsCard::setSavedAPIKeyOrigin(std::optional<std::string> origin) {
    host_.savedAPIKeyOrigin = std::move(origin);
    sync();
}

// For changes that come from the host. It does not call onConfigChanged, so a host that answers
// that callback by calling setConfig() does not start a loop.
void ZarnAIUnifiedSettingsCard::setConfig(ZarnAIConfig config) {
    host_.config = std::move(config);
    sync();
}

// For changes made in the card. The new value is stored before the host is told, so a handler that
// looks at the card finds it already in place. The callback is optional; without it the edit still
// takes effect here.
void ZarnAIUnifiedSettingsCard::writeConfig(ZarnAIConfig config) {
    host_.config = std::move(config);
    if (host_.onConfigChanged) host_.onConfigChanged(host_.config);
    sync();
}

// The callback holds its own reference to the catalog store and no pointer to the card, so it can
// still run after the card is gone.
void ZarnAIUnifiedSettingsCard::showEvent(QShowEvent*) {
    // The catalog refresh waits for the account's.
    credits_->refreshIfStale(300, [catalog = catalog_] { catalog->refresh(false, true); });
}

// Wraps content in a glass card with a clickable header. flag points to the bool in the view state
// that says whether the section is open; the header's label pointers go back through chevron and
// titleLabel, since sync() sets their look. The function does not hide the content itself: that
// too is left to sync().
QWidget* ZarnAIUnifiedSettingsCard::disclosure(const std::string& title, bool ZarnAIUnifiedSettingsUIState::*flag,
                                               QWidget* content, QLabel** chevron, QLabel** titleLabel) {
    auto* inner = new QWidget;
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* header = new PlainRowButton;
    header->row()->setSpacing(7);
    *chevron = new QLabel;
    (*chevron)->setFixedSize(12, 11);
    header->add(*chevron);
    *titleLabel = label(title, ZarnFonts::system(12, QFont::DemiBold), ZarnGlassTokens::textSecondary);
    header->add(*titleLabel);
    header->addStretch();
    stack->addWidget(header);
    stack->addWidget(content);
    connect(header, &QAbstractButton::clicked, this, [this, flag] {
        // The flag is a plain bool, so writing it emits nothing; without the explicit sync() the
        // section would not open or close until some other change came along.
        state_.*flag = !(state_.*flag);
        sync();
    });
    return new ZarnGlassCard(12, 14, inner);
}

// Makes the whole widget tree under body_, and drops the former one first, because most fixed
// texts are set only here and cannot change language afterwards. Open sections survive a rebuild,
// since their flags live in state_. The host layouts are left empty for sync() to fill.
void ZarnAIUnifiedSettingsCard::build() {
    delete body_;
    // This has to be set before the sync() at the end. sync() calls build() whenever the two
    // languages differ, so a stale value here would make them call each other without end.
    builtLanguage_ = language();
    body_ = new QWidget;
    root_->addWidget(body_);
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    const QColor accent = host_.accentColor;

    // 1. Account and credits.
    {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        healthDot_ = new ZarnCreditsViewParts::Dot(9, Qt::gray);
        header->addWidget(healthDot_);
        header->addWidget(label(t("1. Tindralux Account (Easiest Way)", "1. Tindralux Hesabı (En Kolay Yol)"),
                                ZarnFonts::system(13.5, QFont::Bold), ZarnGlassTokens::textPrimary));
        header->addStretch(1);
        refreshSpinner_ = new ZarnCreditsViewParts::Spinner(11);
        header->addWidget(refreshSpinner_);
        refresh_ = new ZarnButton(qt(t("Refresh", "Yenile")), ZarnGlassButtonStyle{false});
        refresh_->setObjectName("accountRefresh");
        refresh_->setSymbol("arrow.clockwise");
        header->addWidget(refresh_);
        connect(refresh_, &QAbstractButton::clicked, this, [this] { credits_->refresh({}); });
        notConnected_ = new CapsuleLabel(qt(t("Not connected", "Bağlı değil")), ZarnFonts::system(11, QFont::Medium),
                                         token(ZarnGlassTokens::textSecondary), token(ZarnGlassTokens::surface2), 9, 3);
        notConnected_->setObjectName("notConnected");
        header->addWidget(notConnected_);
        column->addLayout(header);

        // The signed-in and signed-out panes are both built up front, and sync() shows exactly one
        // of them, so signing in or out needs no rebuild.
        signedIn_ = new QWidget;
        auto* signedIn = new QVBoxLayout(signedIn_);
        signedIn->setContentsMargins(0, 0, 0, 0);
        signedIn->setSpacing(12);
        auto* balanceRow = new QHBoxLayout;
        balanceRow->setSpacing(12);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(3);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        balance_ = label("", ZarnFonts::system(21, QFont::Bold), ZarnGlassTokens::textPrimary);
        balance_->setObjectName("cardBalance");
        line->addWidget(balance_, 0, Qt::AlignBottom);
        dollars_ = label("", ZarnFonts::system(12), ZarnGlassTokens::textSecondary);
        dollars_->setObjectName("cardDollars");
        line->addWidget(dollars_, 0, Qt::AlignBottom);
        line->addStretch(1);
        figures->addLayout(line);
        email_ = label("", ZarnFonts::system(11.5), ZarnGlassTokens::textSecondary);
        figures->addWidget(email_);
        balanceRow->addLayout(figures, 1);
        auto* walletButtons = new QWidget;
        auto* flow = new ZarnFlowLayout(6, 6, walletButtons);
        auto* topUp = new ZarnButton(qt(t("Top Up ↗", "Kredi Yükle ↗")), ZarnPrimaryButtonStyle{});
        flow->addWidget(topUp);
        spending_ = new ZarnButton(qt(t("Spending ↗", "Harcama Özeti ↗")), ZarnGlassButtonStyle{false});
        spending_->setObjectName("spending");
        flow->addWidget(spending_);
        auto* signOut = new ZarnButton(qt(t("Sign Out", "Çıkış")), ZarnGlassButtonStyle{false});
        flow->addWidget(signOut);
        balanceRow->addWidget(walletButtons);
        signedIn->addLayout(balanceRow);
        // These handlers only ask the store to act and do not call sync(). What the card shows
        // follows when the store signals a change.
        connect(topUp, &QAbstractButton::clicked, this, [this] { credits_->openTopUpPage(language()); });
        connect(spending_, &QAbstractButton::clicked, this, [this] { credits_->openBudgetsPage(language()); });
        connect(signOut, &QAbstractButton::clicked, this, [this] { credits_->signOut({}); });
        // Stays empty here; sync() clears and refills it, as the budget and its warnings can
        // differ from pass to pass.
        summaryHost_ = new QVBoxLayout;
        summaryHost_->setSpacing(12);
        signedIn->addLayout(summaryHost_);
        auto* toggle = new PlainRowButton;
        toggle->setObjectName("budgetToggle");
        toggle->row()->setSpacing(5);
        budgetChevron_ = new QLabel;
        budgetChevron_->setFixedSize(10, 10);
        toggle->add(budgetChevron_);
        toggle->add(label(t("Spending limits & low-balance alerts", "Harcama limiti ve düşük bakiye uyarısı"),
                          ZarnFonts::system(11.5, QFont::Medium), ZarnGlassTokens::textSecondary));
        toggle->addStretch();
        signedIn->addWidget(toggle);
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            state_.showBudgetEditor = !state_.showBudgetEditor;
            sync();
        });
        // Unlike the summary above it, the editor is made once per build and only shown or hidden
        // by sync(), so a store update does not replace it while someone is typing. Its language
        // is fixed here, which is one more reason for a rebuild when the language changes.
        budgetEditor_ = new ZarnAppBudgetEditorBlock(credits_, builtLanguage_);
        signedIn->addWidget(budgetEditor_);
        column->addWidget(signedIn_);

        signedOut_ = new QWidget;
        auto* signedOut = new QVBoxLayout(signedOut_);
        signedOut->setContentsMargins(0, 0, 0, 0);
        signedOut->setSpacing(12);
        signedOut->addWidget(label(t("Use all AI models right away with one account — no API keys or technical setup needed.",
                                     "API anahtarı veya teknik kurulum gerekmeden tek hesapla tüm AI modellerini hemen kullanın."),
                                   ZarnFonts::system(12), ZarnGlassTokens::textSecondary, true));
        signedOut->addWidget(new ZarnCreditsAuthBlock(credits_, accent, builtLanguage_, false));
        column->addWidget(signedOut_);

        errorBanner_ = new ZarnKitViewParts::FilledPanel(withOpacity(token(ZarnGlassTokens::danger), 0.16), 8);
        errorBanner_->setObjectName("accountError");
        auto* error = new QHBoxLayout(errorBanner_);
        error->setContentsMargins(9, 9, 9, 9);
        error->setSpacing(6);
        error->addWidget(symbolImage("exclamationmark.triangle.fill", 11, token(ZarnGlassTokens::warning)), 0, Qt::AlignTop);
        errorText_ = label("", ZarnFonts::system(11.5), ZarnGlassTokens::textPrimary, true);
        error->addWidget(errorText_, 1);
        // The banner sits below both panes and not inside one, so an error is visible whether or
        // not the user is signed in.
        column->addWidget(errorBanner_);
        stack->addWidget(new ZarnGlassCard(16, 14, inner));
    }

    // 2. Quick picks.
    {
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(11);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(label(t("2. Quick Model Selection", "2. Hızlı Model Seçimi"), ZarnFonts::system(13.5, QFont::Bold),
                                ZarnGlassTokens::textPrimary));
        titles->addWidget(label(t("Not sure which to pick? Auto selects the best model for each task.",
                                  "Emin değilseniz Otomatik seçeneği sizin için en uygun modeli seçer."),
                                ZarnFonts::system(11.5), ZarnGlassTokens::textSecondary, true));
        header->addLayout(titles, 1);
        header->addSpacing(6);
        auto* capsule = new CapsuleLabel("", ZarnFonts::system(11, QFont::DemiBold), accent, withOpacity(accent, 0.14), 9, 4);
        capsule->setColors(accent, withOpacity(accent, 0.14), withOpacity(accent, 0.35));
        // sync() finds the capsule by this name to write the active model into it. If the name
        // changed in only one of the two places, the capsule would stay empty.
        capsule->setObjectName("activeCapsule");
        header->addWidget(capsule, 0, Qt::AlignTop);
        activeCapsule_ = nullptr;
        column->addLayout(header);
        tilesHost_ = new QVBoxLayout;
        column->addLayout(tilesHost_);
        stack->addWidget(new ZarnGlassCard(16, 14, inner));
    }

    // 3. Model browser.
    {
        browserContent_ = new QWidget;
        auto* column = new QVBoxLayout(browserContent_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* searchRow = new ZarnKitViewParts::FilledPanel(token(ZarnGlassTokens::surface2), 9,
                                                            token(ZarnGlassTokens::borderSubtle));
        auto* search = new QHBoxLayout(searchRow);
        search->setContentsMargins(10, 7, 10, 7);
        search->setSpacing(6);
        search->addWidget(symbolImage("magnifyingglass", 12, token(ZarnGlassTokens::textMuted)));
        search_ = new QLineEdit;
        search_->setObjectName("modelSearch");
        search_->setFrame(false);
        search_->setFont(ZarnFonts::system(12));
        search_->setPlaceholderText(qt(t("Search models (ChatGPT, Claude, Gemini, free…)",
                                         "Model ara (ChatGPT, Claude, Gemini, ücretsiz…)")));
        search_->setStyleSheet(QString("QLineEdit { background: transparent; border: none; color: %1; }")
                                   .arg(token(ZarnGlassTokens::textPrimary).name(QColor::HexArgb)));
        search->addWidget(search_, 1);
        clearSearch_ = new ZarnButton("", ZarnGlassButtonStyle{false});
        clearSearch_->setObjectName("clearSearch");
        clearSearch_->setSymbol("xmark.circle.fill");
        search->addWidget(clearSearch_);
        column->addWidget(searchRow);
        // textEdited fires for the user's typing only, not for clear() or setText(). Each
        // keystroke stores the query and filters the list again through sync().
        connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
            state_.searchQuery = text.toStdString();
            sync();
        });
        connect(clearSearch_, &QAbstractButton::clicked, this, [this] {
            // The query and the field are cleared separately, because clear() does not emit
            // textEdited and so would leave the old query filtering the list.
            state_.searchQuery.clear();
            search_->clear();
            sync();
        });
        chipsHost_ = new QVBoxLayout;
        column->addLayout(chipsHost_);
        listHost_ = new QVBoxLayout;
        column->addLayout(listHost_);
        // The title is empty here because it carries the number of models, which sync() writes
        // once the rows are known.
        stack->addWidget(disclosure("", &ZarnAIUnifiedSettingsUIState::showAllModels, browserContent_, &browserChevron_,
                                    &browserTitle_));
    }

    // 4. Own key and providers.
    {
        ownKeyContent_ = new QWidget;
        auto* column = new QVBoxLayout(ownKeyContent_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(11);
        auto* header = new QHBoxLayout;
        header->addWidget(label(t("Choose whether to use Tindralux Credits, your own API key, or local Ollama.",
                                  "Tindralux kredisi yerine kendi API anahtarınızı veya yerel Ollama motorunu seçebilirsiniz."),
                                ZarnFonts::system(11.5), ZarnGlassTokens::textSecondary, true),
                          1);
        // The button exists only if the host gave a handler by the time of the build, which is why
        // the click calls the handler without testing it.
        if (host_.onConnectCogitra) {
            auto* cogitra = new ZarnButton(qt(t("Connect Cogitra", "Cogitra Bağla")), ZarnGlassButtonStyle{false});
            cogitra->setObjectName("connectCogitra");
            cogitra->setSymbol("bolt.fill");
            header->addWidget(cogitra);
            connect(cogitra, &QAbstractButton::clicked, this, [this] { host_.onConnectCogitra(); });
        }
        column->addLayout(header);
        providerTilesHost_ = new QVBoxLayout;
        column->addLayout(providerTilesHost_);

        keyBlock_ = new QWidget;
        auto* key = new QVBoxLayout(keyBlock_);
        key->setContentsMargins(0, 0, 0, 0);
        key->setSpacing(6);
        key->addWidget(ZarnCreditsViewParts::divider(token(ZarnGlassTokens::borderSubtle)));
        auto* keyHeader = new QHBoxLayout;
        keyHeader->addWidget(label(t("API Key (Linux Keyring)", "API Anahtarı (Linux Anahtarlığı)"),
                                   ZarnFonts::system(11.5, QFont::DemiBold), ZarnGlassTokens::textSecondary));
        keyHeader->addStretch(1);
        savedMark_ = ZarnKitViewParts::symbolLabel("checkmark.shield.fill", t("Saved securely", "Güvenle kayıtlı"),
                                                   ZarnFonts::system(11, QFont::Medium), token(ZarnGlassTokens::success));
        savedMark_->setObjectName("savedMark");
        keyHeader->addWidget(savedMark_);
        key->addLayout(keyHeader);
        auto* entry = new QHBoxLayout;
        entry->setSpacing(8);
        keyField_ = glassField("", ZarnFonts::system(12.5));
        keyField_->setObjectName("apiKeyField");
        keyField_->setEchoMode(QLineEdit::Password);
        entry->addWidget(keyField_, 1);
        saveKey_ = new ZarnButton(qt(t("Save Key", "Kaydet")), ZarnPrimaryButtonStyle{});
        saveKey_->setObjectName("saveKey");
        entry->addWidget(saveKey_);
        clearKey_ = new ZarnButton(qt(t("Clear", "Temizle")), ZarnGlassButtonStyle{false});
        clearKey_->setObjectName("clearKey");
        entry->addWidget(clearKey_);
        key->addLayout(entry);
        keyFeedback_ = label("", ZarnFonts::system(11), ZarnGlassTokens::success, true);
        keyFeedback_->setObjectName("keyFeedback");
        key->addWidget(keyFeedback_);
        column->addWidget(keyBlock_);
        // The typed key is kept in the view state, where saveKey() reads it. The sync() after each
        // keystroke is what enables the save button as soon as the input is more than blanks.
        connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& text) {
            state_.apiKeyInput = text.toStdString();
            sync();
        });
        // Return ends the edit only; the button saves.
        connect(keyField_, &QLineEdit::returnPressed, keyField_, &QWidget::clearFocus);
        connect(saveKey_, &QAbstractButton::clicked, this, [this] { saveKey(); });
        connect(clearKey_, &QAbstractButton::clicked, this, [this] { clearKey(); });

        creditsRow_ = new QWidget;
        auto* creditsRow = new QHBoxLayout(creditsRow_);
        creditsRow->setContentsMargins(0, 0, 0, 0);
        creditsRow->setSpacing(6);
        creditsRowIcon_ = new QLabel;
        creditsRowIcon_->setFixedSize(12, 12);
        creditsRow->addWidget(creditsRowIcon_);
        creditsRowText_ = label("", ZarnFonts::system(11.5), ZarnGlassTokens::textSecondary, true);
        creditsRowText_->setObjectName("creditsRowText");
        creditsRow->addWidget(creditsRowText_, 1);
        column->addWidget(creditsRow_);
        stack->addWidget(disclosure(t("Use my own API key / provider (Optional)",
                                      "Kendi API anahtarımı kullanmak istiyorum (İsteğe bağlı)"),
                                    &ZarnAIUnifiedSettingsUIState::showOwnKeySection, ownKeyContent_, &ownKeyChevron_,
                                    &ownKeyTitle_));
    }

    // 5. Advanced settings.
    {
        advancedContent_ = new QWidget;
        auto* column = new QVBoxLayout(advancedContent_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto* status = new QHBoxLayout;
        status->setSpacing(8);
        catalogStatus_ = label("", ZarnFonts::system(11), ZarnGlassTokens::textSecondary);
        catalogStatus_->setObjectName("catalogStatus");
        status->addWidget(catalogStatus_, 1);
        updateCatalog_ = new ZarnButton(qt(t("Update Model List", "Model Listesini Güncelle")), ZarnGlassButtonStyle{false});
        updateCatalog_->setObjectName("updateCatalog");
        status->addWidget(updateCatalog_);
        column->addLayout(status);
        connect(updateCatalog_, &QAbstractButton::clicked, this, [this] { catalog_->refresh(true, true); });
        column->addWidget(ZarnCreditsViewParts::divider(token(ZarnGlassTokens::borderSubtle)));
        column->addWidget(label(t("Manual Endpoint & Model Override", "Manuel Uç Nokta & Model Ayarı"),
                                ZarnFonts::system(11, QFont::DemiBold), ZarnGlassTokens::textSecondary));
        // Collects both title labels so that their widths can be levelled once the rows exist.
        std::vector<QLabel*> rowTitles;
        // Adds one titled line to the column and returns its field. It captures local variables by
        // reference, so it must not be kept beyond this block.
        auto row = [&](const char* en, const char* tr, const char* name) {
            auto* line = new QHBoxLayout;
            line->setSpacing(10);
            auto* title = label(t(en, tr), ZarnFonts::system(11.5, QFont::Medium), ZarnGlassTokens::textSecondary);
            rowTitles.push_back(title);
            line->addWidget(title);
            auto* field = glassField("", ZarnFonts::monospaced(12));
            field->setObjectName(name);
            line->addWidget(field, 1);
            column->addLayout(line);
            return field;
        };
        endpoint_ = row("Endpoint", "Uç Nokta", "endpointField");
        model_ = row("Model ID", "Model Kimliği", "modelField");
        // The fields line up at 72 points, or further in where a title needs it ("Model Kimliği").
        int titleWidth = 72;
        // Two passes are needed, as the widest title is known only after all have been measured.
        // With hints of 60 and 84 the width goes from 72 to 84 and both titles get 84; with 50 and
        // 60 both get 72.
        for (QLabel* title : rowTitles) titleWidth = std::max(titleWidth, title->sizeHint().width());
        for (QLabel* title : rowTitles) title->setFixedWidth(titleWidth);
        // Each keystroke writes the whole text, as typed, into the configuration.
        connect(endpoint_, &QLineEdit::textEdited, this, [this](const QString& text) {
            // A copy is changed in one member and written back, so the rest of the configuration
            // is kept. The signal is textEdited because sync() may call setText() on this field,
            // and textChanged would then report the host's own value back to it as an edit.
            ZarnAIConfig config = host_.config;
            config.endpointURL = text.toStdString();
            writeConfig(config);
        });
        connect(model_, &QLineEdit::textEdited, this, [this](const QString& text) {
            ZarnAIConfig config = host_.config;
            config.model = text.toStdString();
            writeConfig(config);
        });
        stack->addWidget(disclosure(t("Advanced settings (Catalog sync & manual endpoint)",
                                      "Gelişmiş ayarlar (Katalog güncelleme ve özel uç nokta)"),
                                    &ZarnAIUnifiedSettingsUIState::showAdvancedSettings, advancedContent_,
                                    &advancedChevron_, &advancedTitle_));
    }
    // Fills the empty labels and host layouts and sets what is visible; until then both account
    // panes and all sections would count as shown.
    sync();
}

// Starts over with the defaults of the chosen provider. The whole configuration is replaced, so an
// endpoint or model typed by hand is lost, even when the tile clicked is the one already selected.
void ZarnAIUnifiedSettingsCard::selectProvider(ZarnAIProvider provider) {
    writeConfig(Model::providerDefaults(provider));
    // A message about a key saved or removed under the former provider would be misleading next to
    // the new one.
    state_.apiKeyFeedback.reset();
    // The browser moves to the category that suits the provider; whether local models were found
    // is passed along, as it can affect that choice.
    state_.selectedCategory = Model::categoryForProvider(provider, !catalog_->discoveredLocalModels().empty());
    // writeConfig() has already run a sync(), but before the feedback and the category changed, so
    // a second one is needed to show them.
    sync();
}

// Hands the trimmed key and its origin to the host, which does the storing. A blank key or a
// missing handler ends the call without a message, whereas a configuration without an origin
// counts as a failed save, and the handler is not called.
void ZarnAIUnifiedSettingsCard::saveKey() {
    const std::string key = trimmed(state_.apiKeyInput);
    const auto origin = Model::keyOrigin(host_.config);
    if (key.empty() || !host_.onSaveAPIKey) return;
    // A key is tied to the address it will be sent to; without one there is nothing to tie it to.
    const bool saved = origin && host_.onSaveAPIKey(key, *origin);
    showKeyOutcome(saved, t("API key saved.", "API anahtarı kaydedildi."),
                   t("The API key could not be saved to the keyring.", "API anahtarı anahtarlığa kaydedilemedi."));
}

// The host reports whether the removal worked. Success also empties the entry field through
// showKeyOutcome(), including a replacement key that was typed but not saved.
void ZarnAIUnifiedSettingsCard::clearKey() {
    if (!host_.onClearAPIKey) return;
    const bool removed = host_.onClearAPIKey();
    showKeyOutcome(removed, t("API key removed.", "API anahtarı silindi."),
                   t("The API key could not be removed from the keyring.",
                     "API anahtarı anahtarlıktan silinemedi."));
}

// Common end of saving and clearing. On success the typed key is wiped; on failure it stays, so
// the user can try again without typing it anew. The message is kept in state_ until the next
// outcome or a change of provider.
void ZarnAIUnifiedSettingsCard::showKeyOutcome(bool succeeded, std::string success, std::string failure) {
    if (succeeded) {
        // Both copies have to go: clearing the field does not emit textEdited, so the key would
        // otherwise remain in state_ and the save button would stay enabled.
        state_.apiKeyInput.clear();
        keyField_->clear();
    }
    state_.apiKeyFeedback = succeeded ? std::move(success) : std::move(failure);
    state_.apiKeyFeedbackIsError = !succeeded;
    sync();
}

// Brings every section in line with the configuration, the stores and the view state. It can be
// called at any time and as often as needed, as it replaces varying content instead of adding to
// it. It does not write to the key or search field, so typing there is left alone.
void ZarnAIUnifiedSettingsCard::sync() {
    const ZarnLanguage language = this->language();
    // This check comes first because build() deletes the widgets used below. build() ends in its
    // own sync(), so there is nothing left to do here afterwards.
    if (language != builtLanguage_) {
        build();
        return;
    }
    const QColor accent = host_.accentColor;
    const auto allRows = rows();

    // 1. Account.
    healthDot_->setColor(ZarnCreditsViewParts::healthColor(credits_->healthStatus()));
    const bool signedIn = credits_->isSignedIn();
    const bool refreshing = credits_->isRefreshing();
    // The button and the spinner take turns in the header: signed in and idle shows the button,
    // signed in and refreshing shows the spinner, and signed out shows neither.
    refresh_->setVisible(signedIn && !refreshing);
    refreshSpinner_->setVisible(signedIn && refreshing);
    refresh_->setEnabled(!refreshing);
    notConnected_->setVisible(!signedIn);
    const auto profile = credits_->profile();
    // Being signed in does not mean that a profile is there yet. The balance lines below read
    // through profile, so this pane needs both; until then the signed-out pane is shown, while the
    // capsule above goes by signedIn alone.
    const bool wallet = signedIn && profile;
    signedIn_->setVisible(wallet);
    signedOut_->setVisible(!wallet);
    // The App Store channel does not get the link to the spending page.
    spending_->setVisible(ZarnDistributionChannel::current() != ZarnDistributionChannel::appStore);
    if (wallet) {
        balance_->setText(qt(ZarnCreditsUIFormatter::formatCredits(profile->creditsAvailable(), language) + " " +
                             zarnText("cr", "kr", language)));
        dollars_->setText(qt(ZarnCreditsUIFormatter::approximateDollarsText(profile->availableUSD())));
        const std::string email = profile->email.value_or("");
        email_->setText(qt(email));
        // An account without an email hides the line, so that no empty row is left under the
        // balance.
        email_->setVisible(!email.empty());
        ZarnCreditsViewParts::clearLayout(summaryHost_);
        const auto warnings = credits_->budgetWarnings();
        const auto budget = credits_->currentAppBudget();
        // The summary and its divider appear together or not at all, so an account with neither a
        // budget nor a warning shows no stray line.
        if (!warnings.empty() || budget) {
            summaryHost_->addWidget(ZarnCreditsViewParts::divider(token(ZarnGlassTokens::borderSubtle)));
            summaryHost_->addWidget(new ZarnAppBudgetSummaryBlock(credits_->currentAppName(), budget, warnings, language));
        }
    }
    setChevron(budgetChevron_, state_.showBudgetEditor, 9.5, ZarnGlassTokens::textMuted);
    budgetEditor_->setVisible(state_.showBudgetEditor);
    const auto error = credits_->lastError();
    errorBanner_->setVisible(error && !error->empty());
    // An error that is present but empty still clears the old text, although the banner is then
    // hidden.
    if (error) errorText_->setText(qt(*error));

    // 2. Quick picks.
    if (auto* capsule = body_->findChild<CapsuleLabel*>("activeCapsule"))
        capsule->setText(qt(t("Active", "Aktif") + ": " + Model::activeName(allRows, host_.config)));
    ZarnCreditsViewParts::clearLayout(tilesHost_);
    {
        // picks has to outlive tiles, whose entries point at the optionals inside it.
        const auto picks = Model::quickPicks(allRows);
        struct Tile {
            // Points to an optional, so it is never null here; an absent pick shows as an empty
            // optional.
            const std::optional<ZarnUnifiedModelRowItem>* row;
            std::string title, badge, description;
            QColor tint;
        };
        std::vector<Tile> tiles{
            {&picks.automatic, t("Auto", "Otomatik"), t("Recommended", "Önerilen"),
             t("Picks fast models for simple tasks and strong models for complex ones.",
               "Basit işlerde hızlı, zor işlerde güçlü modeli sizin yerinize kendi seçer."),
             token(ZarnGlassTokens::success)},
            {&picks.fast, t("Fast & Economical", "Hızlı & Ekonomik"), t("Everyday", "Günlük"),
             t("Great for summaries, quick answers, and everyday tasks.",
               "Özetleme, hızlı yanıtlar ve günlük kullanım için ideal."),
             token(ZarnGlassTokens::accentCyan)},
            {&picks.capable, t("Most Capable", "En Güçlü"), t("Detailed", "Detaylı"),
             t("Best for deep analysis, coding, and complex multi-step work.",
               "Detaylı analiz, kodlama ve karmaşık görevler için."),
             accent},
            {&picks.local, t("Free (Local)", "Ücretsiz (Yerel)"),
             picks.localIsInstalled ? t("Ready on Linux", "Linux'ta Hazır") : t("Offline", "Çevrimdışı"),
             picks.localIsInstalled ? t("Runs right on your Linux computer with zero credits.",
                                        "Kredi harcamadan doğrudan bilgisayarınızda çalışır.")
                                    : t("Runs free on your Linux computer when Ollama is open.",
                                        "Ollama kuruluysa kredi harcamadan bilgisayarınızda ücretsiz çalışır."),
             token(ZarnGlassTokens::success)},
        };
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        // Counts the tiles placed, not those listed. If the fast pick is missing, the capable one
        // takes index 1 (row 0, column 1) and the local one index 2 (row 1, column 0), so the grid
        // has no gap.
        int index = 0;
        for (const Tile& tile : tiles) {
            if (!tile.row->has_value()) continue;
            // The click handler needs its own copy of the row, because picks and the list it came
            // from are gone once sync() returns.
            const ZarnUnifiedModelRowItem row = **tile.row;
            const bool selected = Model::isRowSelected(row, host_.config);
            auto* button = new PanelButton(11, 11);
            button->setObjectName("quickPick");
            button->setMinimumHeight(84);
            button->column()->setSpacing(5);
            button->setColors(selected ? withOpacity(accent, 0.16) : token(ZarnGlassTokens::surface1),
                              selected ? withOpacity(accent, 0.8) : token(ZarnGlassTokens::borderSubtle));
            auto* top = new QWidget;
            auto* topRow = new QHBoxLayout(top);
            topRow->setContentsMargins(0, 0, 0, 0);
            topRow->setSpacing(6);
            topRow->addWidget(label(tile.title, ZarnFonts::system(12.5, QFont::DemiBold), ZarnGlassTokens::textPrimary));
            topRow->addStretch(1);
            // On the selected tile the tick replaces the usual badge, and its colour changes with
            // it, so a tile shows one badge only.
            const QColor badgeTint = selected ? token(ZarnGlassTokens::success) : tile.tint;
            topRow->addWidget(new CapsuleLabel(qt(selected ? "✓ " + t("Selected", "Seçili") : tile.badge),
                                               ZarnFonts::system(10, QFont::DemiBold), badgeTint,
                                               withOpacity(badgeTint, 0.15), 6.5, 2));
            button->add(top);
            button->add(label(tile.description, ZarnFonts::system(11), ZarnGlassTokens::textSecondary, true));
            button->add(label(row.displayName, ZarnFonts::system(10.5, QFont::Medium), ZarnGlassTokens::textMuted));
            button->column()->addStretch(1);
            grid->addWidget(button, index / 2, index % 2);
            connect(button, &QAbstractButton::clicked, this, [this, row] {
                // The configuration and the catalog are read at the moment of the click, so a
                // change made since the tile was drawn is taken into account; only the row is
                // fixed.
                writeConfig(Model::applyModelSelection(row, host_.config, catalog_->document()));
            });
            ++index;
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        tilesHost_->addLayout(grid);
    }

    // 3. Browser.
    setChevron(browserChevron_, state_.showAllModels, 10.5, ZarnGlassTokens::textSecondary);
    // The number covers all rows, not just those that pass the filter, so it stays the same while
    // the user searches.
    browserTitle_->setText(qt(t("Browse & search all models (" + std::to_string(allRows.size()) + " models)",
                                "Tüm modelleri gör ve ara (" + std::to_string(allRows.size()) + " model)")));
    setTextColor(browserTitle_, token(state_.showAllModels ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textSecondary));
    browserContent_->setVisible(state_.showAllModels);
    clearSearch_->setVisible(!state_.searchQuery.empty());
    // Chips and list are rebuilt only while the section is open, which spares the work on the many
    // passes with it closed. Old contents stay behind in the hidden section and are replaced on
    // the pass that opens it.
    if (state_.showAllModels) {
        ZarnCreditsViewParts::clearLayout(chipsHost_);
        auto* chips = new QWidget;
        auto* flow = new ZarnFlowLayout(6, 6, chips);
        for (const auto category : ZarnAIModelFilterCategory::allCases()) {
            const bool selected = category == state_.selectedCategory;
            auto* chip = new PanelButton(100, 0);
            chip->setObjectName(qt("chip-" + std::string(category.rawValue())));
            chip->column()->setContentsMargins(10, 4, 10, 4);
            chip->setColors(selected ? accent : token(ZarnGlassTokens::surface2),
                            selected ? QColor(Qt::transparent) : token(ZarnGlassTokens::borderSubtle));
            chip->add(label(category.title(language), ZarnFonts::system(11, selected ? QFont::DemiBold : QFont::Medium),
                            selected ? QColor(0, 0, 0, 230) : token(ZarnGlassTokens::textPrimary)));
            flow->addWidget(chip);
            connect(chip, &QAbstractButton::clicked, this, [this, category] {
                // The category is view state, not configuration, so the host is not told; sync()
                // redraws the chips and filters the list again.
                state_.selectedCategory = category;
                sync();
            });
        }
        chipsHost_->addWidget(chips);

        ZarnCreditsViewParts::clearLayout(listHost_);
        // A row has to match the chosen category and the search text together, so a model that
        // fits the text can still be hidden by the category.
        std::vector<ZarnUnifiedModelRowItem> shown;
        for (const auto& row : allRows)
            if (row.matches(state_.selectedCategory, state_.searchQuery)) shown.push_back(row);
        // The message takes the place of the list, so an empty result does not leave a blank area
        // at the list's minimum height.
        if (shown.empty()) {
            auto* none = label(t("No models match this filter.", "Bu filtreyle eşleşen model bulunamadı."),
                               ZarnFonts::system(11.5), ZarnGlassTokens::textMuted);
            none->setObjectName("noModels");
            none->setContentsMargins(0, 12, 0, 12);
            listHost_->addWidget(none);
        } else {
            auto* list = new QWidget;
            auto* column = new QVBoxLayout(list);
            column->setContentsMargins(0, 2, 0, 2);
            column->setSpacing(6);
            for (const auto& row : shown) {
                // The same test marks the quick picks, so a model chosen there is marked in this
                // list as well.
                const bool selected = Model::isRowSelected(row, host_.config);
                auto* button = new PanelButton(9, 0);
                button->setObjectName(qt("model:" + row.id));
                button->column()->setContentsMargins(10, 8, 10, 8);
                button->column()->setSpacing(5);
                button->setColors(token(selected ? ZarnGlassTokens::surface3 : ZarnGlassTokens::surface1),
                                  selected ? withOpacity(accent, 0.8) : token(ZarnGlassTokens::borderSubtle));
                auto* top = new QWidget;
                auto* topRow = new QHBoxLayout(top);
                topRow->setContentsMargins(0, 0, 0, 0);
                topRow->setSpacing(6);
                topRow->addWidget(label(row.displayName, ZarnFonts::system(12, QFont::DemiBold), ZarnGlassTokens::textPrimary));
                // Builds the small capsules of this list in one style: the tint colours the text
                // and, at 0.14 opacity, the fill behind it.
                auto chipLabel = [](const std::string& text, const QColor& tint) {
                    return new CapsuleLabel(qt(text), ZarnFonts::system(10, QFont::Medium), tint, withOpacity(tint, 0.14), 6, 2);
                };
                if (row.isManagedAutoRouter) topRow->addWidget(chipLabel(t("Recommended", "Önerilen"), accent));
                if (row.isInstalledLocally)
                    topRow->addWidget(chipLabel(t("Ready on Linux", "Linux'ta Hazır"), token(ZarnGlassTokens::success)));
                topRow->addStretch(1);
                topRow->addWidget(label(row.vendor, ZarnFonts::system(10.5, QFont::Medium), ZarnGlassTokens::textMuted));
                if (selected) topRow->addWidget(symbolImage("checkmark.circle.fill", 13, accent));
                button->add(top);
                if (!row.summaryText.empty()) {
                    auto* summary = label(row.summaryText, ZarnFonts::system(11), ZarnGlassTokens::textSecondary, true);
                    // Limits the summary to the height of two lines plus its top margin, so that
                    // one long text does not push the other models out of view. With a line
                    // spacing of 14 and no margin the limit is 28.
                    summary->setMaximumHeight(QFontMetrics(summary->font()).lineSpacing() * 2 + summary->contentsMargins().top());
                    button->add(summary);
                }
                auto* chipRow = new QWidget;
                auto* chipFlow = new ZarnFlowLayout(5, 4, chipRow);
                // Every row gets a price chip; the memory and capability chips are added only when
                // the model yields one.
                const auto price = Model::priceBadge(row, language);
                chipFlow->addWidget(chipLabel(price.text, token(price.tint)));
                if (const auto memory = Model::memoryChip(row)) chipFlow->addWidget(chipLabel(memory->text, token(memory->tint)));
                if (const auto capability = Model::capabilityChip(row, language))
                    chipFlow->addWidget(chipLabel(capability->text, capability->accentTint ? accent : token(capability->tint)));
                button->add(chipRow);
                column->addWidget(button);
                // Takes a copy of the row, as shown and allRows end with this pass. The click then
                // follows the same path as a quick pick.
                connect(button, &QAbstractButton::clicked, this, [this, row] {
                    writeConfig(Model::applyModelSelection(row, host_.config, catalog_->document()));
                });
            }
            QScrollArea* scroll = ZarnKitViewParts::clearScrollArea(list);
            scroll->setObjectName("modelList");
            // The list scrolls inside itself between these two heights, so a long catalog does not
            // stretch the whole card.
            scroll->setMinimumHeight(160);
            scroll->setMaximumHeight(260);
            listHost_->addWidget(scroll);
        }
    }

    // 4. Own key and providers.
    setChevron(ownKeyChevron_, state_.showOwnKeySection, 10.5, ZarnGlassTokens::textSecondary);
    setTextColor(ownKeyTitle_, token(state_.showOwnKeySection ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textSecondary));
    ownKeyContent_->setVisible(state_.showOwnKeySection);
    // The tiles are rebuilt even while the section is closed; unlike the model list, there are
    // just three of them.
    ZarnCreditsViewParts::clearLayout(providerTilesHost_);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        struct ProviderTile {
            ZarnAIProvider provider;
            std::string title, subtitle, icon;
        };
        // In the App Store channel the credits tile describes a shared wallet and does not name
        // the portal's host.
        const bool appStore = ZarnDistributionChannel::current() == ZarnDistributionChannel::appStore;
        const std::vector<ProviderTile> tiles{
            {ZarnAIProvider::tindraluxCredits, t("Tindralux Credits", "Tindralux Kredisi"),
             appStore ? t("Shared Cloud Wallet", "Ortak Bulut Cüzdanı") : ZarnCreditsAccountManager::portalHostName(),
             "sparkles"},
            {ZarnAIProvider::openAI, t("Own API Key", "Kendi Anahtarım"), t("OpenAI / Compatible", "OpenAI / Uyumlu"),
             "key.fill"},
            {ZarnAIProvider::ollamaLocal, t("Local Ollama", "Yerel Ollama"), t("Free · Offline", "Ücretsiz · Çevrimdışı"),
             "desktopcomputer"},
        };
        for (const auto& tile : tiles) {
            // Goes by the provider alone, so a tile stays selected when the endpoint or the model
            // has been changed by hand.
            const bool selected = host_.config.provider == tile.provider;
            auto* button = new PanelButton(10, 10);
            button->setObjectName(qt("provider:" + std::string(tile.provider.rawValue())));
            button->column()->setSpacing(4);
            button->setColors(token(selected ? ZarnGlassTokens::surface3 : ZarnGlassTokens::surface1),
                              selected ? withOpacity(accent, 0.85) : token(ZarnGlassTokens::borderSubtle));
            auto* top = new QWidget;
            auto* topRow = new QHBoxLayout(top);
            topRow->setContentsMargins(0, 0, 0, 0);
            topRow->setSpacing(6);
            topRow->addWidget(symbolImage(tile.icon, 12, selected ? accent : token(ZarnGlassTokens::textSecondary)));
            topRow->addStretch(1);
            if (selected) topRow->addWidget(symbolImage("checkmark.circle.fill", 12, accent));
            button->add(top);
            button->add(label(tile.title, ZarnFonts::system(12, QFont::DemiBold), ZarnGlassTokens::textPrimary));
            button->add(label(tile.subtitle, ZarnFonts::system(10.5), ZarnGlassTokens::textSecondary));
            row->addWidget(button, 1);
            // The provider is copied into the handler because tile refers to an element of a local
            // vector.
            connect(button, &QAbstractButton::clicked, this, [this, provider = tile.provider] { selectProvider(provider); });
        }
        providerTilesHost_->addLayout(row);
    }
    // The key block belongs to this provider only. Hiding it keeps the typed key in state_, so it
    // is there again if the user switches back.
    const bool ownKey = host_.config.provider == ZarnAIProvider::openAI;
    const bool savedHere = showsSavedKey();
    keyBlock_->setVisible(ownKey);
    savedMark_->setVisible(savedHere);
    // A key saved for another address is not offered here: the field asks for one again.
    keyField_->setPlaceholderText(savedHere ? qt(t("Saved in the keyring — enter a new key to replace…",
                                                   "Anahtarlıkta kayıtlı — değiştirmek için yeni anahtar girin…"))
                                            : QString("sk-…"));
    // Input of blanks alone keeps the button disabled, the same rule by which saveKey() returns
    // early.
    saveKey_->setEnabled(!trimmed(state_.apiKeyInput).empty());
    // Clearing is offered only where a saved key applies to the current configuration and the host
    // can remove it.
    clearKey_->setVisible(savedHere && host_.onClearAPIKey);
    // The message is written only when there is one; its colour is set on each pass, because the
    // same label serves success and failure.
    keyFeedback_->setVisible(state_.apiKeyFeedback.has_value());
    if (state_.apiKeyFeedback) {
        keyFeedback_->setText(qt(*state_.apiKeyFeedback));
        setTextColor(keyFeedback_, token(state_.apiKeyFeedbackIsError ? ZarnGlassTokens::danger : ZarnGlassTokens::success));
    }
    creditsRow_->setVisible(host_.config.provider == ZarnAIProvider::tindraluxCredits);
    creditsRowIcon_->setPixmap(QPixmap::fromImage(
        signedIn ? ZarnSymbols::image("checkmark.seal.fill", 12, token(ZarnGlassTokens::success))
                 : ZarnSymbols::image("info.circle", 12, accent)));
    // The sentence depends on being signed in, not on a loaded profile, so it can already say
    // connected while the account section is waiting for its figures.
    creditsRowText_->setText(qt(signedIn ? t("Connected automatically with your Tindralux account.",
                                             "Tindralux hesabınızla otomatik olarak çalışır.")
                                         : t("Sign in to Tindralux above — no separate API key needed.",
                                             "Yukarıdan Tindralux hesabınıza giriş yapın — ayrıca API anahtarı gerekmez.")));

    // 5. Advanced.
    setChevron(advancedChevron_, state_.showAdvancedSettings, 10.5, ZarnGlassTokens::textSecondary);
    setTextColor(advancedTitle_,
                 token(state_.showAdvancedSettings ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textSecondary));
    advancedContent_->setVisible(state_.showAdvancedSettings);
    // Gives the catalog's version, the number of all rows and the number of local models found,
    // such as 120 models and 3 installed; the first number is the one in the browser's title.
    catalogStatus_->setText(qt(catalog_->document().catalogVersion + " · " + std::to_string(allRows.size()) + " " +
                               t("models", "model") + " · " + std::to_string(catalog_->discoveredLocalModels().size()) +
                               " " + t("local installed", "yerel yüklü")));
    // While a sync runs the button is disabled and loses its symbol, so a second one cannot be
    // started from here.
    updateCatalog_->setEnabled(!catalog_->isSyncing());
    updateCatalog_->setSymbol(catalog_->isSyncing() ? "" : "arrow.triangle.2.circlepath");
    // The placeholders show the provider's defaults when a field is empty. They are not written
    // into the configuration, where an empty value stays empty.
    endpoint_->setPlaceholderText(qt(host_.config.provider.defaultEndpoint()));
    model_->setPlaceholderText(qt(std::string(host_.config.provider.defaultModel())));
    // setText() moves the cursor to the end. While the user types, the configuration already holds
    // the same text, so the comparison skips the call and the cursor stays where it is; only a
    // value from elsewhere, such as a new provider's endpoint, is written.
    if (endpoint_->text().toStdString() != host_.config.endpointURL) endpoint_->setText(qt(host_.config.endpointURL));
    // Picking a model in the tiles or the list changes the configuration, and this line carries
    // the new name into the manual field.
    if (model_->text().toStdString() != host_.config.model) model_->setText(qt(host_.config.model));
}
