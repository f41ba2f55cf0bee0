/*
 * Drives the studio window through its view model and checks what the user would see: footer
 * texts, the busy pill, sheets, toasts, widget geometry and painted pixels. Most tests build a
 * StudioRig, change the model or click a button, then let events run before they read the widgets
 * back. Background work and timed messages are moved on with the fixture's settle and advance, so
 * a test that leaves those calls out is looking at the state in between. The current language is
 * static and outlives a test, which is why the rig starts by setting English.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Window/MainSorvikStudioView.hpp"
#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"
#include "SorvikApp/Views/Window/SorvikBusyPill.hpp"
#include "SorvikApp/Views/Window/SorvikSheetsView.hpp"
#include "SorvikApp/Views/Window/SorvikStatusFooterBar.hpp"
#include "SorvikApp/Views/Window/SorvikToastLayer.hpp"
#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSpinner.hpp"
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"
#include "ZarnKit/Design/ZarnUnifiedTitlebarMetrics.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedHeaderBar.hpp"
#include <QHBoxLayout>
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"
#include "Support/TestSupport.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include <QBackingStore>

namespace {

using namespace sorvik::views;
using sorvik::test::processUIEvents;

// Holds one window on one fixture for the length of a test. With audio the fixture starts from the
// timeline project, otherwise from no given project; the height is fixed at 780 and only the width
// varies.
struct StudioRig {
    explicit StudioRig(bool withAudio = false, int width = 1280) {
        // A test may end in Turkish, and the English texts expected by the next one would then
        // fail.
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        fixture.start(withAudio ? std::optional(timelineFixtureProject(fixture)) : std::nullopt);
        view = std::make_unique<MainSorvikStudioView>(*fixture.model);
        view->resize(width, 780);
        view->show();
        // Showing a window only posts part of the layout work, so geometry read before these
        // events have run could be out of date.
        processUIEvents();
    }
    // The window is destroyed while the fixture and its model still exist. Members are destroyed
    // in reverse order of declaration, so the order below gives the same result; the explicit
    // reset does not depend on it.
    ~StudioRig() { view.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    SorvikStatusFooterBar& footer() { return *view->footer(); }
    // Called after a change to the model and before the widgets are read, since Qt delivers layout
    // requests and repaints as posted events.
    void layout() { processUIEvents(); }

    StudioViewFixture fixture;
    std::unique_ptr<MainSorvikStudioView> view;
};

// Both helpers are static, so no window is needed. Silence has no finite level, and the line has
// to show it as minus infinity for loudness and peak alike.
TEST(SorvikStatusFooter, ReadyLineAndScoreColours) {
    EXPECT_EQ(SorvikStatusFooterBar::readyLine(SorvikStudioViewModel::silentMeasurement(), ZarnLanguage::en),
              "Ready \u2014 -\u221E LUFS \u00B7 -\u221E dBTP \u00B7 CLI: sorvik");
    EXPECT_EQ(SorvikStatusFooterBar::readyLine(SorvikStudioViewModel::silentMeasurement(), ZarnLanguage::tr),
              "Hazır \u2014 -\u221E LUFS \u00B7 -\u221E dBTP \u00B7 CLI: sorvik");
    struct Case {
        bool passed;
        SorvikDoctorSeverity severity;
        ZarnColor expected;
    };
    // Passing wins over severity: a passed report with a warning is still shown as success. A
    // failed one is danger only when critical, and a failed report with severity ok gets the
    // warning colour, not the success one.
    for (const Case& c : {Case{true, SorvikDoctorSeverity::ok, ZarnGlassTokens::success},
                          Case{true, SorvikDoctorSeverity::warning, ZarnGlassTokens::success},
                          Case{false, SorvikDoctorSeverity::critical, ZarnGlassTokens::danger},
                          Case{false, SorvikDoctorSeverity::warning, ZarnGlassTokens::warning},
                          Case{false, SorvikDoctorSeverity::ok, ZarnGlassTokens::warning}}) {
        SorvikComplianceDoctorReport report;
        report.passed = c.passed;
        report.overallSeverity = c.severity;
        EXPECT_EQ(SorvikStatusFooterBar::scoreColor(report), zarnQColor(c.expected));
    }
}

// The rig has no audio, so the ripple trim finds no silence and reports an error. That gives the
// test a real error message from the model instead of one made up here.
TEST(SorvikStatusFooter, FollowsMessagesAndKeepsThemAfterTheToast) {
    StudioRig rig;
    auto& footer = rig.footer();
    // Only the two ends of the line are compared, which keeps the test independent of the loudness
    // figures between them.
    EXPECT_TRUE(footer.statusText()->text().startsWith("Ready \u2014 "));
    EXPECT_TRUE(footer.statusText()->text().endsWith(" \u00B7 CLI: sorvik"));
    EXPECT_EQ(footer.shownSymbol(), "waveform.badge.checkmark");
    EXPECT_EQ(footer.symbolColor(), zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor()));
    EXPECT_TRUE(footer.timestamp()->isHidden());
    EXPECT_TRUE(footer.score()->isHidden());

    // An error: its text, the red triangle and its time; all stay once the toast has gone.
    rig.model().rippleTrimAllDetectedSilences();
    rig.layout();
    EXPECT_EQ(footer.statusText()->text(), "No silence regions detected with current settings.");
    EXPECT_EQ(footer.shownSymbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(footer.symbolColor(), zarnQColor(ZarnGlassTokens::danger));
    EXPECT_FALSE(footer.timestamp()->isHidden());
    EXPECT_FALSE(footer.timestamp()->text().isEmpty());
    ASSERT_TRUE(rig.view->toast());
    // Moves past the toast's whole display time. The toast pointer must then be null while the
    // footer still carries the message and its time.
    rig.fixture.advance(SorvikStudioViewModel::toastDuration);
    rig.layout();
    EXPECT_FALSE(rig.view->toast());
    EXPECT_EQ(footer.statusText()->text(), "No silence regions detected with current settings.");
    EXPECT_FALSE(footer.timestamp()->isHidden());
}

// The badge has a life of its own: it appears with the first failed save, outlasts the toast and
// later messages, and goes only when a save succeeds.
TEST(SorvikStatusFooter, SaysNotSavedWhileAutosavesFailInEitherLanguage) {
    StudioRig rig;
    auto& footer = rig.footer();
    EXPECT_TRUE(footer.unsavedBadge()->isHidden());
    // A file where the Projects folder belongs makes every save fail.
    const auto projects = rig.fixture.store->projectsDirectory();
    std::filesystem::remove_all(projects);
    sorvik::test::writeFile(projects, "in the way");
    rig.model().addTrack();
    rig.fixture.advance(SorvikStudioViewModel::toastDuration);
    // An ordinary message takes over the status text here, so the badge cannot be relying on that
    // text to stay visible.
    rig.model().showToast("A later message", false);
    rig.layout();
    EXPECT_FALSE(footer.unsavedBadge()->isHidden()) << "after the toast and beside later messages";
    EXPECT_EQ(footer.unsavedBadge()->text(), "Not saved");
    EXPECT_TRUE(footer.unsavedBadge()->toolTip().startsWith("Autosave failed: "));
    // The badge is already showing when the language changes, so its text and its tooltip have to
    // be translated in place, without another failed save.
    rig.model().updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
    rig.layout();
    EXPECT_EQ(footer.unsavedBadge()->text(), "Kaydedilmedi");
    EXPECT_TRUE(footer.unsavedBadge()->toolTip().startsWith("Otomatik kayıt başarısız: "));
    rig.model().updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::en; });

    // Only the blocking file is taken away; the test does not put the folder back. Adding a track
    // then causes the next save, and its success hides the badge.
    std::filesystem::remove(projects);
    rig.model().addTrack();
    rig.layout();
    EXPECT_TRUE(footer.unsavedBadge()->isHidden());
}

// Follows one run through its two states. Everything before settle is read while the run is still
// going, everything after it once the report is there.
TEST(SorvikStatusFooter, DoctorRunSpinsDisablesItsButtonThenShowsTheScore) {
    StudioRig rig(true);
    auto& footer = rig.footer();
    QTest::mouseClick(footer.doctorButton(), Qt::LeftButton, {}, footer.doctorButton()->rect().center());
    ASSERT_TRUE(rig.model().isRunningComplianceDoctor.get());
    EXPECT_FALSE(footer.spinner()->isHidden());
    // The spinner takes the place of the symbol, so the symbol's name is empty during the run.
    EXPECT_EQ(footer.shownSymbol(), "");
    EXPECT_EQ(footer.doctorButton()->text(), "Checking…");
    EXPECT_FALSE(footer.doctorButton()->isEnabled());
    rig.fixture.settle();
    rig.layout();
    // Must be an ASSERT, because the next line dereferences the report.
    ASSERT_TRUE(rig.model().complianceReport.get());
    EXPECT_EQ(footer.score()->text(), QString::number(rig.model().complianceReport.get()->complianceScore) + "/100");
    EXPECT_FALSE(footer.score()->isHidden());
    EXPECT_EQ(footer.doctorButton()->text(), "Broadcast Doctor");
    EXPECT_TRUE(footer.doctorButton()->isEnabled());
}

// At a width of 1120 a message of 400 characters cannot fit, so something has to give way. The
// test fixes which part does: the status text is elided, while the score and the buttons keep
// their full size.
TEST(SorvikStatusFooter, ALongMessageIsCutWhileScoreAndButtonsStayWhole) {
    StudioRig rig(false, 1120);
    rig.model().showToast(std::string(400, 'x'), false);
    SorvikComplianceDoctorReport report;
    report.complianceScore = 87;
    // Setting the report directly makes the score appear without a doctor run, and its text is
    // known to be 87/100.
    rig.model().complianceReport.set(report);
    rig.layout();
    auto& footer = rig.footer();
    // shownText is the elided form, which is why it is read here where other tests read text.
    EXPECT_TRUE(footer.statusText()->shownText().endsWith(QStringLiteral("…")));
    for (QWidget* whole : {static_cast<QWidget*>(footer.score()), static_cast<QWidget*>(footer.copyButton()),
                           static_cast<QWidget*>(footer.doctorButton())}) {
        // A width below the size hint would mean that the layout had squeezed the widget and cut
        // its label.
        EXPECT_GE(whole->width(), whole->sizeHint().width());
        EXPECT_LE(whole->geometry().right(), footer.width());
    }
}

TEST(MainSorvikStudioView, BusyPillShowsCentredAndLetsClicksThrough) {
    StudioRig rig(true);
    EXPECT_TRUE(rig.view->busyPill()->isHidden());
    // Starts work that is still unfinished when the pill is read; settle further down lets it end.
    rig.model().loadPodcastDemo();
    rig.layout();
    SorvikBusyPill* pill = rig.view->busyPill();
    ASSERT_FALSE(pill->isHidden());
    EXPECT_EQ(pill->text(), "Processing audio DSP…");
    // One pixel of slack covers integer rounding. In a window 1280 wide, a pill 200 wide placed at
    // 540 covers 540 to 739, so its centre is 639 while half the window is 640.
    EXPECT_LE(std::abs(pill->geometry().center().x() - rig.view->width() / 2), 1);
    EXPECT_LE(std::abs(pill->geometry().center().y() - rig.view->height() / 2), 1);
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
    // childAt skips widgets that are transparent for mouse events, so it answers with whatever
    // lies under the pill, which is where a click would go.
    EXPECT_NE(rig.view->childAt(pill->geometry().center()), pill);
    EXPECT_FALSE(rig.footer().spinner()->isHidden());
    rig.fixture.settle();
    rig.layout();
    EXPECT_TRUE(rig.view->busyPill()->isHidden());
}

// Covers the pill for a job that can be cancelled: its progress text, its place once it is wider,
// who gets the clicks, a language change halfway, and the state after Cancel.
TEST(MainSorvikStudioView, BusyPillShowsExportProgressAndItsCancelAloneTakesClicks) {
    EXPECT_EQ(SorvikBusyPill::progressText(0.42, false), "Exporting… 42%");
    EXPECT_EQ(SorvikBusyPill::progressText(0.42, true), "Dışa aktarılıyor… %42");
    // The percentage is cut, not rounded: 0.999 is 99.9 percent and shows as 99, where rounding
    // would claim 100 too early.
    EXPECT_EQ(SorvikBusyPill::progressText(0.999, false), "Exporting… 99%") << "100 only once done";
    EXPECT_EQ(SorvikBusyPill::progressText(1, true), "Dışa aktarılıyor… %100");

    StudioRig rig(true);
    // Taken before the split begins, to prove at the end that a cancelled split left the project's
    // tracks alone.
    const std::size_t tracks = rig.model().project.get().tracks.size();
    SorvikBusyPill* pill = rig.view->busyPill();
    rig.model().splitMidSideStemsOntoTracks();
    rig.layout();
    ASSERT_TRUE(rig.model().isExportCancellable.get());
    ASSERT_FALSE(pill->isHidden());
    EXPECT_EQ(pill->text(), "Exporting… 0%");
    EXPECT_EQ(pill->progress(), std::optional(0.0));
    EXPECT_LE(std::abs(pill->geometry().center().x() - rig.view->width() / 2), 1) << "still centred once wider";
    StudioLabelButton* cancel = pill->cancelButton();
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), "Cancel");
    // The button's own position is relative to its parent, while the pill's geometry is compared
    // in the window's coordinates, so the button is mapped to the window first.
    const QRect cancelFrame(cancel->mapTo(rig.view.get(), QPoint()), cancel->size());
    EXPECT_TRUE(pill->geometry().contains(cancelFrame));
    EXPECT_EQ(rig.view->childAt(cancelFrame.center()), cancel);
    // A point 24 pixels in from the left at half height, away from the button. The pill cannot
    // simply be made transparent for the mouse as a whole here, since Qt applies that attribute to
    // child widgets too and Cancel would go dead.
    const QPoint textPoint = pill->geometry().topLeft() + QPoint(24, pill->height() / 2);
    EXPECT_NE(rig.view->childAt(textPoint), pill) << "the rest of the pill lets clicks through";

    // The export is still running, so the pill has to retranslate a text it is already showing,
    // including the percent sign that Turkish puts before the number.
    rig.model().updateSettings([](SorvikAppSettings& s) { s.language = ZarnLanguage::tr; });
    rig.layout();
    EXPECT_EQ(pill->text(), "Dışa aktarılıyor… %0");
    EXPECT_EQ(cancel->text(), "Vazgeç") << "the export sheet's word for the same action";

    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    // The click only asks the job to stop; the model is read after the job has had the chance to
    // wind down.
    rig.fixture.settle();
    rig.layout();
    EXPECT_FALSE(rig.model().isBusy.get());
    // The progress must be empty again, not merely 0, because 0 is a valid value that shows as
    // "Exporting… 0%".
    EXPECT_FALSE(rig.model().exportProgress.get().has_value());
    EXPECT_TRUE(pill->isHidden());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(rig.model().project.get().tracks.size(), tracks) << "the cancelled split added no track";

    // Jobs that cannot stop show the spinner line alone.
    rig.model().loadPodcastDemo();
    rig.layout();
    // The language has been Turkish since the switch above, so the busy text is expected in
    // Turkish as well.
    EXPECT_EQ(pill->text(), "Ses DSP işleniyor…");
    EXPECT_FALSE(cancel->isVisible());
    rig.fixture.settle();
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

// Runs the same layout checks in both languages, since Turkish titles have other widths and could
// push the toolbar or the footer out of shape. Each pass gets a new rig, which starts in English
// before the language is set.
TEST(MainSorvikStudioView, At1280TheHeaderClearsNoButtonsTheToolbarScrollsWholeAndTheFooterFits) {
    for (const ZarnLanguage& language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        StudioRig rig(true);
        rig.model().updateSettings([&language](SorvikAppSettings& s) { s.language = language; });
        rig.layout();
        // The window manager draws the window buttons outside: the header starts at its margin.
        auto* header = rig.view->transportBar()->findChild<ZarnUnifiedHeaderBar*>();
        ASSERT_TRUE(header);
        EXPECT_EQ(header->contentLayout()->contentsMargins().left(), int(ZarnUnifiedTitlebarMetrics::fullscreenLeadingMargin));
        // The toolbar keeps to the timeline beside the inspector; its buttons keep their titles
        // and the row scrolls, without a bar.
        TimelineToolbarView* toolbar = rig.view->timeline()->toolbar();
        EXPECT_EQ(toolbar->width(), rig.view->timeline()->width());
        for (auto* button : toolbar->widget()->findChildren<StudioLabelButton*>()) {
            // The duplicate button is the one allowed to have no title; an empty title on another
            // button would mean that the toolbar had dropped it to save room.
            if (button->objectName() != "duplicate")
                EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
        }
        // A maximum above 0 means that the row is wider than its viewport and can scroll. The
        // range exists even while the bar itself is hidden.
        EXPECT_GT(toolbar->horizontalScrollBar()->maximum(), 0);
        EXPECT_FALSE(toolbar->horizontalScrollBar()->isVisible());
        // The footer spans the bottom edge.
        SorvikStatusFooterBar& footer = rig.footer();
        EXPECT_TRUE(footer.isVisible());
        // The mapped point lies just below the footer's last row, so it equals the window's height
        // exactly when no gap is left and nothing is cut off.
        EXPECT_EQ(footer.mapTo(rig.view.get(), QPoint(0, footer.height())).y(), rig.view->height());
        EXPECT_EQ(footer.width(), rig.view->width());
    }
}

// At 1120 the inspector and the timeline compete for width, so the timeline's minimum is checked
// here along with the toggle.
TEST(MainSorvikStudioView, TheTransportToggleHidesAndRestoresTheInspector) {
    StudioRig rig(false, 1120);
    ASSERT_TRUE(rig.view->inspector());
    EXPECT_EQ(rig.view->inspector()->width(), MasteringInspectorView::fixedWidth);
    EXPECT_GE(rig.view->timeline()->width(), MainSorvikStudioView::timelineMinimumWidth);
    // Kept so that the second click can be shown to restore exactly this width.
    const int narrow = rig.view->timeline()->width();

    StudioLabelButton* toggle = rig.view->transportBar()->button("inspector");
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    rig.layout();
    // A hidden inspector is gone, not just invisible: the accessor returns null, and the timeline
    // takes over the full width of the window.
    EXPECT_FALSE(rig.view->inspector());
    EXPECT_FALSE(rig.view->layoutState().isInspectorVisible);
    EXPECT_EQ(rig.view->timeline()->width(), rig.view->width());
    EXPECT_GT(rig.view->timeline()->width(), narrow);

    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    rig.layout();
    // Fetched again after the toggle; a pointer kept from before the first click must not be used
    // here.
    ASSERT_TRUE(rig.view->inspector());
    EXPECT_EQ(rig.view->inspector()->width(), MasteringInspectorView::fixedWidth);
    EXPECT_EQ(rig.view->timeline()->width(), narrow);
}

// Scrolling moves the inspector's translucent content by blitting the window's pixels only when
// Qt takes it for opaque; then the uncovered strip keeps the old content under the new.
TEST(MainSorvikStudioView, ScrollingTheInspectorLeavesNoStaleContentOnScreen) {
    StudioRig rig;
    QScrollArea* scroll = rig.view->inspector()->scrollArea();
    // Without enough room to scroll, the wheel events would change nothing and the comparison
    // below would pass without testing anything.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 40);
    QWidget* viewport = scroll->viewport();
    const QPoint inWindow = viewport->mapTo(rig.view.get(), QPoint(0, 0));
    const QRect area(inWindow, viewport->size());
    for (int step = 0; step < 4; ++step) {
        // An angle delta of -120 is one wheel notch downwards, so the loop scrolls four notches.
        QWheelEvent wheel(QPointF(viewport->rect().center()), QPointF(viewport->mapToGlobal(viewport->rect().center())),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        // Each notch is painted before the next one, so leftovers from several scroll steps can
        // pile up on the screen.
        rig.layout();
    }
    ASSERT_GT(scroll->verticalScrollBar()->value(), 0);
    // grabWindow takes the pixels that are on the screen, with whatever scrolling left there,
    // while grab below has the widgets paint themselves anew. Stale content shows up as a
    // difference between the two.
    const QImage onScreen = rig.view->screen()->grabWindow(rig.view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = rig.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), fresh.size());
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor a = onScreen.pixelColor(x, y), b = fresh.pixelColor(x, y);
            // A pixel counts when its worst colour channel is off by more than 48: blue at 100
            // against 149 counts, 100 against 148 does not. Small differences in blending are
            // therefore ignored.
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 48)
                ++differing;
        }
    // Allows fewer than half a percent of the pixels to differ. For a viewport of 300 by 600 that
    // is fewer than 900 out of 180000.
    EXPECT_LT(differing, area.width() * area.height() / 200);
}

// Compares a window after the backdrop's direct frames with the same window after a full repaint;
// the two ways of drawing must agree.
TEST(MainSorvikStudioView, DriftFramesShowTheStudioAsItsOwnRepaintWould) {
    StudioRig rig(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get()));
    const ZarnGroundBackground& backdrop = *rig.view->backdrop();
    // Waits until the count of direct frames has gone past its value at the time of the call, and
    // returns false if that takes longer than two seconds.
    const auto nextFrame = [&] {
        const int frames = backdrop.directFrameCount();
        return QTest::qWaitFor([&] { return backdrop.directFrameCount() > frames; }, 2000);
    };
    // Reads the window's backing store, which the cast takes to be a QImage, as it is with Qt's
    // raster painting. The copy matters because the store is painted again before the first
    // picture is compared.
    const auto onScreen = [&] {
        return static_cast<QImage*>(rig.view->backingStore()->paintDevice())->copy().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_TRUE(nextFrame());
    ASSERT_TRUE(nextFrame());
    const QImage composed = onScreen();
    // repaint paints at once instead of posting an event, so the second picture follows without a
    // return to the event loop.
    rig.view->repaint();
    const QImage painted = onScreen();
    ASSERT_EQ(composed.size(), painted.size());
    EXPECT_LE(sorvik::test::largestDifference(composed, painted), 2);
}

// On screen the playhead's line is blended into the window's pixels directly; a picture of the
// window draws it with the painter.
TEST(MainSorvikStudioView, ThePlayheadOnScreenLooksAsInAPictureOfTheWindow) {
    StudioRig rig(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.view.get()));
    const TimelineCanvasWidget* canvas = rig.view->timeline()->canvas();
    // Limits the comparison to the canvas, so differences elsewhere in the window do not count.
    const QRect area(canvas->mapTo(rig.view.get(), QPoint(0, 0)), canvas->size());
    // Fractional times beside the whole second 2.0 put the line at positions that need not fall on
    // a whole pixel.
    for (const double time : {1.37, 2.0, 4.61}) {
        rig.model().seek(time);
        // Brings the new position into the backing store before it is copied; seek alone may only
        // have scheduled an update.
        rig.view->repaint();
        const QImage onScreen =
            static_cast<QImage*>(rig.view->backingStore()->paintDevice())->copy().convertToFormat(QImage::Format_RGB32);
        const QImage picture = rig.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(onScreen.size(), picture.size());
        EXPECT_LE(sorvik::test::largestDifference(onScreen, picture, area), 2) << time;
    }
}

// A sheet exists exactly while its flag in the model is set. The test goes both ways: the flag
// opens and closes the sheet, and closing the sheet with Escape clears the flag.
TEST(MainSorvikStudioView, SheetsFollowTheirFlagsAndEscapeClearsThem) {
    StudioRig rig;
    EXPECT_FALSE(rig.view->exportSheet());
    rig.model().isExportSheetPresented.set(true);
    rig.layout();
    ASSERT_TRUE(rig.view->exportSheet());
    EXPECT_TRUE(rig.view->exportSheet()->isVisible());
    QTest::keyClick(rig.view->exportSheet(), Qt::Key_Escape);
    rig.layout();
    EXPECT_FALSE(rig.model().isExportSheetPresented.get());
    EXPECT_FALSE(rig.view->exportSheet());

    rig.model().isSettingsSheetPresented.set(true);
    rig.layout();
    ASSERT_TRUE(rig.view->settingsSheet());
    rig.model().isSettingsSheetPresented.set(false);
    rig.layout();
    EXPECT_FALSE(rig.view->settingsSheet());

    // A sheet of its own shows what its factory builds.
    MainSorvikStudioView::SheetFactories factories;
    factories.exportSheet = [](SorvikStudioViewModel&, QDialog& sheet) {
        // The sheet is the parent, so the content is deleted together with it.
        auto* content = new QWidget(&sheet);
        content->setObjectName("exportContent");
        return content;
    };
    // A second view on the same model, so the flag set below reaches rig.view as well; the checks
    // look at the custom view alone. It is declared after the rig and thus destroyed before the
    // model.
    MainSorvikStudioView custom(rig.model(), factories);
    rig.model().isExportSheetPresented.set(true);
    rig.layout();
    ASSERT_TRUE(custom.exportSheet());
    EXPECT_TRUE(custom.exportSheet()->findChild<QWidget*>("exportContent"));
}

// Escape in an open picker closes the picker alone; then it closes the sheet. The popup list
// is dark and opaque (a light desktop theme does not show through).
TEST(MainSorvikStudioView, EscapeInASheetsPickerClosesThePickerFirst) {
    StudioRig rig;
    rig.model().isSettingsSheetPresented.set(true);
    rig.layout();
    ASSERT_TRUE(rig.view->settingsSheet());
    auto* sheet = rig.view->settingsSheet()->findChild<SorvikSettingsSheetView*>();
    ASSERT_TRUE(sheet);
    QComboBox* picker = sheet->sampleRatePicker();
    picker->showPopup();
    rig.layout();
    // The open list is a popup window of its own. keyClick sends the key straight to the widget it
    // is given, so the first Escape has to be aimed at the popup.
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    const QImage list = picker->view()->grab().toImage();
    // Lightness runs from 0 to 255, so an average below 80 means a clearly dark list.
    EXPECT_LT(sorvik::test::averageColor(list, list.rect()).lightness(), 80);
    QTest::keyClick(popup, Qt::Key_Escape);
    rig.layout();
    EXPECT_FALSE(picker->view()->isVisible());
    EXPECT_TRUE(rig.model().isSettingsSheetPresented.get());
    ASSERT_TRUE(rig.view->settingsSheet());
    // With the list closed the picker has no use for Escape, and Qt passes an ignored key on to
    // the parent, which is how it reaches the sheet.
    QTest::keyClick(picker, Qt::Key_Escape);
    rig.layout();
    EXPECT_FALSE(rig.model().isSettingsSheetPresented.get());
}

TEST(MainSorvikStudioView, TheToastRisesAndFadesInThenSinksAndFadesOut) {
    StudioRig rig;
    rig.model().showToast("Saved", false);
    // No events are run between showing the message and reading the toast, so it is caught at the
    // start of its motion.
    SorvikToastLayer* toast = rig.view->toast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->banner()->message(), "Saved");
    // It starts below the window's bottom edge, transparent.
    EXPECT_GE(toast->y(), rig.view->height() - 1);
    EXPECT_LT(toast->opacity(), 0.5);
    // The motion runs on the event loop's clock, which a loaded machine serves late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->opacity() == 1.0; }, 10000));
    EXPECT_DOUBLE_EQ(toast->opacity(), 1.0);
    EXPECT_LE(std::abs(toast->geometry().center().x() - rig.view->width() / 2), 1);
    EXPECT_LT(toast->geometry().bottom(), rig.view->height());
    EXPECT_GT(toast->geometry().top(), rig.view->height() / 2);
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Cleared by the view model: it sinks out of the window and goes.
    QPointer<SorvikToastLayer> leaving = toast;
    rig.fixture.advance(SorvikStudioViewModel::toastDuration);
    // The view lets go of the toast at once, although the layer itself lives on until it has left
    // the window.
    EXPECT_FALSE(rig.view->toast());
    ASSERT_TRUE(leaving);
    EXPECT_TRUE(leaving->isLeaving());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        processUIEvents();
        return leaving.isNull();
    }, 10000));
}

// Each toast shows its own kind, whatever the one before it was: an error after a success gets
// the warning triangle, a success after an error the check mark.
TEST(MainSorvikStudioView, EachToastShowsWhetherItsMessageIsAnError) {
    // No time passes between the steps, so each message replaces one that is still showing. The
    // four steps go from success to error, to another error and back to success.
    StudioRig rig;
    struct Step {
        const char* message;
        bool isError;
    };
    for (const Step& step : {Step{"Imported \"voice\" (12.0s)", false}, Step{"Failed to read audio file: x", true},
                             Step{"Also failed", true}, Step{"Saved project: Show.sorvik.json", false}}) {
        rig.model().showToast(step.message, step.isError);
        // Asked for again in each step, since the view may show a new message on another layer.
        SorvikToastLayer* toast = rig.view->toast();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->banner()->message(), step.message);
        EXPECT_EQ(toast->banner()->isError(), step.isError) << step.message;
    }
}

// The studio window at its minimum size, its menu bar taking part of the height: the footer, its
// status line and both its buttons still lie wholly inside the window, in both languages.
TEST(MainSorvikStudioView, EverythingFitsTheWindowAtItsMinimumSize) {
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        ZarnLanguage::setCurrent(language);
        StudioViewFixture fixture;
        fixture.start();
        fixture.model->updateSettings([&](SorvikAppSettings& s) { s.language = language; });
        fixture.model->loadPodcastDemo();
        SorvikStudioWindowController controller(*fixture.model, {});
        QMainWindow& window = controller.ensureWindow();
        // An empty menu bar may take no height at all; the assertion on its height below makes
        // sure that this one does.
        window.menuBar()->addMenu("File");
        window.resize(SorvikStudioWindowController::minimumWidth, SorvikStudioWindowController::minimumHeight);
        window.show();
        processUIEvents();
        // Qt enlarges a window whose content needs more room, so this also shows that the content
        // accepts the minimum size.
        ASSERT_EQ(window.size(), QSize(1120, 680));
        ASSERT_GT(window.menuBar()->height(), 0);
        auto* root = qobject_cast<MainSorvikStudioView*>(window.centralWidget());
        ASSERT_NE(root, nullptr);
        SorvikStatusFooterBar& footer = *root->footer();
        for (QWidget* part : std::initializer_list<QWidget*>{&footer, footer.statusText(), footer.copyButton(), footer.doctorButton()}) {
            // Mapped to the main window and not to the studio view, so the menu bar's height
            // counts. In a window 680 high the last row a part may reach is 679.
            const QRect inWindow(part->mapTo(&window, QPoint(0, 0)), part->size());
            EXPECT_TRUE(window.rect().contains(inWindow)) << language.code() << " " << part->metaObject()->className()
                                                          << " bottom " << inWindow.bottom();
        }
        window.hide();
    }
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

} // namespace
