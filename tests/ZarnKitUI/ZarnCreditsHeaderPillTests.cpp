#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKitUI/FakeCreditsViewStore.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetSummaryBlock.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Controls/ZarnCompactProgressBar.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsAuthBlock.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsHeaderPill.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsWalletPopover.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

using sorvik::test::processUIEvents;

namespace {

ZarnBudgetWarning warning(const char* severity, const char* message) { return {"cap", severity, "Sorvik", message}; }

ZarnAppBudgetStatus dailyBudget(double spent, double cap) {
    ZarnAppBudgetStatus status;
    status.app = "Sorvik";
    status.dailyLimitCredits = cap;
    status.spentTodayCredits = spent;
    return status;
}

template <typename T>
T* named(QWidget& root, const char* name) {
    return root.findChild<T*>(name);
}

} // namespace

TEST(ZarnCreditsHeaderPill, showsBalanceHealthAndTooltip) {
    auto store = std::make_shared<FakeCreditsViewStore>();
    ZarnCreditsHeaderPill english(store, Qt::white, ZarnLanguage::en);
    ZarnCreditsHeaderPill turkish(store, Qt::white, ZarnLanguage::tr);
    EXPECT_EQ(english.pillLabel(), "Credits");
    EXPECT_EQ(english.tooltipText(), "Connect your account.tindralux.com shared credits wallet");

    // Signed in before the profile arrives: still the signed-out look.
    store->signedIn = true;
    store->publish();
    EXPECT_EQ(english.pillLabel(), "Credits");
    EXPECT_FALSE(english.showsWarningMark());

    store->profileValue = fakeProfile(12345678, std::nullopt,
                                      {warning("info", "Near the daily cap"), warning("info", "Second")});
    store->health = ZarnCreditsHealthStatus::warning;
    store->publish();
    EXPECT_EQ(english.pillLabel(), "12,346 cr");
    EXPECT_EQ(turkish.pillLabel(), "12.346 kr");
    EXPECT_EQ(english.tooltipText(), "12,346 cr · ada@example.com — Near the daily cap");
    EXPECT_TRUE(english.showsWarningMark());
    EXPECT_EQ(english.outlineColor(), ZarnCreditsViewParts::withOpacity(zarnQColor(ZarnGlassTokens::warning), 0.55));

    store->profileValue = fakeProfile(45500);
    store->profileValue->creditUnitMicros = 0;  // read as a unit of 1
    store->profileValue->email.reset();
    store->health = ZarnCreditsHealthStatus::critical;
    store->publish();
    EXPECT_EQ(english.pillLabel(), "45,500 cr");
    EXPECT_EQ(english.tooltipText(), "45,500 cr · account.tindralux.com");
    EXPECT_EQ(english.dotColor(), zarnQColor(ZarnGlassTokens::danger));

    // A stale profile while signed out shows nothing of it.
    store->signedIn = false;
    store->publish();
    EXPECT_EQ(english.pillLabel(), "Credits");
    EXPECT_FALSE(english.showsWarningMark());
}

TEST(ZarnCreditsHeaderPill, clickOpensAndClosesTheWalletAndRefreshesWhenShown) {
    auto store = std::make_shared<FakeCreditsViewStore>();
    QWidget window;
    auto* pill = new ZarnCreditsHeaderPill(store, Qt::white, ZarnLanguage::en, &window);
    window.resize(200, 60);
    window.show();
    processUIEvents();
    EXPECT_EQ(store->calls, std::vector<std::string>{"refreshIfStale(300)"});

    QTest::mouseClick(pill, Qt::LeftButton);
    processUIEvents();
    ASSERT_TRUE(pill->isPopoverPresented());
    ASSERT_NE(pill->popover(), nullptr);
    QTest::mouseClick(pill, Qt::LeftButton);
    processUIEvents();
    EXPECT_FALSE(pill->isPopoverPresented());
    QTest::mouseClick(pill, Qt::LeftButton);
    processUIEvents();
    EXPECT_TRUE(pill->isPopoverPresented());
    pill->popover()->window()->close();
    processUIEvents();
    EXPECT_FALSE(pill->isPopoverPresented());
}

TEST(ZarnCreditsHeaderPill, followsTheInterfaceLanguageWithoutAnOverride) {
    auto store = std::make_shared<FakeCreditsViewStore>();
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    ZarnCreditsHeaderPill pill(store, Qt::white, std::nullopt);
    ZarnLanguage::setCurrent(ZarnLanguage::tr);
    processUIEvents();
    EXPECT_EQ(pill.pillLabel(), "Kredi");
    EXPECT_EQ(pill.toolTip().toStdString(), "account.tindralux.com ortak kredi cüzdanınızı bağlayın");
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    processUIEvents();
    EXPECT_EQ(pill.toolTip(), "Connect your account.tindralux.com shared credits wallet");
}

TEST(ZarnAppBudgetSummaryBlock, rowsBarsAndBadges) {
    struct Case {
        double spent, cap;
        const char* text;
        ZarnColor tint;
    };
    for (const Case& c : {Case{150, 500, "150 / 500 cr (30%)", ZarnGlassTokens::success},
                          Case{400, 500, "400 / 500 cr (80%)", ZarnGlassTokens::warning},
                          Case{520, 500, "520 / 500 cr (104%)", ZarnGlassTokens::danger}}) {
        ZarnAppBudgetSummaryBlock block("Sorvik", dailyBudget(c.spent, c.cap), {}, ZarnLanguage::en);
        const auto amounts = block.findChildren<QLabel*>("amount");
        ASSERT_EQ(amounts.size(), 2);
        EXPECT_EQ(amounts[0]->text(), c.text);
        EXPECT_EQ(amounts[1]->text(), "0 cr · No cap");
        const auto bars = block.findChildren<ZarnCompactProgressBar*>();
        ASSERT_EQ(bars.size(), 1) << "only a capped period has a bar";
        EXPECT_EQ(bars[0]->tint(), zarnQColor(c.tint)) << c.text;
    }
    auto exceeded = dailyBudget(250, 500);
    exceeded.monthlyLimitCredits = 1000;
    exceeded.spentMonthCredits = 1200;
    exceeded.exceeded = exceeded.nearLimit = true;
    exceeded.dailyRatio = 12.5;
    ZarnAppBudgetSummaryBlock capped("Sorvik", exceeded, {warning("CRITICAL", "Stopped")}, ZarnLanguage::en);
    EXPECT_EQ(named<ZarnCreditsViewParts::CapsuleLabel>(capped, "budgetBadge")->text(), "Cap Reached");
    EXPECT_EQ(capped.findChildren<QLabel*>("amount")[0]->text(), "250 / 500 cr (999%)");
    EXPECT_NE(named<QLabel>(capped, "critical"), nullptr) << "severity compared ignoring case";

    ZarnAppBudgetSummaryBlock none("Sorvik", std::nullopt, {}, ZarnLanguage::tr);
    EXPECT_EQ(named<QLabel>(none, "noBudget")->text().toStdString(), "Sorvik için henüz harcama limiti tanımlanmadı.");
    EXPECT_EQ(named<QWidget>(none, "budgetBadge"), nullptr);

    auto turkish = dailyBudget(1234.6, 2000);
    ZarnAppBudgetSummaryBlock tr("Sorvik", turkish, {}, ZarnLanguage::tr);
    EXPECT_EQ(tr.findChildren<QLabel*>("amount")[0]->text().toStdString(), "1.235 / 2.000 kr (62%)");
}

TEST(ZarnCompactProgressBar, fillHasAMinimumAndNeverOverflows) {
    EXPECT_EQ(ZarnCompactProgressBar::fillWidth(0.001, 300), 4);
    EXPECT_EQ(ZarnCompactProgressBar::fillWidth(0, 300), 0);
    EXPECT_EQ(ZarnCompactProgressBar::fillWidth(1.7, 300), 300);
    EXPECT_EQ(ZarnCompactProgressBar::fillWidth(std::nan(""), 300), 0);
}

TEST(ZarnCreditsAuthBlock, connectionCodeAndDeviceSignIn) {
    auto store = std::make_shared<FakeCreditsViewStore>();
    ZarnCreditsAuthBlock block(store, Qt::cyan, ZarnLanguage::en, false);
    block.resize(340, 300);
    block.show();
    QTest::mouseClick(named<QWidget>(block, "otherOptions"), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(block, "connectionCode"), Qt::LeftButton);
    auto* field = named<QLineEdit>(block, "connectionCodeField");
    auto* save = named<ZarnButton>(block, "saveConnectionCode");
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, "   ");
    EXPECT_FALSE(save->isEnabled()) << "blank text cannot be saved";
    QTest::keyClicks(field, "tlx_abc ");
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(store->savedToken, "   tlx_abc ") << "the store trims";
    store->pendingToken(false);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), "   tlx_abc ");
    save->click();
    store->pendingToken(true);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(field->text(), "");

    // A device sign-in from a gateway address that is not https offers no Open button.
    std::vector<std::vector<std::string>> opened;
    ZarnWorkspace::setLauncherOverride([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    store->signingIn = true;
    store->device = ZarnDeviceSignInStart{"dev", "ABCD-1234", "http://evil.example/verify", "javascript:alert(1)", 600, 5};
    store->publish();
    EXPECT_EQ(named<ZarnCreditsViewParts::CapsuleLabel>(block, "userCode")->text(), "ABCD-1234");
    EXPECT_FALSE(named<QWidget>(block, "openVerification")->isVisible());
    EXPECT_FALSE(named<QWidget>(block, "openBrowser")->isVisible());
    EXPECT_FALSE(named<QWidget>(block, "deviceCode")->isEnabled());
    store->device->verificationURIComplete = "";
    store->device->verificationURI = "https://account.tindralux.com/device";
    store->publish();
    QTest::mouseClick(named<QWidget>(block, "openVerification"), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(block, "copyCode"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "ABCD-1234");
    EXPECT_EQ(named<ZarnButton>(block, "copyCode")->text(), "Copied");
    ZarnWorkspace::setLauncherOverride({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].back(), "https://account.tindralux.com/device");
}

TEST(ZarnCreditsWalletPopover, walletLayoutAndLinks) {
    auto store = std::make_shared<FakeCreditsViewStore>();
    store->signedIn = true;
    store->profileValue = fakeProfile(1500000);
    store->error = "";
    ZarnCreditsWalletPopover popover(store, Qt::cyan, ZarnLanguage::en);
    popover.show();
    processUIEvents();
    EXPECT_EQ(named<QLabel>(popover, "balance")->text(), "1,500 cr");
    EXPECT_EQ(named<QLabel>(popover, "dollars")->text().toStdString(), "≈ $1.50");
    EXPECT_FALSE(named<QLabel>(popover, "held")->isVisible());
    EXPECT_FALSE(named<QWidget>(popover, "errorRow")->isVisible()) << "an empty error shows no row";

    store->profileValue->heldMicros = 1;
    store->refreshing = true;
    store->error = "Gateway error 502";
    store->publish();
    EXPECT_TRUE(named<QLabel>(popover, "held")->isVisible());
    EXPECT_FALSE(named<QWidget>(popover, "refresh")->isEnabled());
    EXPECT_FALSE(named<QWidget>(popover, "headerRefresh")->isEnabled());
    EXPECT_EQ(named<QLabel>(popover, "errorText")->text(), "Gateway error 502");

    QTest::mouseClick(named<QWidget>(popover, "topUp"), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(popover, "signOut"), Qt::LeftButton);
    EXPECT_EQ(store->calls, (std::vector<std::string>{"refreshIfStale(300)", "openTopUpPage(en)", "signOut"}));

    ZarnDistributionChannel::setRuntimeOverride(ZarnDistributionChannel::appStore);
    store->signedIn = false;
    ZarnCreditsWalletPopover appStore(store, Qt::cyan, ZarnLanguage::en);
    appStore.show();
    processUIEvents();
    EXPECT_TRUE(named<QWidget>(appStore, "invitation")->isVisible());
    EXPECT_EQ(named<QWidget>(appStore, "linkTopUp"), nullptr);
    EXPECT_EQ(named<QWidget>(appStore, "linkPortal"), nullptr);
    ZarnDistributionChannel::setRuntimeOverride(ZarnDistributionChannel::directWeb);
}
