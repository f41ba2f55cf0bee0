/*
 * Checks the dynamics card of the mastering inspector from the mouse to the stored settings.
 * Clicks and slider drags go to the card's rows, and the results are read from the recorded
 * writes, the model, the labels and the autosave. A rig built with false records the writes
 * without passing them to the model, so the settings there stay as they began; the other rigs pass
 * them on.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Mastering/MasteringDynamicsCard.hpp"
#include "SorvikApp/Views/Mastering/MasteringProcessorRow.hpp"
#include "SorvikApp/Views/Controls/StudioCheckBox.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"

namespace {

using namespace sorvik::views;
using Processor = MasteringDynamicsCard::Processor;

// Presses at the left end, moves in equal steps to the right end and releases there. With 4 steps
// on a slider 200 wide the moves go to 50, 100, 150 and 200, so the first write is the lowest
// value and the last one the highest.
void dragAcross(StudioValueSlider* slider, int steps) {
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, y));
    for (int step = 1; step <= steps; ++step) QTest::mouseMove(slider, QPoint(slider->width() * step / steps, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width(), y));
}

TEST(MasteringDynamicsCard, EveryRowWritesItsOwnFieldsAsCustomEdits) {
    InspectorRig rig(false);
    auto& card = rig.tab<MasteringDynamicsCard>();
    const MasteringChainSettings before = rig.model().project.get().mastering;
    // Pointers to members let one loop check each processor against its own switch and its own
    // value, with lo and hi as the ends of its slider.
    struct Case {
        Processor processor;
        bool MasteringChainSettings::*enabled;
        double MasteringChainSettings::*value;
        double lo, hi;
    };
    const std::vector<Case> cases{
        {Processor::highPass, &MasteringChainSettings::highPassEnabled, &MasteringChainSettings::highPassHz, 30, 180},
        {Processor::noiseGate, &MasteringChainSettings::noiseGateEnabled, &MasteringChainSettings::noiseGateThresholdDB, -68, -24},
        {Processor::deEsser, &MasteringChainSettings::deEsserEnabled, &MasteringChainSettings::deEsserAmount, 0, 1},
        {Processor::compressor, &MasteringChainSettings::compressorEnabled, &MasteringChainSettings::compressorThresholdDB, -36, -6},
        {Processor::limiter, &MasteringChainSettings::limiterEnabled, &MasteringChainSettings::limiterCeilingDB, -4, -0.2},
    };
    for (const Case& c : cases) {
        rig.actions->clear();
        MasteringProcessorRow* row = card.row(c.processor);
        click(row->checkBox());
        ASSERT_EQ(rig.actions->masteringWrites.size(), 1u);
        // The model has not taken the click, so the write is compared with the settings read at
        // the start.
        EXPECT_EQ(rig.actions->masteringWrites[0].*c.enabled, !(before.*c.enabled));
        EXPECT_EQ(rig.actions->masteringWrites[0].preset, MasteringPreset::custom);
        if (!row->slider()->isEnabled()) continue;  // without forwarding the row stays as it was
        rig.actions->clear();
        dragAcross(row->slider(), 4);
        // Each move must write, not only the release; the press may add one more, hence at least
        // 4.
        ASSERT_GE(rig.actions->masteringWrites.size(), 4u) << int(c.processor);
        EXPECT_NEAR(rig.actions->masteringWrites.front().*c.value, c.lo, 1e-9);
        EXPECT_NEAR(rig.actions->masteringWrites.back().*c.value, c.hi, 1e-9);
        for (const auto& written : rig.actions->masteringWrites) {
            EXPECT_EQ(written.preset, MasteringPreset::custom);
            // A drag changes the value alone and must carry the switch along as it was.
            EXPECT_EQ(written.*c.enabled, before.*c.enabled);
        }
    }
}

TEST(MasteringDynamicsCard, AnOffProcessorDimsItsSliderAndKeepsItsValueText) {
    InspectorRig rig;
    auto& card = rig.tab<MasteringDynamicsCard>();
    MasteringProcessorRow* gate = card.row(Processor::noiseGate);
    // Brings the gate to a known state first, whatever the starter session has stored for it.
    if (!gate->checkBox()->isOn()) click(gate->checkBox());
    EXPECT_TRUE(gate->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(gate->sliderOpacity(), 1.0);
    const QString shown = gate->valueLabel()->text();
    click(gate->checkBox());
    EXPECT_FALSE(rig.model().project.get().mastering.noiseGateEnabled);
    EXPECT_FALSE(gate->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(gate->sliderOpacity(), 0.4);
    // Turning the processor off must not blank or reset the text, so the user still sees the value
    // that comes back with it.
    EXPECT_EQ(gate->valueLabel()->text(), shown);
    // Switching on again still leaves the preset custom.
    click(gate->checkBox());
    EXPECT_EQ(rig.model().project.get().mastering.preset, MasteringPreset::custom);
}

// A value stored outside the slider's range is shown as it is, 200 Hz, until the user drags; after
// that the slider's upper end of 180 applies.
TEST(MasteringDynamicsCard, DraggingSavesEveryStepWithoutAnUndoStep) {
    SorvikProject project = SorvikProject::starterSession();
    project.mastering.highPassEnabled = true;
    project.mastering.highPassHz = 200;  // stored outside the slider's range
    project.mastering.compressorRatio = 3;
    project.mastering.compressorThresholdDB = -18;
    InspectorRig rig(true, project);
    auto& card = rig.tab<MasteringDynamicsCard>();
    EXPECT_EQ(card.row(Processor::highPass)->valueLabel()->text(), "200 Hz");
    EXPECT_EQ(card.row(Processor::compressor)->valueLabel()->text(), "-18 dB \u00B7 3.0:1");

    dragAcross(card.row(Processor::highPass)->slider(), 6);
    EXPECT_GE(rig.actions->masteringWrites.size(), 6u);
    EXPECT_DOUBLE_EQ(rig.model().project.get().mastering.highPassHz, 180);
    EXPECT_EQ(card.row(Processor::highPass)->valueLabel()->text(), "180 Hz");
    // Several saved steps have gone by, yet none of them may have been recorded for undo.
    EXPECT_FALSE(rig.model().undoManager().canUndo());
    // Each step was saved: the autosave holds the last one.
    EXPECT_DOUBLE_EQ(rig.fixture.store->loadProject().mastering.highPassHz, 180);
}

} // namespace
