/*
 * Checks the effects tab of the inspector and the search filter behind it. The filter is tested
 * alone on a fixed catalogue, then through the tab, where typing narrows the rows and clicks on
 * rows and buttons become recorded actions. With a rig that doesn't forward, clicks leave the view
 * model as it was, so a test sets the active effect itself to see the tab react. The last test
 * forwards to the real engine and has to wait for the load to finish.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Inspector/AUv3EffectsTab.hpp"
#include "SorvikApp/Views/Inspector/InspectorEffectFilter.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"

namespace {

using namespace sorvik::views;

AUv3EffectInfo effect(std::uint32_t code, std::string name, std::string maker) {
    const std::uint32_t type = AUv3EffectInfo::fourCharacterCode("aufx");
    // The same type, code and 7 go into the identifier and into their own fields, so the two stay
    // in step. Within the catalogue a distinct code is what gives each entry its own identifier.
    return {AUv3EffectInfo::identifier(type, code, 7), std::move(name), std::move(maker), "1.2", type, code, 7, true};
}

// Makers are picked so that "eq" hits in three ways: in the name "Graphic EQ", at the start of
// "Equinox Audio" and at the end of "Studio Eq". The tests also use positions in this list, so
// reordering it breaks them.
const std::vector<AUv3EffectInfo> catalogue{
    effect(1, "Graphic EQ", "Acme"), effect(2, "Tape Delay", "Acme"), effect(3, "Vocal Rider", "Equinox Audio"),
    effect(4, "Reverb", "Studio Eq"), effect(5, "Limiter", "Acme"),
};

std::vector<std::string> names(const std::vector<AUv3EffectInfo>& effects) {
    std::vector<std::string> result;
    for (const auto& effect : effects) result.push_back(effect.name);
    return result;
}

TEST(InspectorEffectFilter, MatchesNameOrMakerIgnoringCaseWithTheQueryAsTyped) {
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // A query of nothing but blanks counts as no query and keeps the whole list. Otherwise blanks
    // are matched literally: " rider" is found inside "Vocal Rider", while "delay " fails because
    // "Tape Delay" ends right after the word. Results keep catalogue order.
    const std::vector<Case> cases{
        {"", {"Graphic EQ", "Tape Delay", "Vocal Rider", "Reverb", "Limiter"}},
        {" \t ", {"Graphic EQ", "Tape Delay", "Vocal Rider", "Reverb", "Limiter"}},
        {"eq", {"Graphic EQ", "Vocal Rider", "Reverb"}},
        {"EQ", {"Graphic EQ", "Vocal Rider", "Reverb"}},
        {"delay", {"Tape Delay"}},
        // Blanks around a word take part in the match.
        {"delay ", {}},
        {" rider", {"Vocal Rider"}},
        {"acme", {"Graphic EQ", "Tape Delay", "Limiter"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(InspectorEffectFilter::filtered(catalogue, c.query)), c.expected) << c.query;
    EXPECT_TRUE(InspectorEffectFilter::filtered({}, "eq").empty());
}

std::vector<std::string> rowNames(AUv3EffectsTab& tab) {
    std::vector<std::string> result;
    for (auto* row : tab.rows()) result.push_back(row->effect().name);
    return result;
}

struct EffectsRig : InspectorRig {
    // The list is captured by value, so the scan function can hand out a fresh copy whenever it is
    // called. Even an empty list arrives as a callable function, which makes the rig take its
    // effects path instead of the plain start.
    explicit EffectsRig(bool forwarding = false, std::vector<AUv3EffectInfo> effects = catalogue)
        : InspectorRig(forwarding, std::nullopt, SorvikInspectorTab::effects, [effects] { return effects; }) {}
    // Hides the base template of the same name, hence the qualified call.
    AUv3EffectsTab& tab() { return InspectorRig::tab<AUv3EffectsTab>(); }
};

TEST(AUv3EffectsTab, TheFilterNarrowsTheRowsButNotTheCount) {
    EffectsRig rig;
    auto& tab = rig.tab();
    EXPECT_EQ(tab.title()->text(), "Linux LV2 Effects (5)");
    EXPECT_EQ(rowNames(tab).size(), 5u);
    QTest::keyClicks(tab.filterField()->edit(), "eq");
    rig.layout();
    EXPECT_EQ(rowNames(tab), (std::vector<std::string>{"Graphic EQ", "Vocal Rider", "Reverb"}));
    // The title counts what the scan found, so it stays at 5 while three rows are shown.
    EXPECT_EQ(tab.title()->text(), "Linux LV2 Effects (5)");
    EXPECT_EQ(rig.view->uiState().auSearchQuery, "eq");
    // No active effect: no panel, every row offers to load.
    EXPECT_TRUE(tab.activePanel()->isHidden());
    for (auto* row : tab.rows()) EXPECT_FALSE(row->isActive());
}

TEST(AUv3EffectsTab, RowsLoadReplaceOrEmptyTheSlot) {
    EffectsRig rig;
    auto& tab = rig.tab();
    click(tab.rows()[1]);
    click(tab.refreshButton());
    // What the engine holds (set directly here, as the view model does once a load ends).
    rig.model().activeAUv3Effect.set(catalogue[1]);
    rig.layout();
    EXPECT_FALSE(tab.activePanel()->isHidden());
    EXPECT_EQ(tab.activeName()->text(), "Tape Delay");
    ASSERT_TRUE(tab.rows()[1]->isActive());
    // The recorder doesn't forward, so Tape Delay stays active through these three clicks. That is
    // why the bypass button can still be pressed after the slot was "emptied", and why it records
    // a second "none".
    click(tab.rows()[1]);  // the active row empties the slot
    click(tab.rows()[3]);  // another row replaces the effect
    click(tab.bypassButton());
    EXPECT_EQ(rig.actions->calls,
              (std::vector<std::string>{"selectMasterAUv3Effect(Tape Delay)", "rescanInstalledEffects()",
                                        "selectMasterAUv3Effect(none)", "selectMasterAUv3Effect(Reverb)",
                                        "selectMasterAUv3Effect(none)"}));
    // An active effect missing from a new scan keeps its panel; no row is lit.
    rig.model().activeAUv3Effect.set(effect(99, "Gone", "Nobody"));
    rig.layout();
    EXPECT_FALSE(tab.activePanel()->isHidden());
    // Code 99 isn't in the catalogue, so no row can match the active effect, yet the panel still
    // depends on the model alone.
    for (auto* row : tab.rows()) EXPECT_FALSE(row->isActive());
}

TEST(AUv3EffectsTab, WithNoEffectsTheHeaderCountsZero) {
    EffectsRig rig(false, {});
    EXPECT_EQ(rig.tab().title()->text(), "Linux LV2 Effects (0)");
    EXPECT_TRUE(rig.tab().rows().empty());
    rig.setTurkish();
    EXPECT_EQ(rig.tab().title()->text(), "Linux LV2 Efektleri (0)");
}

// The installed mda plugins, loaded through the real engine: quick taps end with the newest
// selection in the slot, and the tab shows what the engine holds.
TEST(AUv3EffectsTab, QuickSelectionsEndWithTheNewestInTheSlot) {
    const auto installed = AUv3PluginScanner::scanInstalledEffects();
    // Rows 0 to 2 are clicked below, so at least three effects must be installed.
    if (installed.size() < 3) GTEST_SKIP() << "needs the mda-lv2 plugins";
    EffectsRig rig(true, installed);
    auto& tab = rig.tab();
    click(tab.rows()[0]);
    click(tab.rows()[1]);
    click(tab.rows()[2]);
    QElapsedTimer clock;
    clock.start();
    // Loads finish after the clicks return, so events are pumped until the model holds the third
    // effect. An earlier selection showing up meanwhile doesn't end the loop. After ten seconds it
    // gives up, and the assertion below reports the failure.
    while (rig.model().activeAUv3Effect.get() != std::optional(installed[2]) && clock.elapsed() < 10000) {
        rig.fixture.settle();
        rig.layout();
    }
    ASSERT_EQ(rig.model().activeAUv3Effect.get(), std::optional(installed[2]));
    // Compares the engine's own record with the same effect, so the model can't be ahead of what
    // is really loaded.
    EXPECT_EQ(rig.model().audioEngine().activeAUv3Info(), std::optional(installed[2]));
    rig.layout();
    EXPECT_TRUE(tab.rows()[2]->isActive());
    EXPECT_FALSE(tab.rows()[0]->isActive());
    EXPECT_EQ(tab.activeName()->text(), QString::fromStdString(installed[2].name));
}

} // namespace
