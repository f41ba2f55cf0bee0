/*
 * Shows the ways to sign in and mirrors a running sign-in from the shared store. Clicks either
 * call the store or flip a flag in the UI state, and sync() then derives visibility, texts and
 * enabled states from those two sources. The constructor builds all rows once; later changes only
 * show, hide or relabel them. The store reports its changes through its changed signal, which also
 * ends in sync(). A new flag or row therefore needs its handling in sync(), not in the click
 * handlers.
 */
#include "ZarnKit/UI/Credits/ZarnCreditsAuthBlock.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "Platform/Http/ZarnURL.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::qt;
using ZarnKitViewParts::label;

namespace {

// Text of blanks alone gives an empty string. Otherwise the second search must succeed, because a
// character that is not blank was already found. For " ab " first is 1 and the last match is 2, so
// the length is 2 - 1 + 1 = 2 and the result is "ab".
std::string trimmed(const std::string& text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Addresses from the gateway open only over https (plain http only to this machine).
std::optional<std::string> openable(const std::string& address) {
    // Empty, unparsable and insecure addresses all give nullopt. sync() uses the result to hide
    // the matching button, and the click handlers use it again before opening, so both follow one
    // rule.
    if (address.empty() || !ZarnURL::parse(address) || !ZarnURL::isSecureOrLoopback(address)) return std::nullopt;
    return address;
}

void setChevron(QLabel* target, bool open, double points, const ZarnColor& color) {
    target->setPixmap(
        QPixmap::fromImage(ZarnSymbols::image(open ? "chevron.down" : "chevron.right", points, zarnQColor(color))));
}

} // namespace

ZarnCreditsAuthBlock::ZarnCreditsAuthBlock(std::shared_ptr<ZarnCreditsViewStore> store, QColor accentColor,
                                           ZarnLanguage language, bool compact, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), state_(std::make_shared<ZarnCreditsAuthUIState>()),
      accent_(accentColor), language_(language), compact_(compact) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    switchAccount_ = new ZarnCreditsViewParts::PlainRowButton;
    switchAccount_->setObjectName("switchAccount");
    switchAccount_->row()->setSpacing(6);
    switchChevron_ = new QLabel;
    switchChevron_->setFixedSize(10, 10);
    switchAccount_->add(switchChevron_);
    switchAccount_->add(
        label(t("Switch Account", "Hesap Değiştir"), ZarnFonts::system(11, QFont::Medium), ZarnGlassTokens::textSecondary));
    switchAccount_->addStretch();
    stack->addWidget(switchAccount_);
    // The handler changes the flag alone and leaves the rest to sync(), which turns the chevron
    // and folds the controls. The other two toggles in this block work the same way.
    connect(switchAccount_, &QAbstractButton::clicked, this, [this] {
        state_->showReconnectOptions = !state_->showReconnectOptions;
        sync();
    });

    // Everything below the "Switch Account" row lives in this container, so sync() can fold all
    // sign-in controls with one call.
    controls_ = new QWidget;
    auto* controls = new QVBoxLayout(controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    stack->addWidget(controls_);

    auto* browserRow = new QHBoxLayout;
    browserRow->setSpacing(6);
    browserSpinner_ = new ZarnCreditsViewParts::Spinner(12);
    browserRow->addWidget(browserSpinner_);
    browser_ = new ZarnButton(qt(t("Sign In via Browser ↗", "Tarayıcı Üzerinden Giriş Yap ↗")), ZarnPrimaryButtonStyle{});
    browser_->setObjectName("browserSignIn");
    browserRow->addWidget(browser_);
    browserRow->addStretch(1);
    controls->addLayout(browserRow);
    connect(browser_, &QAbstractButton::clicked, this, [this] { store_->startOneClickSignIn(); });

    waitingRow_ = new QWidget;
    auto* waiting = new QHBoxLayout(waitingRow_);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    waiting->addWidget(new ZarnCreditsViewParts::Spinner(14));
    waitingText_ = label("", ZarnFonts::system(11), ZarnGlassTokens::textSecondary, true);
    waitingText_->setObjectName("waitingText");
    waiting->addWidget(waitingText_, 1);
    openBrowser_ = new ZarnButton(qt(t("Open Browser ↗", "Tarayıcıda Aç ↗")), ZarnGlassButtonStyle{false});
    openBrowser_->setObjectName("openBrowser");
    waiting->addWidget(openBrowser_);
    auto* cancel = new ZarnButton(qt(t("Cancel", "İptal")), ZarnGlassButtonStyle{false});
    cancel->setObjectName("cancelSignIn");
    waiting->addWidget(cancel);
    controls->addWidget(waitingRow_);
    // The address is read from the store at the time of the click and checked again, since the one
    // seen by the last sync() may have been replaced or dropped since.
    connect(openBrowser_, &QAbstractButton::clicked, this, [this] {
        if (const auto address = store_->pendingConnectURL(); address && openable(*address))
            ZarnWorkspace::openURL(*address);
    });
    connect(cancel, &QAbstractButton::clicked, this, [this] { store_->cancelPendingSignIn(); });

    deviceRow_ = new QWidget;
    auto* device = new QHBoxLayout(deviceRow_);
    device->setContentsMargins(0, 0, 0, 0);
    device->setSpacing(8);
    userCode_ = new ZarnCreditsViewParts::CapsuleLabel("", ZarnFonts::monospaced(14, QFont::Bold), accent_,
                                                       zarnQColor(ZarnGlassTokens::surface2), 10, 5);
    userCode_->setCornerRadius(8);
    userCode_->setObjectName("userCode");
    device->addWidget(userCode_);
    copy_ = new ZarnButton("", ZarnGlassButtonStyle{false});
    copy_->setObjectName("copyCode");
    device->addWidget(copy_);
    openVerification_ = new ZarnButton(qt(t("Open ↗", "Aç ↗")), ZarnGlassButtonStyle{false});
    openVerification_->setObjectName("openVerification");
    device->addWidget(openVerification_);
    device->addStretch(1);
    controls->addWidget(deviceRow_);
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        // The code is fetched again because the device sign-in may have ended since the row was
        // drawn. In that case the clipboard is left untouched.
        const auto pending = store_->pendingDeviceSignIn();
        if (!pending) return;
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(qt(pending->userCode));
        state_->copiedCode = true;
        sync();
    });
    connect(openVerification_, &QAbstractButton::clicked, this, [this] {
        const auto pending = store_->pendingDeviceSignIn();
        if (!pending) return;
        // Prefers the complete verification address and falls back to the plain one if the first
        // is empty or not openable. If neither passes, the click does nothing; sync() hides the
        // button in that case.
        if (auto address = openable(pending->verificationURIComplete)) ZarnWorkspace::openURL(*address);
        else if (auto fallback = openable(pending->verificationURI)) ZarnWorkspace::openURL(*fallback);
    });

    auto* other = new ZarnCreditsViewParts::PlainRowButton;
    other->setObjectName("otherOptions");
    other->row()->setSpacing(5);
    otherChevron_ = new QLabel;
    otherChevron_->setFixedSize(10, 10);
    other->add(otherChevron_);
    other->add(label(t("Other sign-in options (Device Code, Connection Code)",
                       "Diğer giriş yöntemleri (Cihaz Kodu, Bağlantı Kodu)"),
                     ZarnFonts::system(11, QFont::Medium), ZarnGlassTokens::textSecondary));
    other->addStretch();
    controls->addWidget(other);
    connect(other, &QAbstractButton::clicked, this, [this] {
        state_->showOtherOptions = !state_->showOtherOptions;
        sync();
    });

    // The connection code row sits inside this container. Folding the options hides the row too
    // but leaves showManualToken as it is, so unfolding them brings the row back in the state it
    // was left in.
    options_ = new QWidget;
    auto* options = new QVBoxLayout(options_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(8);
    auto* optionButtons = new QWidget;
    auto* flow = new ZarnFlowLayout(7, 7, optionButtons);
    deviceCode_ = new ZarnButton(qt(t("Device Code", "Cihaz Koduyla Bağlan")), ZarnGlassButtonStyle{false});
    deviceCode_->setObjectName("deviceCode");
    deviceCode_->setSymbol("qrcode");
    flow->addWidget(deviceCode_);
    connectionCode_ = new ZarnButton(qt(t("Connection Code", "Bağlantı Kodu Gir")), ZarnGlassButtonStyle{false});
    connectionCode_->setObjectName("connectionCode");
    connectionCode_->setSymbol("key.fill");
    flow->addWidget(connectionCode_);
    options->addWidget(optionButtons);
    connect(deviceCode_, &QAbstractButton::clicked, this, [this] { store_->startDeviceSignIn(); });
    connect(connectionCode_, &QAbstractButton::clicked, this, [this] {
        state_->showManualToken = !state_->showManualToken;
        sync();
    });

    tokenRow_ = new QWidget;
    auto* token = new QHBoxLayout(tokenRow_);
    token->setContentsMargins(0, 0, 0, 0);
    token->setSpacing(6);
    tokenField_ = new QLineEdit;
    tokenField_->setObjectName("connectionCodeField");
    // The connection code is a credential, so typed or pasted characters are masked on screen.
    tokenField_->setEchoMode(QLineEdit::Password);
    const std::string host = ZarnCreditsAccountManager::portalHostName();
    const std::string prefix = "(" + std::string(connectionCodePrefix) + "…)";
    tokenField_->setPlaceholderText(qt(
        t(("Paste " + host + " connection code " + prefix + "…").c_str(), (host + " bağlantı kodunu yapıştırın " + prefix + "…").c_str())));
    zarnGlassInputField(tokenField_, 8, 8, 6);
    token->addWidget(tokenField_, 1);
    saveToken_ = new ZarnButton(qt(t("Save", "Kaydet")), ZarnPrimaryButtonStyle{});
    saveToken_->setObjectName("saveConnectionCode");
    token->addWidget(saveToken_);
    options->addWidget(tokenRow_);
    controls->addWidget(options_);
    // textEdited fires for changes made by the user and not for clear() or setText(), so clearing
    // the field in code does not come through here. The text is copied into the state because
    // saveToken() and the Save button's enabled state read it from there and not from the field.
    connect(tokenField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_->manualTokenInput = text.toStdString();
        sync();
    });
    // Return ends editing but does not submit; saving takes a click on the Save button.
    connect(tokenField_, &QLineEdit::returnPressed, tokenField_, &QWidget::clearFocus);
    connect(saveToken_, &QAbstractButton::clicked, this, [this] { saveToken(); });

    // Connecting and syncing come last because sync() uses nearly all the widget pointers, which
    // are unset until created above. By now the widgets also sit in their layouts and have
    // parents; showing one without a parent would open it as a window of its own.
    storeConnection_ = store_->changed.connect([this] { sync(); });
    sync();
}

// The store is shared and may outlive this widget. Its callback holds a bare this, so it has to be
// removed here, or the next change would call into a destroyed object.
ZarnCreditsAuthBlock::~ZarnCreditsAuthBlock() { store_->changed.disconnect(storeConnection_); }

std::string ZarnCreditsAuthBlock::t(const char* en, const char* tr) const { return zarnText(en, tr, language_); }

void ZarnCreditsAuthBlock::saveToken() {
    // The store trims the text itself.
    const std::string text = state_->manualTokenInput;
    // The answer may come after this widget is gone. The QPointer turns null then and guards the
    // widget calls, while the captured shared pointer keeps the UI state alive, so the callback
    // can reset it either way.
    QPointer<ZarnCreditsAuthBlock> self(this);
    store_->saveManualToken(text, [self, state = state_](bool signedIn) {
        // After a failed sign-in the typed code and the open rows stay as they are, so the user
        // can correct the text and try again.
        if (!signedIn) return;
        state->manualTokenInput.clear();
        state->showManualToken = false;
        state->showOtherOptions = false;
        state->showReconnectOptions = false;
        if (self) {
            // Clearing the field does not emit textEdited, so sync() has to be called here to fold
            // the rows and disable Save.
            self->tokenField_->clear();
            self->sync();
        }
    });
}

// Can be called at any time after construction and as often as needed: it reads the current state
// afresh and sets each widget from it, without relying on what was shown before.
void ZarnCreditsAuthBlock::sync() {
    const bool signedIn = store_->isSignedIn();
    const bool signingIn = store_->isSigningIn();
    const auto device = store_->pendingDeviceSignIn();
    const auto connectURL = store_->pendingConnectURL();

    switchAccount_->setVisible(signedIn);
    setChevron(switchChevron_, state_->showReconnectOptions, 10, ZarnGlassTokens::textSecondary);
    // Signed out, the controls are always shown and the reconnect flag has no effect. Signed in,
    // they appear only while "Switch Account" is unfolded.
    controls_->setVisible(!signedIn || state_->showReconnectOptions);

    // The store reports one signing-in flag for both ways. A pending device code marks the device
    // way; without one, the sign-in counts as a browser one and the spinner takes the place of the
    // button's symbol.
    const bool browserRunning = signingIn && !device;
    browserSpinner_->setVisible(browserRunning);
    browser_->setSymbol(browserRunning ? "" : "safari");
    // Both this button and the device code button are disabled during a sign-in, so a second one
    // cannot be started from here. Cancel in the waiting row remains available.
    browser_->setEnabled(!signingIn);

    waitingRow_->setVisible(signingIn);
    waitingText_->setText(qt(device ? t("Waiting for device approval in browser…", "Tarayıcıda cihaz onayı bekleniyor…")
                                    : t("Complete sign-in in your browser…", "Tarayıcıda oturum açmayı tamamlayın…")));
    openBrowser_->setVisible(!device && connectURL && openable(*connectURL));

    deviceRow_->setVisible(device.has_value());
    // Without a pending sign-in there is no code to read. The label keeps its old text, which is
    // not seen because the row is hidden.
    if (device) {
        userCode_->setText(qt(device->userCode));
        openVerification_->setVisible(openable(device->verificationURIComplete) || openable(device->verificationURI));
    }
    copy_->setText(qt(state_->copiedCode ? t("Copied", "Kopyalandı") : t("Copy", "Kopyala")));

    setChevron(otherChevron_, state_->showOtherOptions, 9.5, ZarnGlassTokens::textMuted);
    options_->setVisible(state_->showOtherOptions);
    deviceCode_->setEnabled(!signingIn);
    connectionCode_->setButtonStyle(ZarnGlassButtonStyle{state_->showManualToken});
    tokenRow_->setVisible(state_->showManualToken);
    // The trimmed text serves this test alone, so a field holding just spaces cannot be saved;
    // saveToken() passes on the text as typed.
    saveToken_->setEnabled(!trimmed(state_->manualTokenInput).empty());
}
