/*
 * Checks the mastering presets card in both directions: which action each control calls, and how
 * the cells, target buttons and labels follow the project's mastering settings. A click goes
 * through the rig's recorded actions, and the card is then read back through its own widgets. The
 * last test needs no card and measures how a cell fits a long name into a given width.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Mastering/MasteringPresetsCard.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"

namespace {

using namespace sorvik::views;

// Collects every lit cell, so comparing with a one-element vector also fails when a second cell is
// lit. The test for custom comes first, which keeps card.cell() from being asked for it.
std::vector<MasteringPreset> selectedCells(MasteringPresetsCard& card) {
    std::vector<MasteringPreset> result;
    for (MasteringPreset preset : allMasteringPresets)
        if (preset != MasteringPreset::custom && card.cell(preset)->isSelected()) result.push_back(preset);
    return result;
}

// A button counts as lit by the isActive flag in its glass style; std::get throws if the button
// carries another style, which fails the test. Button and target share an index, so
// targetButton(0) stands for targets[0].
std::vector<double> activeTargets(MasteringPresetsCard& card) {
    std::vector<double> result;
    for (std::size_t index = 0; index < MasteringPresetsCard::targets.size(); ++index)
        if (std::get<ZarnGlassButtonStyle>(card.targetButton(index)->buttonStyle()).isActive)
            result.push_back(MasteringPresetsCard::targets[index]);
    return result;
}

TEST(MasteringPresetsCard, EachControlMakesOneViewModelCall) {
    InspectorRig rig(false);
    auto& card = rig.tab<MasteringPresetsCard>();
    click(card.cell(MasteringPreset::monoVoice));
    // The selected preset again is applied again.
    click(card.cell(MasteringPreset::applePodcasts));
    // This button passes no target, which is recorded as "none", while the target buttons pass
    // their own value.
    click(card.normalizeButton());
    click(card.targetButton(0));
    click(card.targetButton(3));
    EXPECT_EQ(rig.actions->calls, (std::vector<std::string>{
                                      "applyMasteringPreset(monoVoice)",
                                      "applyMasteringPreset(applePodcasts)",
                                      "applyOneClickAutoNormalize(none)",
                                      "applyOneClickAutoNormalize(-14)",
                                      "applyOneClickAutoNormalize(-23)",
                                  }));
}

TEST(MasteringPresetsCard, HighlightsFollowThePresetAndTheTarget) {
    InspectorRig rig;
    auto& card = rig.tab<MasteringPresetsCard>();
    // A fresh starter project: nothing measurable yet.
    EXPECT_EQ(card.loudnessLabel()->text(), "-∞ LUFS");
    EXPECT_EQ(selectedCells(card), std::vector{MasteringPreset::applePodcasts});

    click(card.cell(MasteringPreset::broadcastEBU));
    EXPECT_EQ(selectedCells(card), std::vector{MasteringPreset::broadcastEBU});
    // The preset brings its own target of -23, so the button's title and the lit target button
    // change along with the cell.
    EXPECT_EQ(card.normalizeButton()->text(), "Auto-Normalize (-23 LUFS)");
    EXPECT_EQ(activeTargets(card), std::vector{-23.0});

    // Warm radio aims at -15: no target button is lit.
    click(card.cell(MasteringPreset::warmRadio));
    EXPECT_EQ(card.normalizeButton()->text(), "Auto-Normalize (-15 LUFS)");
    EXPECT_TRUE(activeTargets(card).empty());

    // A target changes target, normalisation and limiter, not the preset.
    click(card.targetButton(0));
    EXPECT_EQ(activeTargets(card), std::vector{-14.0});
    EXPECT_EQ(selectedCells(card), std::vector{MasteringPreset::warmRadio});
    EXPECT_TRUE(rig.model().project.get().mastering.normalizeEnabled);
    EXPECT_TRUE(rig.model().project.get().mastering.limiterEnabled);

    // A hand edit elsewhere makes the preset custom: no cell stays lit.
    rig.model().updateMasteringSettings([](MasteringChainSettings& s) { s.preset = MasteringPreset::custom; });
    EXPECT_TRUE(selectedCells(card).empty());

    rig.setTurkish();
    // Still -14: the hand edit replaced the preset alone and left the target that targetButton(0)
    // had set.
    EXPECT_EQ(card.normalizeButton()->text(), "Otomatik Normalize (-14 LUFS)");
    EXPECT_EQ(card.cell(MasteringPreset::broadcastEBU)->text(), "Yayın EBU R128 (-23 LUFS)");
}

TEST(MasteringPresetsCard, NormalizingTwiceRecordsTwoStepsAndKeepsTheTarget) {
    InspectorRig rig;
    auto& card = rig.tab<MasteringPresetsCard>();
    const double target = rig.model().project.get().mastering.targetLUFS;
    // Counted from here, so steps recorded while the project was set up don't matter.
    const std::size_t steps = rig.model().undoManager().undoCount();
    click(card.normalizeButton());
    EXPECT_EQ(rig.model().toastMessage.get(), "Auto-Normalize active: targeting -16.0 LUFS (-1.0 dBTP)");
    click(card.normalizeButton());
    // The second press aims at the target already set and is a step of its own all the same, so it
    // takes two undos to get back.
    EXPECT_EQ(rig.model().undoManager().undoCount(), steps + 2);
    EXPECT_EQ(rig.model().project.get().mastering.targetLUFS, target);
}

TEST(MasteringPresetsCard, LongNamesShrinkToEightyPercentBeforeTheyAreCut) {
    const QString name = "Broadcast EBU R128 (-23 LUFS)";
    // The width the name needs at the full 10.5 points. The widths below are fractions of it, so
    // the test holds whatever font the system supplies.
    const double natural = QFontMetricsF(ZarnFonts::system(10.5, QFont::Medium)).horizontalAdvance(name);
    EXPECT_DOUBLE_EQ(MasteringPresetCell::fittedPointSize(name, false, natural + 1), 10.5);
    const double shrunk = MasteringPresetCell::fittedPointSize(name, false, natural * 0.9);
    // Checked as a range, since the width of a text need not scale exactly with its point size.
    EXPECT_LT(shrunk, 10.5);
    EXPECT_GE(shrunk, 8.4);
    // Half the width would call for about 5.25 points, but the size stops at 10.5 * 0.8 = 8.4 and
    // the rest of the name is cut.
    EXPECT_DOUBLE_EQ(MasteringPresetCell::fittedPointSize(name, false, natural * 0.5), 8.4);
}

} // namespace
