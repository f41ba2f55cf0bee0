#include <gtest/gtest.h>

#include <QTest>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/StudioLabelButton.hpp"
#include "SorvikApp/Views/TimelineToolbarView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"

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

TEST(TimelineToolbar, CutSilenceWaitsWhileSilencesAreRescanned) {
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
    EXPECT_TRUE(cut->isEnabled());
    const auto tracks = fixture.model->project.get().tracks;

    fixture.model->scanSilencesForAllClips();
    ASSERT_TRUE(fixture.model->isScanningSilences.get());
    EXPECT_FALSE(cut->isEnabled());
    QTest::mouseClick(cut, Qt::LeftButton, {}, cut->rect().center());
    EXPECT_EQ(fixture.model->project.get().tracks, tracks);

    fixture.settle();
    EXPECT_TRUE(cut->isEnabled());
    QTest::mouseClick(cut, Qt::LeftButton, {}, cut->rect().center());
    EXPECT_NE(fixture.model->project.get().tracks, tracks) << "the silences were cut";
}

TEST(TimelineToolbar, NarrowSecondaryButtonsDropTheirTitlesSoTheRowFits) {
    ToolbarRig rig;
    const char* ids[] = {"import", "demo", "split", "trimIn", "trimOut", "duplicate", "rippleDelete", "autoAlign", "cutSilence", "chapter"};
    // The timeline's width beside the inspector in a 1280-point window, and a narrower one.
    for (const ZarnLanguage& language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        rig.model().updateSettings([&language](SorvikAppSettings& s) { s.language = language; });
        for (int width : {923, 760}) {
            rig.toolbar->resize(width, rig.toolbar->height());
            sorvik::test::processUIEvents();
            const QWidget* row = rig.toolbar->widget();
            EXPECT_LE(row->width(), width) << width;
            for (const char* id : ids) EXPECT_LE(rig.button(id).geometry().right(), row->width()) << id << " " << width;
            EXPECT_FALSE(rig.toolbar->isCompact("import"));
            EXPECT_FALSE(rig.button("cutSilence").text().isEmpty());
            EXPECT_TRUE(rig.toolbar->isCompact("autoAlign"));
            EXPECT_EQ(rig.button("autoAlign").toolTip(), language == ZarnLanguage::tr ? "Hizala" : "Auto-Align");
        }
        // With room again every title comes back and the tooltip goes.
        rig.toolbar->resize(1600, rig.toolbar->height());
        sorvik::test::processUIEvents();
        for (const char* id : ids) EXPECT_FALSE(rig.toolbar->isCompact(id)) << id;
        EXPECT_EQ(rig.button("trimIn").text(), language == ZarnLanguage::tr ? "Başı Kırp" : "Trim In");
        EXPECT_TRUE(rig.button("autoAlign").toolTip().isEmpty());
    }
}

TEST(EmptyTimelineBanner, ShownWhileNoTrackHoldsAClip) {
    StudioViewFixture files;
    const auto tone = files.writeTone("b.wav", 1);
    EXPECT_TRUE(EmptyTimelineBannerView::isShown(projectOf({{}, {}, {}})));
    EXPECT_TRUE(EmptyTimelineBannerView::isShown(projectOf({})));
    EXPECT_FALSE(EmptyTimelineBannerView::isShown(projectOf({{}, {}, {clipOf(tone, 1, 0)}})));
}

} // namespace
