/*
 * Checks the offload banner from its static helpers, which turn a progress record into colour,
 * badge, step states and percentage, up to the built widget. Child widgets are looked up by object
 * name, so those names must stay as they are. Which buttons exist depends on both the record's
 * state and the callbacks given.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Suite/ZarnOffloadProgressBanner.hpp"

using Banner = ZarnOffloadProgressBanner;
using State = Banner::StepState;

namespace {

// The values fill the record by position, so they must keep the order of its fields. Every record
// has 4 steps and 2 of 6 billion bytes done.
MemrookOffloadLiveProgress record(bool running, bool complete, std::int64_t step, double fraction,
                                  std::string pressure = "normal") {
    return {{}, running, complete, step, 4, fraction, "Swap wave", "Swap dalgası", "Moving idle pages",
            "Boşta sayfalar taşınıyor", 2000000000, 6000000000, {}, std::move(pressure)};
}

} // namespace

TEST(ZarnOffloadProgressBanner, aRunningStepShowsItsProgressAndCancel) {
    const auto running = record(true, false, 2, 0.5, "warning");
    EXPECT_EQ(Banner::accentColor(running), ZarnGlassTokens::warning);
    EXPECT_EQ(Banner::badgeText(running, ZarnLanguage::en), "STEP 2/4");
    EXPECT_EQ(Banner::badgeText(running, ZarnLanguage::tr), "ADIM 2/4");
    EXPECT_EQ((std::vector<State>{Banner::stepState(running, 1), Banner::stepState(running, 2),
                                  Banner::stepState(running, 3), Banner::stepState(running, 4)}),
              (std::vector<State>{State::done, State::active, State::pending, State::pending}));
    int cancels = 0;
    Banner banner(running, ZarnLanguage::en, false, [&cancels] { ++cancels; }, [] {});
    // Sizes are decimal: 2000000000 bytes read as 2.00 GB, where units of 1024 would give 1.86.
    EXPECT_EQ(banner.findChild<QLabel*>("bytes")->text(), "2.00 GB / 6.00 GB");
    EXPECT_EQ(banner.findChild<QAbstractButton*>("dismiss"), nullptr);
    QTest::mouseClick(banner.findChild<QAbstractButton*>("cancel"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(banner.findChildren<ZarnCreditsViewParts::CapsuleLabel*>("stepPill").size(), 4);

    // An empty cancel callback leaves the button out even while the step runs, and the true flag
    // drops the step pills.
    Banner withoutCancel(running, ZarnLanguage::en, true, {}, [] {});
    EXPECT_EQ(withoutCancel.findChild<QAbstractButton*>("cancel"), nullptr);
    EXPECT_TRUE(withoutCancel.findChildren<ZarnCreditsViewParts::CapsuleLabel*>("stepPill").isEmpty());
}

TEST(ZarnOffloadProgressBanner, aFinishedSummaryAndOddRecords) {
    const auto done = record(false, true, 4, 1);
    EXPECT_EQ(Banner::accentColor(done), ZarnGlassTokens::success);
    EXPECT_EQ(Banner::badgeText(done, ZarnLanguage::tr), "TAMAMLANDI");
    // Step 4 is still the current step, but a complete record turns it from active to done.
    for (int step = 1; step <= 4; ++step) EXPECT_EQ(Banner::stepState(done, step), State::done);
    int dismissals = 0;
    // Both callbacks are given, so the finished state alone decides that only dismiss appears.
    Banner banner(done, ZarnLanguage::en, false, [] {}, [&dismissals] { ++dismissals; });
    EXPECT_EQ(banner.findChild<QAbstractButton*>("cancel"), nullptr);
    QTest::mouseClick(banner.findChild<QAbstractButton*>("dismiss"), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);

    auto idle = record(false, false, 1, 0);
    // Without a target there is no amount to show, and an English banner with no English detail
    // leaves that label out although the Turkish text is there.
    idle.targetBytes = 0;
    idle.detailEN.clear();
    Banner quiet(idle, ZarnLanguage::en, false, {}, {});
    EXPECT_EQ(quiet.findChild<QAbstractButton*>("dismiss"), nullptr);
    EXPECT_EQ(quiet.findChild<QLabel*>("detail"), nullptr);
    EXPECT_EQ(quiet.findChild<QLabel*>("bytes"), nullptr);

    struct Case {
        double fraction;
        const char* text;
    };
    // Fractions are rounded to the nearest percent, so 0.004 gives 0 and 0.995 gives 100, and held
    // to 0 through 100. NaN needs a case of its own, since it fails every comparison with a limit.
    for (const Case& c : {Case{0.004, "0%"}, Case{0.01, "1%"}, Case{0.995, "100%"}, Case{1.7, "100%"},
                          Case{-0.2, "0%"}, Case{std::nan(""), "0%"}}) {
        EXPECT_EQ(Banner::percentText(record(true, false, 1, c.fraction)), c.text) << c.fraction;
    }
}
