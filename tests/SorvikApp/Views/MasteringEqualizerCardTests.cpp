/*
 * Checks the equalizer card by dragging its faders and clicking its switch, then reading the
 * recorded writes, the model and the labels. The first test keeps the writes away from the model
 * to look at each one by itself, while the others let them through. Positions on a fader are given
 * in pixels from its top.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Mastering/MasteringEqualizerCard.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikApp/Views/Mastering/VerticalEQSlider.hpp"

namespace {

using namespace sorvik::views;

TEST(MasteringEqualizerCard, FaderDragsWriteEveryStepAsACustomEdit) {
    InspectorRig rig(false);
    auto& card = rig.tab<MasteringEqualizerCard>();
    ASSERT_EQ(card.bandCount(), 10u);
    VerticalEQSlider* fader = card.fader(3);
    // The top of the fader is +12 dB, 43 pixels down is 0 and 86 is -12, so the press writes 12
    // and the move writes 0.
    QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(fader->width() / 2, 0));
    QTest::mouseMove(fader, QPoint(fader->width() / 2, 43));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(fader->width() / 2, 43));
    click(card.eqSwitch());

    // The three writes are the press, the move and the switch. The release happens where the move
    // ended and must not write again.
    ASSERT_EQ(rig.actions->masteringWrites.size(), 3u);
    EXPECT_EQ(rig.actions->masteringWrites[0].eqBands[3].gainDB, 12);
    EXPECT_EQ(rig.actions->masteringWrites[1].eqBands[3].gainDB, 0);
    EXPECT_EQ(rig.actions->masteringWrites[2].eqEnabled, !rig.model().project.get().mastering.eqEnabled);
    for (const auto& written : rig.actions->masteringWrites) EXPECT_EQ(written.preset, MasteringPreset::custom);
    // Only band 3 moved.
    EXPECT_EQ(rig.actions->masteringWrites[0].eqBands[2], rig.model().project.get().mastering.eqBands[2]);
}

TEST(MasteringEqualizerCard, TheRowDimsWhileOffAndStillWorks) {
    InspectorRig rig;
    auto& card = rig.tab<MasteringEqualizerCard>();
    if (!card.eqSwitch()->isOn()) click(card.eqSwitch());
    EXPECT_DOUBLE_EQ(card.bandRowOpacity(), 1.0);
    click(card.eqSwitch());
    EXPECT_FALSE(rig.model().project.get().mastering.eqEnabled);
    EXPECT_DOUBLE_EQ(card.bandRowOpacity(), 0.45);

    // Unlike a dynamics slider, a dimmed fader still takes the mouse, so a click at its bottom
    // stores -12 although the equalizer is off.
    QTest::mouseClick(card.fader(0), Qt::LeftButton, {}, QPoint(card.fader(0)->width() / 2, 86));
    EXPECT_EQ(rig.model().project.get().mastering.eqBands[0].gainDB, -12);
    EXPECT_EQ(rig.model().project.get().mastering.preset, MasteringPreset::custom);
    // A hand edit saves but records no undo step.
    EXPECT_FALSE(rig.model().undoManager().canUndo());
}

TEST(MasteringEqualizerCard, GainLabelsAndOneColumnPerStoredBand) {
    SorvikProject project = SorvikProject::starterSession();
    std::vector<SorvikEQBand> bands;
    // Eight bands instead of the usual ten, numbered 0 to 7 from the size of the list before each
    // one is added.
    for (double hertz : {60.0, 250.0, 1000.0, 1500.0, 4000.0, 8000.0, 12000.0, 16000.0})
        bands.emplace_back(int(bands.size()), hertz, 0.0, 1.0);
    bands[1].gainDB = -6;
    bands[2].gainDB = 0.2;
    const auto& m = project.mastering;
    // Rebuilds the settings with these bands and copies the other values over. m refers to the
    // object being replaced, which works because the arguments are read before the assignment.
    project.mastering = MasteringChainSettings::stored(
        m.preset, true, bands, m.highPassEnabled, m.highPassHz, m.noiseGateEnabled, m.noiseGateThresholdDB,
        m.deEsserEnabled, m.deEsserAmount, m.presenceBoostDB, m.compressorEnabled, m.compressorThresholdDB,
        m.compressorRatio, m.limiterEnabled, m.limiterCeilingDB, m.normalizeEnabled, m.targetLUFS);
    InspectorRig rig(true, project);
    auto& card = rig.tab<MasteringEqualizerCard>();
    ASSERT_EQ(card.bandCount(), 8u);
    // 1500 Hz keeps its decimal as 1.5k, while 16000 Hz drops it and becomes 16k.
    EXPECT_EQ(card.frequencyLabel(3)->text(), "1.5k");
    EXPECT_EQ(card.frequencyLabel(7)->text(), "16k");
    struct Case {
        std::size_t band;
        QString text;
        bool accent;
    };
    // Colour follows the rounded text: 0.2 dB shows as +0 and stays plain like a true zero, while
    // -6 gets the accent.
    for (const Case& c : {Case{0, "+0", false}, Case{1, "-6", true}, Case{2, "+0", false}}) {
        EXPECT_EQ(card.gainLabel(c.band)->text(), c.text);
        EXPECT_EQ(card.gainLabel(c.band)->palette().color(QPalette::WindowText) == inspectorAccent, c.accent) << c.band;
    }
}

} // namespace
