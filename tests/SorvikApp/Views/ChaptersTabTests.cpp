/*
 * Checks how the chapters tab adds, lists, seeks, deletes and exports chapter markers. Two tests
 * use a recorder that doesn't forward, so they compare the calls made while the project stays
 * unchanged. The third forwards to the view model and follows the rows as the project changes,
 * calling layout after a change before it reads them again.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Inspector/ChaptersTab.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"

namespace {

using namespace sorvik::views;

// Replaces the starter session's chapters, so row counts depend on the given list alone.
SorvikProject withChapters(std::vector<ChapterMarker> chapters) {
    SorvikProject project = SorvikProject::starterSession();
    project.chapters = std::move(chapters);
    return project;
}

TEST(ChaptersTab, AddingPassesTheTitleAsTypedAndEmptiesTheField) {
    InspectorRig rig(false, std::nullopt, SorvikInspectorTab::chapters);
    auto& tab = rig.tab<ChaptersTab>();
    QLineEdit* field = tab.titleField()->edit();
    // Three ways to add: the button with an empty field, Return with three blanks, and the button
    // with a padded title. The field has to be emptied after each one, or the blanks would run
    // into " Outro ".
    click(tab.addButton());
    QTest::keyClicks(field, "   ");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, " Outro ");
    click(tab.addButton());
    EXPECT_EQ(rig.actions->calls, (std::vector<std::string>{"addChapterAtPlayhead()", "addChapterAtPlayhead(   )",
                                                            "addChapterAtPlayhead( Outro )"}));
    EXPECT_EQ(field->text(), "");
    // The draft title is also kept in the view's state, which must be cleared along with the
    // field.
    EXPECT_EQ(rig.view->uiState().newChapterTitle, "");
}

TEST(ChaptersTab, RowButtonsSeekDeleteAndExport) {
    const ChapterMarker intro(ZarnUUID::random(), "Intro", 0, "");
    const ChapterMarker guest(ZarnUUID::random(), "Guest", 6.5, "");
    InspectorRig rig(false, withChapters({intro, guest}), SorvikInspectorTab::chapters);
    auto& tab = rig.tab<ChaptersTab>();
    ASSERT_EQ(tab.rows().size(), 2u);
    click(tab.rows()[1]->timeButton());
    click(tab.rows()[0]->deleteButton());
    click(tab.copyButton());
    click(tab.exportButton());
    // Row 1 is Guest, so its time button seeks to 6.5, and row 0 is Intro, deleted by id rather
    // than by position. Both rows remain because nothing is forwarded.
    EXPECT_EQ(rig.actions->calls,
              (std::vector<std::string>{"seek(6.5)", "removeChapter(" + intro.id.string() + ")",
                                        "copyYouTubeChaptersToClipboard()", "exportChaptersToFolder()"}));
}

TEST(ChaptersTab, TheListFollowsTheProjectLive) {
    InspectorRig rig(true,
                     withChapters({ChapterMarker(ZarnUUID::random(), "Almost a minute", 59.99, ""),
                                   ChapterMarker(ZarnUUID::random(),
                                                 "A very long chapter title that cannot possibly fit in the row", 3725.9, "")}),
                     SorvikInspectorTab::chapters);
    auto& tab = rig.tab<ChaptersTab>();
    ASSERT_EQ(tab.rows().size(), 2u);
    // Times are cut to whole seconds, not rounded: 59.99 stays 00:59 instead of becoming 01:00.
    // Hours appear once needed: 3725.9 is cut to 3725, which is 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(tab.rows()[0]->timeButton()->text(), "00:59");
    EXPECT_EQ(tab.rows()[1]->timeButton()->text(), "01:02:05");
    // A long title is cut on one line; the delete button stays inside the row.
    ChapterRowView* row = tab.rows()[1];
    EXPECT_TRUE(row->titleText()->shownText().endsWith(QStringLiteral("…")));
    EXPECT_LE(row->deleteButton()->geometry().right(), row->width());
    EXPECT_TRUE(tab.emptyText()->isHidden());

    click(tab.rows()[0]->deleteButton());
    rig.layout();
    ASSERT_EQ(tab.rows().size(), 1u);
    // Undo brings back the chapter deleted above, and the list must pick that up without a new
    // view.
    rig.model().undo();
    rig.layout();
    EXPECT_EQ(tab.rows().size(), 2u);

    // Adding at the playhead shows the new row; removing them all shows the empty text.
    rig.model().seek(12);
    click(tab.addButton());
    rig.layout();
    ASSERT_EQ(tab.rows().size(), 3u);
    // Rows are ordered by time, so the chapter added last, at 12 seconds, comes before the one at
    // 59.99.
    EXPECT_EQ(tab.rows()[0]->timeButton()->text(), "00:12");
    // Loops over a copy, since each removal changes the project's own list.
    for (const auto& chapter : std::vector(rig.model().project.get().chapters)) rig.model().removeChapter(chapter.id);
    rig.layout();
    EXPECT_TRUE(tab.rows().empty());
    EXPECT_FALSE(tab.emptyText()->isHidden());
    rig.setTurkish();
    EXPECT_EQ(tab.emptyText()->text(), "Henüz bölüm işareti yok.");
}

} // namespace
