/*
 * Checks how a virtual memory summary becomes the colours, symbols and texts of the header pill
 * and the gauge card, and what clicks on those widgets set off. The text and colour tests call
 * static functions on hand-filled summaries, so they need no widget. The click tests build real
 * widgets and put a fake in the shared application environment, then read back the open requests
 * it recorded. That environment is global state, so each of these tests keeps the previous one and
 * restores it as its last step.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryGaugeCard.hpp"
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryHeaderPill.hpp"

namespace fs = std::filesystem;
using Card = ZarnVirtualMemoryGaugeCard;
using Pill = ZarnVirtualMemoryHeaderPill;

TEST(ZarnVirtualMemoryHeaderPill, colourSymbolAndTitleFollowTheSummary) {
    struct Case {
        const char* name;
        ZarnVirtualMemorySummary summary;
        ZarnColor color;
        const char* symbol;
        const char* title;
    };
    ZarnVirtualMemorySummary idle;
    idle.pressureLevel = "normal";
    // Used bytes with no total give the short title, with the used figure alone.
    auto swap = idle;
    swap.swapUsedBytes = 1200000000;
    // The reverse case: a total with nothing used still gets a title with both figures. Sizes are
    // decimal, so 2147483648 bytes read as 2.15 GB, not 2 GB.
    auto area = idle;
    area.swapTotalBytes = 2147483648;
    auto pool = idle;
    pool.activeDiskPoolCount = 1;
    pool.diskPoolVirtualBytes = 8000000000;
    pool.swapUsedBytes = 500000000;
    // These two rows fix the order of the colour rules: an active pool's violet wins over a
    // warning, but critical pressure wins over the pool. The symbol stays the pool's in both.
    auto poolWarning = pool;
    poolWarning.pressureLevel = "warning";
    auto poolCritical = pool;
    poolCritical.pressureLevel = "critical";
    auto warning = idle;
    warning.pressureLevel = "warning";
    // The pressure level is matched by exact case, so "Warning" is no warning and the pill keeps
    // its ordinary cyan.
    auto otherCase = idle;
    otherCase.pressureLevel = "Warning";
    for (const Case& c : {Case{"idle", idle, ZarnGlassTokens::accentCyan, "memorychip", "VM ON"},
                          Case{"swap", swap, ZarnGlassTokens::accentCyan, "memorychip", "VM: Swap 1.20 GB"},
                          Case{"area", area, ZarnGlassTokens::accentCyan, "memorychip", "VM: Swap 0 B / 2.15 GB"},
                          Case{"pool", pool, ZarnGlassTokens::accentViolet, "externaldrive.badge.timemachine",
                               "VM: Pool 8.00 GB + Swap 500.0 MB"},
                          Case{"pool warning", poolWarning, ZarnGlassTokens::accentViolet,
                               "externaldrive.badge.timemachine", "VM: Pool 8.00 GB + Swap 500.0 MB"},
                          Case{"pool critical", poolCritical, ZarnGlassTokens::danger, "externaldrive.badge.timemachine",
                               "VM: Pool 8.00 GB + Swap 500.0 MB"},
                          Case{"warning", warning, ZarnGlassTokens::warning, "memorychip", "VM ON"},
                          Case{"other case", otherCase, ZarnGlassTokens::accentCyan, "memorychip", "VM ON"}}) {
        EXPECT_EQ(Pill::pillColor(c.summary), c.color) << c.name;
        EXPECT_EQ(Pill::symbolName(c.summary), c.symbol) << c.name;
        EXPECT_EQ(Pill::pillTitle(c.summary, ZarnLanguage::en), c.title) << c.name;
    }
    // Only the words are translated; the ON marker stays the same in Turkish.
    EXPECT_EQ(Pill::pillTitle(idle, ZarnLanguage::tr), "Sanal Bellek ON");
}

TEST(ZarnVirtualMemoryHeaderPill, aTapRunsTheHostsActionInsteadOfOpeningMemrook) {
    auto fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    const auto previous = ZarnApplicationEnvironment::setShared(fake);
    // With Memrook installed, an empty request list below can only mean that the host's action
    // replaced the opening, not that there was nothing to open.
    fake->setInstalled(ZarnSuiteApp::memrook.bundleIdentifier(), "/usr/share/applications/memrook.desktop");
    int taps = 0;
    Pill withAction({}, ZarnLanguage::en, [&taps] { ++taps; });
    QTest::mouseClick(&withAction, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(fake->openRequests().empty());
    EXPECT_EQ(withAction.toolTip(), "Virtual Memory active — click to open Memrook");
    // No action is passed here, so the click falls back to opening the application. The fake's
    // list was still empty, so the single request comes from this click.
    Pill plain({}, ZarnLanguage::en);
    QTest::mouseClick(&plain, Qt::LeftButton);
    EXPECT_EQ(fake->openRequests().size(), 1u);
    ZarnApplicationEnvironment::setShared(previous);
}

TEST(ZarnVirtualMemoryGaugeCard, figuresTextsAndColours) {
    ZarnVirtualMemorySummary zero;
    zero.pressureLevel = "warning";
    EXPECT_EQ(Card::statusColor(zero), ZarnGlassTokens::success) << "the card has no warning colour";
    // A total of zero must give 0% rather than a division by zero.
    EXPECT_EQ(Card::physicalValueText(zero), "0 B / 0 B (0%)");
    EXPECT_EQ(Card::virtualValueText(zero, ZarnLanguage::tr), "0 B (Boşta)");
    const auto off = Card::pills(zero, ZarnLanguage::en);
    // Stops the test here if the count is wrong, since the checks below index up to the fourth
    // pill.
    ASSERT_EQ(off.size(), 4u);
    EXPECT_EQ(off[0].label, "Linux Swap");
    EXPECT_EQ(off[0].value, "0 B / 0 B");
    EXPECT_EQ(off[0].detail, "");
    EXPECT_EQ(off[1].value, "Off");
    EXPECT_EQ(off[3].value, "0 frozen");
    EXPECT_EQ(off[3].tint, ZarnGlassTokens::textMuted);

    ZarnVirtualMemorySummary busy;
    // 12 of 16 GB gives the 75% expected below, and 1 of 4 GB of swap gives the 25%.
    busy.physicalTotalBytes = 16000000000;
    busy.physicalUsedBytes = 12000000000;
    busy.swapFileCount = 2;
    busy.swapEncrypted = true;
    busy.swapTotalBytes = 4000000000;
    busy.swapUsedBytes = 1000000000;
    busy.mountedRAMDiskCount = 1;
    busy.ramDiskTotalBytes = 2000000000;
    busy.ramDiskNames = {"Scratch"};
    busy.reclaimedFromFrozenBytes = 750000000;
    EXPECT_EQ(Card::physicalValueText(busy), "12.00 GB / 16.00 GB (75%)");
    EXPECT_EQ(Card::statusColor(busy), ZarnGlassTokens::accentViolet);
    const auto pills = Card::pills(busy, ZarnLanguage::en);
    EXPECT_EQ(pills[0].label, "Linux Swap (2)");
    EXPECT_EQ(pills[0].value, "1.00 GB / 4.00 GB");
    EXPECT_EQ(pills[0].detail, "25% • AES-XTS");
    // With a RAM disk mounted, the fourth pill shows the disk's size in place of the frozen count,
    // and the reclaimed bytes move to its detail.
    EXPECT_EQ(pills[3].value, "2.00 GB");
    EXPECT_EQ(pills[3].detail, "↓ 750.0 MB");

    // More swap used than allocated cannot push a share past 100 %.
    ZarnVirtualMemorySummary over;
    over.swapTotalBytes = 1000;
    over.swapUsedBytes = 5000;
    // 5000 of 1000 would be 500%, so the share is capped. The encryption flag was left unset,
    // hence Plain.
    EXPECT_EQ(Card::pills(over, ZarnLanguage::en)[0].detail, "100% • Plain");
    // Here the total is raised to the used amount, so both figures read 5.0 KB although only 1000
    // bytes were allocated.
    EXPECT_EQ(Card::virtualValueText(over, ZarnLanguage::en), "5.0 KB / 5.0 KB (100%)");
}

// In a narrow cell a gauge's title ends in an ellipsis (its tooltip holding the whole) and keeps
// clear of the figures.
TEST(ZarnVirtualMemoryGaugeCard, aLongGaugeTitleIsElidedClearOfItsValue) {
    ZarnVirtualMemorySummary busy;
    busy.physicalTotalBytes = 16000000000;
    busy.physicalUsedBytes = 12400000000;
    busy.swapTotalBytes = 4000000000;
    busy.swapUsedBytes = 1250000000;
    busy.swapFileCount = 2;
    busy.diskPoolVirtualBytes = 8000000000;
    busy.diskPoolActualDiskBytes = 2100000000;
    busy.activeDiskPoolCount = 1;
    Card card(busy, ZarnLanguage::tr, QColor(0xFF, 0x7A, 0x59), ZarnSuiteApp::sorvik, {});
    card.resize(720, 215);
    card.show();
    // The geometry and the shown text are read below, so the pending layout work has to run first.
    sorvik::test::processUIEvents();
    int elided = 0;
    for (auto* title : card.findChildren<ZarnCreditsViewParts::ElidedLabel*>("gaugeTitle")) {
        // Looked up through the title's own parent, so that each title is compared with the value
        // of the same gauge.
        const QLabel* value = title->parentWidget()->findChild<QLabel*>("gaugeValue");
        ASSERT_NE(value, nullptr);
        // QRect's right() is the last column inside the rectangle, so a strict comparison is
        // enough to rule out an overlap.
        EXPECT_LT(title->geometry().right(), value->geometry().left()) << title->text().toStdString();
        if (title->shownText() == title->text()) continue;
        ++elided;
        EXPECT_TRUE(title->shownText().endsWith(QStringLiteral("…")));
        EXPECT_EQ(title->toolTip(), title->text());
    }
    // Keeps the loop from passing without testing anything: if no title were found, or all of them
    // fitted, the ellipsis and tooltip checks would never run.
    EXPECT_GE(elided, 1) << "the virtual gauge's Turkish title does not fit its cell";
}

TEST(ZarnVirtualMemoryGaugeCard, outcomesNeverLeaveTheHostWithAnEmptyText) {
    ZarnSuiteCommandResult result;
    result.succeeded = true;
    EXPECT_EQ(Card::outcome(result, "Completed Memrook Smart RAM Offload", "Memrook Akıllı RAM Açma tamamlandı",
                            ZarnLanguage::tr),
              "Memrook Akıllı RAM Açma tamamlandı");
    // With both completion texts empty, the result's own summary is the next choice.
    result.summary = "memrook-cli completed.";
    EXPECT_EQ(Card::outcome(result, "", "", ZarnLanguage::en), "memrook-cli completed.");
    // Resetting the result also drops the summary, which leaves only the fixed fallback text.
    result = {};
    EXPECT_EQ(Card::outcome(result, "", "", ZarnLanguage::en), "Memrook CLI is unavailable");
}

TEST(ZarnVirtualMemoryGaugeCard, diskLabWritesTheMailboxAndOpensAnInstalledSibling) {
    auto fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    const auto previous = ZarnApplicationEnvironment::setShared(fake);
    // Keeps a command line tool on the machine running the tests from being found through PATH, so
    // whether the actions appear depends on the fake's installed state.
    sorvik::test::ScopedEnvironmentVariable path{"PATH", "/nonexistent"};
    // Declared before the cards that receive its address, so it is destroyed after them.
    ZarnSuiteCommandBus bus{sorvik::test::makeTemporaryDirectory("suite")};
    ZarnVirtualMemorySummary summary;
    {
        Card hidden(summary, ZarnLanguage::en, Qt::white, ZarnSuiteApp::sorvik, {}, &bus);
        EXPECT_EQ(hidden.findChild<QAbstractButton*>("smartOffload"), nullptr) << "no tool, not installed: no actions";
    }
    // Must come before the second card is built, which is then expected to have the buttons the
    // first one lacked.
    fake->setInstalled(ZarnSuiteApp::memrook.bundleIdentifier(), "/usr/share/applications/memrook.desktop");
    summary.frozenAppCount = 3;
    Card card(summary, ZarnLanguage::tr, Qt::white, ZarnSuiteApp::sorvik, {}, &bus);
    EXPECT_EQ(card.findChild<QAbstractButton*>("thaw")->text(), "Uyandır (3)");
    // Each action's label is set in caption 2, bold, over the glass button's own font.
    for (const char* name : {"smartOffload", "thaw", "diskLab"}) {
        auto* action = card.findChild<ZarnButton*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->labelFont(), ZarnKitViewParts::caption2(QFont::Bold)) << name;
        // A button with the same text, style and symbol, so a difference in width can only come
        // from the label font.
        ZarnButton plain(action->text(), action->buttonStyle());
        plain.setSymbol(action->symbol());
        EXPECT_NE(plain.labelFont(), action->labelFont()) << name;
        EXPECT_LT(action->sizeHint().width(), plain.sizeHint().width()) << name << ": sized by its own label";
    }
    QTest::mouseClick(card.findChild<QAbstractButton*>("diskLab"), Qt::LeftButton);
    // Read straight after the click with no event processing in between, so the handler has to
    // write the mailbox before it returns.
    std::ifstream in(bus.mailboxFile(ZarnSuiteApp::memrook));
    const auto envelope = nlohmann::json::parse(in);
    EXPECT_EQ(envelope["kind"], "memrookOpenDiskLab");
    EXPECT_EQ(envelope["sourceApp"], "Sorvik");
    ASSERT_EQ(fake->openRequests().size(), 1u);
    EXPECT_TRUE(fake->openRequests()[0].activates);
    ZarnApplicationEnvironment::setShared(previous);
}
