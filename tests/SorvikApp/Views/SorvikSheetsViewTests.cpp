/*
 * Exercises the export and settings sheets against a live studio model, using clicks, keys and
 * picker signals. SheetRig builds the model from a fixture project and gives it RecordingDialogs,
 * so an export runs through to a real file without a panel opening. showSheet then puts the sheet
 * under test on screen, and the checks compare its widgets with the model in both directions.
 * Language, environment and bundle override are shared by the whole process, so tests that change
 * them for their own purpose put them back at the end.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <cmath>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/SorvikSheetsView.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguagePicker.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"

namespace {

using namespace sorvik::views;
using sorvik::test::processUIEvents;

// Save panels that answer with the proposed name in a folder, and count what was asked.
class RecordingDialogs final : public SorvikFileDialogs {
public:
    explicit RecordingDialogs(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<std::filesystem::path> chooseAudioFiles(const std::string&) override { return {}; }
    std::optional<std::filesystem::path> chooseFolder(const std::string&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseProjectFile() override { return std::nullopt; }
    // The name is recorded before the answer is given, so the length of the list tells how many
    // save panels were asked for. An empty list proves that an export was refused earlier.
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) override {
        proposedNames.push_back(request.proposedName);
        return folder_ / request.proposedName;
    }
    std::vector<std::string> proposedNames;

private:
    std::filesystem::path folder_;
};

// Sets up the model and its dialogs for a sheet. Without a project it uses the timeline fixture
// project, which has audio to export.
struct SheetRig {
    explicit SheetRig(std::optional<SorvikProject> project = std::nullopt, ZarnLanguage language = ZarnLanguage::en) {
        // Language and dialogs are in place before start(), which is where the fixture is given
        // its project.
        ZarnLanguage::setCurrent(language);
        dialogs = std::make_shared<RecordingDialogs>(fixture.folder);
        fixture.fileDialogs = dialogs;
        fixture.start(project ? project : std::optional(timelineFixtureProject(fixture)));
    }
    SorvikStudioViewModel& model() { return *fixture.model; }
    // The fixture is needed to build this project, so a test with its own rate must first make the
    // rig and then start the fixture again.
    SorvikProject projectAtRate(double rate) {
        SorvikProject project = timelineFixtureProject(fixture);
        project.sampleRate = rate;
        return project;
    }

    // Declared first, as the dialogs answer with paths in the fixture's folder.
    StudioViewFixture fixture;
    std::shared_ptr<RecordingDialogs> dialogs;
};

template <typename Sheet>
std::unique_ptr<Sheet> showSheet(SorvikStudioViewModel& model, std::function<void()> dismiss = {}) {
    // The caller owns the sheet, which refers to the model, so the rig must outlive it. Without a
    // dismiss callback an empty function is passed.
    auto sheet = std::make_unique<Sheet>(model, std::move(dismiss));
    sheet->show();
    processUIEvents();
    return sheet;
}

// Moves one row per key press, as a user would. The index must be an existing row, because the
// loops run until the picker reaches it.
void chooseRow(QComboBox* picker, int index) {
    picker->setFocus();
    while (picker->currentIndex() < index) QTest::keyClick(picker, Qt::Key_Down);
    while (picker->currentIndex() > index) QTest::keyClick(picker, Qt::Key_Up);
}

QString text(QLabel* label) { return label->text(); }

TEST(ExportSheet, StartsFromTheDefaultsAndExportsTheChosenFormatRateAndChain) {
    SheetRig rig;
    // The default format is set before the sheet is made, since the sheet takes its starting
    // choice from it.
    rig.model().updateSettings([](SorvikAppSettings& s) { s.defaultExportFormat = SorvikExportFormat::aiff24; });
    rig.model().isExportSheetPresented.set(true);
    auto sheet = showSheet<SorvikExportSheetView>(rig.model());
    EXPECT_EQ(sheet->formatPicker()->currentText(), "AIFF (24-bit Lossless PCM)");
    EXPECT_EQ(sheet->sampleRatePicker()->currentText(), "48.0 kHz (Video / Broadcast)");
    EXPECT_TRUE(sheet->masteringSwitch()->isChecked());
    ASSERT_EQ(sheet->formatPicker()->count(), 5);

    // Row 0 is the 24-bit WAV format in one picker and 44100 in the other, both different from the
    // starting choice, so the export below cannot pass on the defaults.
    chooseRow(sheet->formatPicker(), 0);
    chooseRow(sheet->sampleRatePicker(), 0);
    QTest::mouseClick(sheet->masteringSwitch(), Qt::LeftButton);
    EXPECT_EQ(sheet->selectedFormat(), SorvikExportFormat::wav24);
    EXPECT_EQ(sheet->selectedSampleRate(), 44100);
    EXPECT_FALSE(sheet->applyMastering());

    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_EQ(rig.dialogs->proposedNames.size(), 1u);
    EXPECT_TRUE(rig.dialogs->proposedNames[0].ends_with(".wav"));
    EXPECT_FALSE(rig.model().isExportSheetPresented.get());
    // The export has to finish before its file is looked for.
    rig.fixture.settle();
    const auto written = rig.fixture.folder / rig.dialogs->proposedNames[0];
    ASSERT_TRUE(std::filesystem::exists(written));
    // The rate is read from the written file, which proves that the choice reached the export and
    // not just the sheet.
    EXPECT_EQ(AudioDSPEngine::inspectAudioFile(written).sampleRate, 44100);
}

TEST(ExportSheet, ProjectRatesOutsideTheRowsAreKeptOrRefusedBeforeAnyPanel) {
    struct Case {
        double rate;
        bool exported;
    };
    // 22050 is missing from the rows but can be exported. 0 and 2,000,000 are refused.
    for (const Case& c : {Case{22050, true}, Case{0, false}, Case{2.0e6, false}}) {
        SCOPED_TRACE(c.rate);
        SheetRig rig;
        // The rig has already started with its default project, so that model is dropped and a new
        // one started with the rate under test.
        rig.fixture.model.reset();
        rig.fixture.start(rig.projectAtRate(c.rate));
        auto sheet = showSheet<SorvikExportSheetView>(rig.model());
        // An index of -1 means no row is selected: the sheet does not move an unlisted rate to the
        // nearest row.
        EXPECT_EQ(sheet->sampleRatePicker()->currentIndex(), -1);
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
        rig.fixture.settle();
        // A refused rate must fail before a save panel is asked for, so no name is recorded.
        EXPECT_EQ(rig.dialogs->proposedNames.size(), c.exported ? 1u : 0u);
        if (c.exported) {
            EXPECT_EQ(AudioDSPEngine::inspectAudioFile(rig.fixture.folder / rig.dialogs->proposedNames[0]).sampleRate,
                      c.rate);
        } else {
            EXPECT_TRUE(rig.model().toastIsError.get());
            EXPECT_TRUE(rig.model().toastMessage.get().value_or("").starts_with("Cannot export: The sample rate"))
                << rig.model().toastMessage.get().value_or("");
            // The stored rate stays what the file said.
            EXPECT_EQ(rig.model().project.get().sampleRate, c.rate);
        }
    }
}

TEST(ExportSheet, CancelAndCloseOnlyDismissAndAnEmptyTimelineKeepsTheSheetOpen) {
    // The starter session has an empty timeline, which is what the export attempt below runs into.
    SheetRig rig(SorvikProject::starterSession());
    rig.model().isExportSheetPresented.set(true);
    int dismissals = 0;
    auto sheet = showSheet<SorvikExportSheetView>(rig.model(), [&] { ++dismissals; });
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // Both buttons call the dismiss callback once. Here it just counts, so the sheet stays usable
    // for the export click that follows.
    EXPECT_EQ(dismissals, 2);
    EXPECT_TRUE(rig.dialogs->proposedNames.empty());

    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    EXPECT_EQ(rig.model().toastMessage.get(), std::optional<std::string>("Timeline is empty."));
    // The flag is still set after cancel, close and the failed export, so the view did not clear
    // it by itself.
    EXPECT_TRUE(rig.model().isExportSheetPresented.get());
    EXPECT_EQ(text(sheet->lengthLabel()), "00:00.000");
    // With nothing to measure, the loudness shows as minus infinity instead of a number.
    EXPECT_EQ(text(sheet->loudnessLabel()), "-∞ LUFS");
}

TEST(ExportSheet, SummaryAndLabelsFollowTheModelLiveInBothLanguages) {
    SheetRig rig(std::nullopt, ZarnLanguage::tr);
    auto sheet = showSheet<SorvikExportSheetView>(rig.model());
    EXPECT_EQ(text(sheet->titleLabel()), "Master Ses Dışa Aktar");
    EXPECT_EQ(sheet->exportButton()->text(), "Sesi Dışa Aktar\u2026");
    EXPECT_EQ(sheet->masteringSwitch()->text(), "Master FX Zinciri ve LUFS Normalizasyonunu Uygula (-16.0 LUFS)");
    EXPECT_EQ(sheet->sampleRatePicker()->itemText(2), "96.0 kHz (Hi-Res Studio)");
    // The expected text comes from the same formatter and the project's duration, so it stays
    // right if the fixture project changes.
    EXPECT_EQ(text(sheet->lengthLabel()),
              QString::fromStdString(SorvikTimeFormatter::timecode(rig.model().project.get().totalDuration())));

    // Loudness is measured as the fixture's time moves on. The label is compared once a level
    // above -69.5 LUFS has come in.
    rig.fixture.advance(std::chrono::milliseconds(400));
    const LoudnessMeasurement measured = rig.model().masterLoudness.get();
    ASSERT_GT(measured.integratedLUFS, -69.5);
    EXPECT_EQ(text(sheet->loudnessLabel()), QString::fromStdString(measured.formattedIntegrated()));

    rig.model().updateSettings([](SorvikAppSettings& s) { s.language = ZarnLanguage::en; });
    // The new target must show in the switch title, which goes from -16.0 to -23.0 while the sheet
    // stays open.
    rig.model().applyOneClickAutoNormalize(-23);
    EXPECT_EQ(text(sheet->titleLabel()), "Bounce & Master Export");
    EXPECT_EQ(sheet->masteringSwitch()->text(), "Apply Master FX Chain & Loudness Normalization (-23.0 LUFS)");
    // A new measurement is not a new choice: the sheet's own state stays.
    EXPECT_EQ(sheet->selectedSampleRate(), 48000);
}

// The sheet is narrower than the switch's one-line title: the title wraps and its target stays
// in sight, in both languages.
TEST(ExportSheet, TheMasteringSwitchKeepsItsTargetInSight) {
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        SheetRig rig(std::nullopt, language);
        auto sheet = showSheet<SorvikExportSheetView>(rig.model());
        StudioSwitch* mastering = sheet->masteringSwitch();
        // Asks for the wrapping at the width the switch really has on the sheet.
        const QStringList lines = mastering->titleLines(mastering->width());
        EXPECT_EQ(lines.size(), 2) << language.code();
        // Joining the two lines with a space must give back the full title. A shortened line would
        // break the match.
        EXPECT_EQ(lines.join(' '), mastering->text()) << "nothing elided: " << lines.join('|').toStdString();
        // A switch lower than the height its width calls for would cut off the second line, where
        // the target stands.
        EXPECT_GE(mastering->height(), mastering->heightForWidth(mastering->width()));
    }
}

TEST(SettingsSheet, EachControlWritesItsFieldAndTheDockCallbackFiresOnlyOnAChange) {
    SheetRig rig(SorvikProject::starterSession());
    std::vector<bool> dockChanges;
    // Collects the values passed to the callback, so the test sees both how often it fired and
    // with what.
    rig.model().onHideDockIconChanged = [&](bool hidden) { dockChanges.push_back(hidden); };
    auto sheet = showSheet<SorvikSettingsSheetView>(rig.model());
    EXPECT_EQ(sheet->selectedSection(), 0);
    EXPECT_EQ(sheet->sampleRatePicker()->currentText(), "48.0 kHz");

    QTest::mouseClick(sheet->menuBarOnlySwitch(), Qt::LeftButton);
    EXPECT_TRUE(rig.model().settings.get().startInMenuBarOnly);
    // A change to another setting must not reach the dock callback.
    EXPECT_TRUE(dockChanges.empty());

    chooseRow(sheet->sampleRatePicker(), 2);
    EXPECT_EQ(rig.model().settings.get().defaultSampleRate, 96000);
    // The default rate is also applied to the open project, so one choice changes two places.
    EXPECT_EQ(rig.model().project.get().sampleRate, 96000);

    chooseRow(sheet->exportFormatPicker(), 4);
    EXPECT_EQ(rig.model().settings.get().defaultExportFormat, SorvikExportFormat::m4aAAC320);

    QTest::mouseClick(sheet->hideDockIconSwitch(), Qt::LeftButton);
    QTest::mouseClick(sheet->hideDockIconSwitch(), Qt::LeftButton);
    // Two clicks give true and then false, one call per change.
    EXPECT_EQ(dockChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sheet->hideDockIconSwitch()->isChecked());

    // A change made elsewhere shows at once.
    rig.model().updateSettings([](SorvikAppSettings& s) { s.hideDockIcon = true; });
    EXPECT_TRUE(sheet->hideDockIconSwitch()->isChecked());
    // The callback belongs to the setting and not to the switch, so a change made through the
    // model adds a third call.
    EXPECT_EQ(dockChanges.size(), 3u);
}

TEST(SettingsSheet, LanguageChoiceRetranslatesTheSheetAtOnce) {
    SheetRig rig(SorvikProject::starterSession());
    auto sheet = showSheet<SorvikSettingsSheetView>(rig.model());
    QComboBox* combo = sheet->languagePicker()->comboBox();
    const int turkish = combo->findData("tr");
    // findData gives -1 when no row has this code.
    ASSERT_GE(turkish, 0);
    // Qt sends activated when a user picks a row and not when code sets the index, so the signal
    // is raised directly here.
    combo->activated(turkish);
    processUIEvents();
    EXPECT_EQ(rig.model().settings.get().language, ZarnLanguage::tr);
    EXPECT_EQ(rig.model().language.get(), ZarnLanguage::tr);
    EXPECT_EQ(text(sheet->titleLabel()), "Sorvik Ayarları");
    EXPECT_EQ(sheet->sectionButton(0)->text(), "Genel & Ses");
    EXPECT_EQ(sheet->sectionButton(1)->text(), "Sürüm & Loglar");
    EXPECT_EQ(sheet->languagePicker()->title(), "Dil");
    EXPECT_EQ(sheet->sampleRatePicker()->itemText(0), "44.1 kHz");
    // The choice above changed the process-wide language, which later tests would otherwise start
    // with.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(SettingsSheet, FollowingTheSystemStoresTheResolvedLanguageAndKeepsTheSystemPreference) {
    SheetRig rig(SorvikProject::starterSession());
    const char* previous = std::getenv("LANGUAGE");
    // The value is copied at once, because changing the variable may invalidate the pointer getenv
    // returned.
    const std::string saved = previous ? previous : "";
    ::setenv("LANGUAGE", "tr", 1);
    auto sheet = showSheet<SorvikSettingsSheetView>(rig.model());
    // Row 0 is the entry that follows the system. With LANGUAGE set to "tr" it resolves to
    // Turkish, and the settings store that result while the preference stays on following.
    sheet->languagePicker()->comboBox()->activated(0);
    processUIEvents();
    EXPECT_EQ(rig.model().settings.get().language, ZarnLanguage::tr);
    EXPECT_TRUE(ZarnLanguage::isFollowingSystem());
    EXPECT_EQ(text(sheet->titleLabel()), "Sorvik Ayarları");
    EXPECT_TRUE(sheet->languagePicker()->isFollowingSystem());
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    previous ? ::setenv("LANGUAGE", saved.c_str(), 1) : ::unsetenv("LANGUAGE");
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(SettingsSheet, VersionSectionFallsBackToTheBuiltInReleaseAndVersion) {
    SheetRig rig(SorvikProject::starterSession());
    const auto emptyBundle = rig.fixture.folder / "EmptyBundle";
    std::filesystem::create_directories(emptyBundle / "Resources");
    // The override points at a bundle whose Resources folder is empty, so no release list can be
    // read from it and the built-in record has to appear.
    ZarnBundle::setMainOverride(emptyBundle);
    auto sheet = showSheet<SorvikSettingsSheetView>(rig.model());
    // The version view does not exist until its section is chosen, and it is gone again after
    // switching back. A pointer to it must not be kept across a change of section.
    EXPECT_EQ(sheet->versionView(), nullptr);
    QTest::mouseClick(sheet->sectionButton(1), Qt::LeftButton);
    processUIEvents();
    ASSERT_NE(sheet->versionView(), nullptr);
    ASSERT_EQ(sheet->versionView()->releases().size(), 1u);
    const ZarnReleaseLogRecord& record = sheet->versionView()->releases()[0];
    EXPECT_EQ(record.fromVersion + ">" + record.toVersion, "0.0.0>1.0.0");
    EXPECT_EQ(record.fromBuild, 0);
    EXPECT_EQ(record.toBuild, 100);
    EXPECT_EQ(record.details.size(), 5u);
    QTest::mouseClick(sheet->sectionButton(0), Qt::LeftButton);
    EXPECT_EQ(sheet->selectedSection(), 0);
    EXPECT_EQ(sheet->versionView(), nullptr);
    // An empty path takes the override away again, so later tests do not look in this test's
    // folder.
    ZarnBundle::setMainOverride({});
}

} // namespace
