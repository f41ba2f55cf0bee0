/*
 * Checks the frame of the mastering inspector: the selected pill, the tab held by the view model
 * and the content widget that exists must agree, whichever of them changes first. Each test builds
 * an InspectorRig, acts through a pill or straight on the model, and then looks the widgets up
 * afresh, because switching tabs replaces the content. Typed texts, pill titles and the scroll
 * area around the content are checked across such switches.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Inspector/AUv3EffectsTab.hpp"
#include "SorvikApp/Views/Inspector/ChaptersTab.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Inspector/InspectorTabPill.hpp"
#include "SorvikApp/Views/Mastering/MasteringPresetsCard.hpp"
#include "SorvikApp/Views/Inspector/SilenceAndStemsTab.hpp"

namespace {

using namespace sorvik::views;

// The tab may be the content widget itself or sit somewhere below it. findChild searches
// descendants only, so the cast is needed for the first case. Without any content the result is
// false.
template <typename Tab>
bool shows(MasteringInspectorView& view) {
    return view.content() && (qobject_cast<Tab*>(view.content()) || view.content()->findChild<Tab*>());
}

TEST(MasteringInspectorFrame, PillsWriteTheViewModelsTabAndOnlyTheSelectedContentExists) {
    InspectorRig rig;
    EXPECT_TRUE(rig.view->pill(SorvikInspectorTab::mastering)->isSelected());
    EXPECT_TRUE(shows<MasteringPresetsCard>(*rig.view));

    click(rig.view->pill(SorvikInspectorTab::effects));
    EXPECT_EQ(rig.model().inspectorTab.get(), SorvikInspectorTab::effects);
    EXPECT_TRUE(shows<AUv3EffectsTab>(*rig.view));
    // Searched from the whole view, which also finds hidden children: the old tab has to be gone,
    // not just covered.
    EXPECT_FALSE(rig.view->findChild<MasteringPresetsCard*>());
    EXPECT_TRUE(rig.view->pill(SorvikInspectorTab::effects)->isSelected());
    EXPECT_FALSE(rig.view->pill(SorvikInspectorTab::mastering)->isSelected());

    click(rig.view->pill(SorvikInspectorTab::silenceStems));
    EXPECT_TRUE(shows<SilenceAndStemsTab>(*rig.view));
    click(rig.view->pill(SorvikInspectorTab::chapters));
    EXPECT_TRUE(shows<ChaptersTab>(*rig.view));
    EXPECT_EQ(rig.view->findChildren<AUv3EffectsTab*>().size(), 0);

    // Clicking the selected pill writes the same tab again.
    rig.actions->clear();
    click(rig.view->pill(SorvikInspectorTab::chapters));
    EXPECT_EQ(rig.actions->calls, (std::vector<std::string>{"selectInspectorTab(chapters)"}));

    // A tab set elsewhere shows at once.
    rig.model().inspectorTab.set(SorvikInspectorTab::mastering);
    EXPECT_TRUE(shows<MasteringPresetsCard>(*rig.view));
}

TEST(MasteringInspectorFrame, TypedTextsSurviveTabSwitchesButNotANewInspector) {
    InspectorRig rig(true, std::nullopt, SorvikInspectorTab::effects);
    // The tab is asked for again after each switch. A reference kept from before would point at a
    // widget that the switch has removed.
    QTest::keyClicks(rig.tab<AUv3EffectsTab>().filterField()->edit(), "delay");
    click(rig.view->pill(SorvikInspectorTab::chapters));
    QTest::keyClicks(rig.tab<ChaptersTab>().titleField()->edit(), "Cold open");
    click(rig.view->pill(SorvikInspectorTab::effects));
    EXPECT_EQ(rig.tab<AUv3EffectsTab>().filterField()->edit()->text(), "delay");
    click(rig.view->pill(SorvikInspectorTab::chapters));
    EXPECT_EQ(rig.tab<ChaptersTab>().titleField()->edit()->text(), "Cold open");

    // Hiding the inspector discards it; the next one starts empty.
    rig.view = std::make_unique<MasteringInspectorView>(rig.model(), *rig.actions, inspectorAccent);
    // The selected tab lives in the model, so the new view opens on chapters without a click. The
    // typed text belonged to the old view and went with it.
    EXPECT_EQ(rig.tab<ChaptersTab>().titleField()->edit()->text(), "");
    rig.model().inspectorTab.set(SorvikInspectorTab::effects);
    EXPECT_EQ(rig.tab<AUv3EffectsTab>().filterField()->edit()->text(), "");
}

TEST(MasteringInspectorFrame, PillTitlesFollowTheLanguage) {
    InspectorRig rig;
    // Reads the live pills on each call, in the order of allSorvikInspectorTabs, so the second
    // list shows the same view after the language change.
    const auto titles = [&] {
        std::vector<QString> result;
        for (SorvikInspectorTab tab : allSorvikInspectorTabs) result.push_back(rig.view->pill(tab)->text());
        return result;
    };
    EXPECT_EQ(titles(), (std::vector<QString>{"Master", "Trim & Stems", "LV2 FX", "Chapters"}));
    rig.setTurkish();
    EXPECT_EQ(titles(), (std::vector<QString>{"Master", "Kes & Stem", "LV2 FX", "Bölüm"}));
}

TEST(MasteringInspectorFrame, TallContentScrollsUnderAFixedStrip) {
    InspectorRig rig;
    rig.view->resize(MasteringInspectorView::fixedWidth, 420);
    rig.layout();
    const QPoint stripBefore = rig.view->pill(SorvikInspectorTab::mastering)->pos();
    QScrollBar* bar = rig.view->scrollArea()->verticalScrollBar();
    // Without a scroll range the next step would move nothing, and the comparison of the strip's
    // position would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    rig.layout();
    EXPECT_EQ(rig.view->pill(SorvikInspectorTab::mastering)->pos(), stripBefore);
    // A new tab starts at its top.
    click(rig.view->pill(SorvikInspectorTab::chapters));
    // The same bar is read after the switch: the scroll area stays while its content is replaced,
    // so its old offset has to be reset.
    EXPECT_EQ(bar->value(), 0);
}

// A tab that fits shows no bar (a full-length handle would scroll nothing); one that overflows
// shows the kit's thin bar.
TEST(MasteringInspectorFrame, ScrollBarShowsOnlyWhileTheTabOverflows) {
    InspectorRig rig;
    QScrollBar* bar = rig.view->scrollArea()->verticalScrollBar();
    for (SorvikInspectorTab tab : {SorvikInspectorTab::chapters, SorvikInspectorTab::effects, SorvikInspectorTab::silenceStems}) {
        click(rig.view->pill(tab));
        rig.layout();
        // isVisibleTo() tells whether the bar would show if the view did, so the answer doesn't
        // depend on the view being on screen. The printed number tells which tab failed.
        EXPECT_FALSE(bar->isVisibleTo(rig.view.get())) << int(tab);
    }
    click(rig.view->pill(SorvikInspectorTab::mastering));
    // The mastering tab is squeezed to a height of 420 to make it overflow; the three tabs above
    // are checked at the rig's own size.
    rig.view->resize(MasteringInspectorView::fixedWidth, 420);
    rig.layout();
    ASSERT_TRUE(bar->isVisibleTo(rig.view.get()));
    EXPECT_TRUE(sorvik::test::isThinScrollBar(*bar));
}

} // namespace
