#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

using namespace sorvik::views;

struct ToolbarRig {
    explicit ToolbarRig(double clipDuration = 10) {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        const auto tone = fixture.writeTone("t.wav", 12);
        fixture.start(projectOf({{clipOf(tone, clipDuration, 0)}}));
        toolbar = std::make_unique<TimelineToolbarView>(*fixture.model);
        toolbar->resize(1200, toolbar->height());
        toolbar->show();
        sorvik::test::processUIEvents();
    }
    ~ToolbarRig() { toolbar.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    StudioLabelButton& button(const char* id) { return *toolbar->button(id); }
    double clipDuration() { return model().project.get().tracks[0].clips[0].duration; }

    StudioViewFixture fixture;
    std::unique_ptr<TimelineToolbarView> toolbar;
};

TEST(TimelineToolbar, SelectionButtonsFollowTheSelectedIdAlone) {
    ToolbarRig rig;
    const char* selectionButtons[] = {"trimIn", "trimOut", "duplicate", "rippleDelete"};
    const char* alwaysEnabled[] = {"import", "demo", "split", "autoAlign", "cutSilence", "chapter"};
    ASSERT_TRUE(rig.model().selectedClipID.get());
    for (const char* id : selectionButtons) EXPECT_TRUE(rig.button(id).isEnabled()) << id;
    rig.model().selectedClipID.set(std::nullopt);
    for (const char* id : selectionButtons) EXPECT_FALSE(rig.button(id).isEnabled()) << id;
    for (const char* id : alwaysEnabled) EXPECT_TRUE(rig.button(id).isEnabled()) << id;
    // A disabled button ignores clicks.
    const auto before = rig.model().project.get();
    QTest::mouseClick(&rig.button("rippleDelete"), Qt::LeftButton);
    EXPECT_EQ(rig.model().project.get().tracks[0].clips.size(), before.tracks[0].clips.size());
    // An id that names no clip still enables them, and Trim Out then does nothing.
    rig.model().selectedClipID.set(ZarnUUID::random());
    EXPECT_TRUE(rig.button("trimOut").isEnabled());
    QTest::mouseClick(&rig.button("trimOut"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(rig.clipDuration(), 10);
}

TEST(TimelineToolbar, TrimOutShortensByAQuarterSecondDownToATenth) {
    const struct {
        double duration;
        double expected;
    } cases[] = {{10, 9.75}, {0.3, 0.1}, {0.1, 0.1}};
    for (const auto& c : cases) {
        ToolbarRig rig(c.duration);
        QTest::mouseClick(&rig.button("trimOut"), Qt::LeftButton);
        EXPECT_NEAR(rig.clipDuration(), c.expected, 1e-9) << c.duration;
    }
    ToolbarRig rig;
    QTest::mouseClick(&rig.button("trimIn"), Qt::LeftButton);
    EXPECT_NEAR(rig.clipDuration(), 9.75, 1e-9);
    QTest::mouseClick(&rig.button("chapter"), Qt::LeftButton);
    EXPECT_EQ(rig.model().project.get().chapters.back().title, "Chapter 1");
}

TEST(TimelineToolbar, CutSilenceCountsTitlesAndLooks) {
    EXPECT_EQ(TimelineToolbarView::cutSilenceTitle(0, false), "Cut Silence");
    EXPECT_EQ(TimelineToolbarView::cutSilenceTitle(7, false), "Cut Silence (7)");
    EXPECT_EQ(TimelineToolbarView::cutSilenceTitle(7, true), "Sessizliği Kes (7)");
    EXPECT_EQ(TimelineToolbarView::cutSilenceTitle(-1, true), "Sessizliği Kes");

    ToolbarRig rig;
    EXPECT_EQ(rig.button("cutSilence").text(), "Cut Silence");
    EXPECT_EQ(rig.button("cutSilence").buttonStyle(), ZarnButtonStyle(ZarnGlassButtonStyle{false}));
    EXPECT_EQ(rig.button("cutSilence").labelColor(), zarnQColor(ZarnGlassTokens::textSecondary));

    StudioViewFixture silent;
    ZarnLanguage::setCurrent(ZarnLanguage::tr);
    const auto tone = silent.writeTone("s.wav", 6, {{1, 2}, {3, 4}});
    silent.start(projectOf({{clipOf(tone, 6, 0)}}));
    TimelineToolbarView toolbar(*silent.model);
    const int count = silent.model->totalDetectedSilenceCount();
    ASSERT_GT(count, 0);
    auto& cut = *toolbar.button("cutSilence");
    EXPECT_EQ(cut.text().toStdString(), "Sessizliği Kes (" + std::to_string(count) + ")");
    EXPECT_EQ(cut.buttonStyle(), ZarnButtonStyle(ZarnGlassButtonStyle{true}));
    EXPECT_EQ(cut.labelColor(), zarnQColor(ZarnGlassTokens::danger));
    EXPECT_EQ(toolbar.button("demo")->text(), "Podcast Demo");
    EXPECT_EQ(toolbar.button("split")->text(), "Böl (S)");
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(TimelineToolbar, CutSilenceStaysEnabledDuringARescanAndActsWhenItEnds) {
    StudioViewFixture fixture;
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    const auto tone = fixture.writeTone("s.wav", 6, {{1, 2}, {3, 4}});
    fixture.start(projectOf({{clipOf(tone, 6, 0)}}));
    TimelineToolbarView toolbar(*fixture.model);
    toolbar.resize(1200, toolbar.height());
    toolbar.show();
    sorvik::test::processUIEvents();
    StudioLabelButton* cut = toolbar.button("cutSilence");
    ASSERT_GT(fixture.model->totalDetectedSilenceCount(), 0);
    const auto tracks = fixture.model->project.get().tracks;

    fixture.model->scanSilencesForAllClips();
    ASSERT_TRUE(fixture.model->isScanningSilences.get());
    EXPECT_TRUE(cut->isEnabled()) << "never disabled";
    QTest::mouseClick(cut, Qt::LeftButton, {}, cut->rect().center());
    EXPECT_EQ(fixture.model->project.get().tracks, tracks) << "the regions of the running scan are not in yet";

    fixture.settle();
    EXPECT_NE(fixture.model->project.get().tracks, tracks) << "the press was carried out on the new regions";
    EXPECT_EQ(cut->text(), "Cut Silence");
    EXPECT_TRUE(cut->isEnabled());
}

// Moves the pointer with the left button held from `from` (in `widget`) by `dx` screen points,
// in steps, as a hand does; the widget may move under it meanwhile.
void dragSideways(QWidget* widget, QPoint from, int dx) {
    const QPoint start = widget->mapToGlobal(from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const int steps = 10;
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(widget, widget->mapFromGlobal(start + QPoint(dx * step / steps, 0)));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(start + QPoint(dx, 0)));
    sorvik::test::processUIEvents();
}

TEST(TimelineToolbar, EveryButtonKeepsItsTitleAndANarrowRowScrollsByWheelAndDragWithoutABar) {
    ToolbarRig rig;
    const struct {
        ZarnLanguage language;
        std::vector<std::pair<const char*, QString>> titles;
    } languages[] = {
        {ZarnLanguage::en, {{"import", "Import Audio"}, {"demo", "Podcast Demo"}, {"split", "Split (S)"},
                            {"trimIn", "Trim In"}, {"trimOut", "Trim Out"}, {"rippleDelete", "Ripple Del"},
                            {"autoAlign", "Auto-Align"}, {"cutSilence", "Cut Silence"}, {"chapter", "+ Chapter"}}},
        {ZarnLanguage::tr, {{"import", "Ses İçe Aktar"}, {"demo", "Podcast Demo"}, {"split", "Böl (S)"},
                            {"trimIn", "Başı Kırp"}, {"trimOut", "Sonu Kırp"}, {"rippleDelete", "Kaydırarak Sil"},
                            {"autoAlign", "Hizala"}, {"cutSilence", "Sessizliği Kes"}, {"chapter", "+ Bölüm"}}},
    };
    QScrollBar* bar = rig.toolbar->horizontalScrollBar();
    for (const auto& [language, titles] : languages) {
        rig.model().updateSettings([&language](SorvikAppSettings& s) { s.language = language; });
        // The timeline's width beside the inspector in a 1280-point window and at the smallest.
        for (int width : {923, 760}) {
            rig.toolbar->resize(width, rig.toolbar->height());
            sorvik::test::processUIEvents();
            for (const auto& [id, title] : titles) EXPECT_EQ(rig.button(id).text(), title) << id << " " << width;
            EXPECT_TRUE(rig.button("duplicate").text().isEmpty());
            EXPECT_GT(rig.toolbar->widget()->width(), width);
            EXPECT_TRUE(sorvik::test::shownScrollBars(*rig.toolbar).empty()) << "no bar is shown";
            ASSERT_GT(bar->maximum(), 0);

            // The wheel, vertical as most are, moves the row sideways.
            bar->setValue(0);
            QWidget* viewport = rig.toolbar->viewport();
            QWheelEvent wheel(QPointF(viewport->rect().center()), QPointF(viewport->mapToGlobal(viewport->rect().center())),
                              QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            EXPECT_GT(bar->value(), 0);

            // A drag that starts on a button scrolls, and the button does not click.
            bar->setValue(0);
            const std::size_t chapters = rig.model().project.get().chapters.size();
            StudioLabelButton& chapter = rig.button("chapter");
            dragSideways(&chapter, chapter.rect().center(), -120);
            EXPECT_GE(bar->value(), std::min(100, bar->maximum())) << width;
            EXPECT_EQ(rig.model().project.get().chapters.size(), chapters) << "a drag is no click";
            EXPECT_FALSE(chapter.isDown());
            EXPECT_EQ(chapter.pressAmount(), 0) << "the pressed look went with the press";
            // Back again from the row's own margin.
            const int before = bar->value();
            dragSideways(rig.toolbar->widget(), rig.toolbar->widget()->mapFrom(viewport, QPoint(viewport->width() - 3, 3)), 60);
            EXPECT_LT(bar->value(), before);
            // A click still clicks.
            QTest::mouseClick(&chapter, Qt::LeftButton, {}, chapter.rect().center());
            EXPECT_EQ(rig.model().project.get().chapters.size(), chapters + 1);
        }
        // With room for the row nothing scrolls, and a small wobble stays a click.
        rig.toolbar->resize(1600, rig.toolbar->height());
        sorvik::test::processUIEvents();
        EXPECT_EQ(bar->maximum(), 0);
        const std::size_t chapters = rig.model().project.get().chapters.size();
        StudioLabelButton& chapter = rig.button("chapter");
        dragSideways(&chapter, chapter.rect().center(), 2);
        EXPECT_EQ(rig.model().project.get().chapters.size(), chapters + 1);
    }
    rig.model().updateSettings([](SorvikAppSettings& s) { s.language = ZarnLanguage::en; });
}

TEST(EmptyTimelineBanner, ShownWhileNoTrackHoldsAClip) {
    StudioViewFixture files;
    const auto tone = files.writeTone("b.wav", 1);
    EXPECT_TRUE(EmptyTimelineBannerView::isShown(projectOf({{}, {}, {}})));
    EXPECT_TRUE(EmptyTimelineBannerView::isShown(projectOf({})));
    EXPECT_FALSE(EmptyTimelineBannerView::isShown(projectOf({{}, {}, {clipOf(tone, 1, 0)}})));
}

} // namespace
