// The credits views in their states, on a fake account store.
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QVBoxLayout>

#include <memory>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKitUI/FakeCreditsViewStore.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetEditorBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsHeaderPill.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsWalletPopover.hpp"

namespace {

using sorvik::screenshots::Registration;

// Keeps the fake store alive as long as the widget.
class Holder : public QWidget {
public:
    // The layout makes this widget the parent of the view, so the view is deleted with it.
    Holder(std::vector<std::shared_ptr<FakeCreditsViewStore>> stores, QWidget* view) : stores_(std::move(stores)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }

private:
    std::vector<std::shared_ptr<FakeCreditsViewStore>> stores_;
};

// The limits are fixed at 500 a day and 5000 a month. The two flags are not worked out from the
// amounts, so the caller must keep them in step: 420 of 500 goes with near, 520 with exceeded.
ZarnAppBudgetStatus budget(double today, double month, bool near, bool exceeded) {
    ZarnAppBudgetStatus status;
    status.app = "Sorvik";
    status.dailyLimitCredits = 500;
    status.monthlyLimitCredits = 5000;
    status.spentTodayCredits = today;
    status.spentMonthCredits = month;
    status.nearLimit = near;
    status.exceeded = exceeded;
    return status;
}

// Builds the store for a named state. "signed-out" leaves the defaults, "signing-in" adds a device
// code, and any other name, even a misspelt one, starts as a healthy signed-in account.
// "low-balance" and "critical" pass through that branch too and then replace parts of it.
std::shared_ptr<FakeCreditsViewStore> store(const char* state) {
    auto fake = std::make_shared<FakeCreditsViewStore>();
    const std::string s = state;
    if (s == "signing-in") {
        fake->signingIn = true;
        fake->device = ZarnDeviceSignInStart{"dev", "WXYZ-4821", "https://account.tindralux.com/device",
                                             "https://account.tindralux.com/device?code=WXYZ-4821", 600, 5};
    } else if (s != "signed-out") {
        fake->signedIn = true;
        fake->health = ZarnCreditsHealthStatus::healthy;
        fake->profileValue = fakeProfile(18250500, budget(150, 1240.5, false, false));
        fake->profileValue->heldMicros = 320000;
    }
    if (s == "low-balance") {
        fake->health = ZarnCreditsHealthStatus::warning;
        // Replaces the whole profile, so the held amount set above is dropped; fields such as
        // lowBalance must be set after this line.
        fake->profileValue = fakeProfile(950000, budget(420, 4100, true, false),
                                         {{"low_balance", "warning", "Sorvik", "Your wallet is below 2,000 credits."}});
        fake->profileValue->lowBalance = true;
    } else if (s == "critical") {
        fake->health = ZarnCreditsHealthStatus::critical;
        fake->profileValue = fakeProfile(0, budget(520, 5200, true, true),
                                         {{"cap", "critical", "Sorvik", "Sorvik reached its daily spending cap."}});
        fake->error = "Gateway error 402: app budget exceeded";
    }
    return fake;
}

// The holder and the popover are given the same store, so the view shows exactly the state built
// here.
std::unique_ptr<QWidget> popover(const char* state) {
    auto fake = store(state);
    return std::make_unique<Holder>(
        std::vector{fake}, new ZarnCreditsWalletPopover(fake, QColor(0xFF, 0x7A, 0x59), std::nullopt));
}

std::unique_ptr<QWidget> pills() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    std::vector<std::shared_ptr<FakeCreditsViewStore>> stores;
    // Each pill has a store of its own, because the state lives in the store; a shared one would
    // make the four look alike.
    for (const char* state : {"signed-out", "signed-in", "low-balance", "critical"}) {
        stores.push_back(store(state));
        layout->addWidget(new ZarnCreditsHeaderPill(stores.back(), Qt::white, std::nullopt));
    }
    return std::make_unique<Holder>(stores, row);
}

// Wrapped texts know their height once shown: size the window again then.
void fit(QWidget& root) {
    root.layout()->activate();
    // Takes both width and height from the hint, read after the layout was activated so that it
    // reflects the wrapped texts.
    root.resize(root.sizeHint());
}

void openEditor(QWidget& root) {
    // The click comes before the fit, so the window grows to hold the opened editor. If no header
    // has this object name, the picture shows the closed state.
    if (auto* header = root.findChild<QAbstractButton*>("capsHeader")) header->click();
    fit(root);
}

const Registration signedOut{{"credits-wallet", "signed-out", [] { return popover("signed-out"); }, {}, {"en", "tr"}, fit}};
const Registration signingIn{{"credits-wallet", "signing-in", [] { return popover("signing-in"); }, {}, {"en", "tr"}, fit}};
const Registration signedIn{{"credits-wallet", "signed-in", [] { return popover("signed-in"); }, {}, {"en", "tr"}, fit}};
// Starts from the same store as the signed-in picture; only the click in openEditor sets the two
// apart.
const Registration editing{{"credits-wallet", "editing-caps", [] { return popover("signed-in"); }, {}, {"en", "tr"},
                            openEditor}};
const Registration lowBalance{{"credits-wallet", "low-balance", [] { return popover("low-balance"); }, {}, {"en", "tr"}, fit}};
const Registration critical{{"credits-wallet", "critical", [] { return popover("critical"); }, {}, {"en", "tr"}, fit}};
const Registration pillRow{{"credits-pill", "states", pills}};

} // namespace
