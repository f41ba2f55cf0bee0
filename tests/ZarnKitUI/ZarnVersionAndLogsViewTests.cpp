/*
 * Tests a page that shows an application's runtime log and release history, and the version badge
 * that opens this page in a sheet. A logger with a known mix of entries feeds the page. The tests
 * click its real buttons and then read back the entries, visible rows, clipboard and log file.
 * Expected numbers follow from the fixture's mix and from two limits, 120 entries shown and 250
 * copied, so changing the fixture means working them out again.
 */
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Log/ZarnSystemLog.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionBadgeButton.hpp"

namespace {

// Reports every type as disabled and discards what it is given, so the fixture's entries don't
// reach the system log.
struct SilentSink : ZarnSystemLogSink {
    bool isEnabled(ZarnSystemLogType) const override { return false; }
    void write(std::string_view, std::string_view, ZarnSystemLogType, std::string_view) override {}
};

// 300 entries "entry 0" ... "entry 299": every third a warning, every tenth an error, the rest
// info; 20 debug entries among the first ones.
std::shared_ptr<ZarnAppLogger> fixtureLogger() {
    // The version comes from a callback and reappears in each copied line as [v2.0.1#7].
    auto logger = std::make_shared<ZarnAppLogger>("Probe", sorvik::test::makeTemporaryDirectory("logs"),
                                                  ZarnAppLogger::defaultMaxFileBytes, 5,
                                                  [] { return ZarnAppVersion{"2.0.1", "7"}; },
                                                  std::make_shared<SilentSink>());
    // Logged first, so these are the oldest entries and fall outside the newest 120.
    for (int index = 0; index < 20; ++index) logger->debug("trace " + std::to_string(index), "audio");
    for (int index = 0; index < 300; ++index) {
        // The test for errors comes first, so entry 30, a multiple of both 10 and 3, is an error.
        // That makes 30 errors, 100 - 10 = 90 warnings and 180 infos.
        const ZarnLogLevel level = index % 10 == 0 ? ZarnLogLevel::error
                                   : index % 3 == 0 ? ZarnLogLevel::warn
                                                    : ZarnLogLevel::info;
        logger->log(level, "export", "entry " + std::to_string(index));
    }
    return logger;
}

// Fields not set here keep their defaults, which the history test expects to see as "Build 100 ·
// patch/Changed".
ZarnReleaseLogRecord release(const std::string& version) {
    ZarnReleaseLogRecord record;
    record.timestamp = "2025-02-01T08:00:00Z";
    record.app = "Probe";
    record.toVersion = version;
    record.summary = "Summary of " + version;
    return record;
}

// Counts the descendants with this object name that are not hidden within the view. isVisibleTo
// looks at visibility relative to the view, so rows scrolled out of sight count as well.
int shownRows(const ZarnVersionAndLogsView& view, const char* name) {
    int count = 0;
    for (const QWidget* row : view.findChildren<QWidget*>(name)) count += row->isVisibleTo(&view) ? 1 : 0;
    return count;
}

// The label's whole text must match, and hidden labels are passed over, so a message that exists
// but isn't shown doesn't count.
bool showsText(const QWidget& view, const std::string& text) {
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&view) && label->text().toStdString() == text) return true;
    }
    return false;
}

} // namespace

TEST(ZarnVersionAndLogsView, FiltersCopiesAndClearsTheRuntimeLog) {
    auto logger = fixtureLogger();
    ZarnVersionAndLogsView view("Probe", ZarnAppVersion{"2.0.1", "7"}, logger, ZarnProductPalette::deepCoral,
                                ZarnLanguage::en, {}, nullptr);
    view.resize(760, 800);
    view.show();
    sorvik::test::processUIEvents();
    // The logger took 320 entries, and the view keeps the newest 120 with the latest first.
    ASSERT_EQ(view.entries().size(), 120u);
    EXPECT_EQ(view.entries().front().message, "entry 299");
    EXPECT_EQ(shownRows(view, "logRow"), 120);

    QTest::mouseClick(view.levelButton(ZarnLogLevel::info), Qt::LeftButton);
    EXPECT_EQ(view.selectedMinLevel(), ZarnLogLevel::info);
    ASSERT_EQ(view.entries().size(), 120u);
    EXPECT_EQ(view.entries().front().message, "entry 299");
    // The newest 120 run from 299 down to 299 - 119 = 180. None of them is a debug entry, so the
    // info filter changes nothing here.
    EXPECT_EQ(view.entries().back().message, "entry 180");

    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // Copying has its own limit of 250 and goes from oldest to newest, so the first line is entry
    // 300 - 250 = 50, which the view itself doesn't show.
    ASSERT_EQ(lines.size(), 250);
    EXPECT_TRUE(lines.front().endsWith("[v2.0.1#7] [export] entry 50")) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith("entry 299"));
    EXPECT_EQ(view.copyButton()->text(), "Copied");

    QTest::mouseClick(view.levelButton(ZarnLogLevel::error), Qt::LeftButton);
    // All 30 errors fit under the limit of 120, so the older ones show up as well.
    EXPECT_EQ(view.entries().size(), 30u);
    for (const ZarnLogEntry& entry : view.entries()) EXPECT_EQ(entry.level, ZarnLogLevel::error);
    QTest::mouseClick(view.levelButton(ZarnLogLevel::debug), Qt::LeftButton);
    // Written straight to the logger, behind the view's back. The level is back at debug and the
    // view is refreshed before the entry is looked for.
    logger->debug("late trace", "audio");
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    EXPECT_EQ(view.entries().front().message, "late trace");

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    sorvik::test::processUIEvents();
    EXPECT_TRUE(view.entries().empty());
    // Clearing removes the log file itself, not just the rows in the view.
    EXPECT_FALSE(std::filesystem::exists(logger->currentLogFileURL()));
    EXPECT_TRUE(showsText(view, "No runtime log entries match the filter yet."));
    // Clearing leaves the label as the earlier copy set it.
    EXPECT_EQ(view.copyButton()->text(), "Copied");
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    // Copying an empty log replaces the 250 lines from before with an empty text.
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST(ZarnVersionAndLogsView, ReleaseHistoryFallsBackToTheCallersListThenToAMessage) {
    auto logger = fixtureLogger();
    {
        ZarnVersionAndLogsView view("Probe", ZarnAppVersion{"2.0.1", "7"}, logger, ZarnProductPalette::deepCoral,
                                    ZarnLanguage::tr, {release("2.0.1"), release("2.0.0")}, nullptr);
        view.show();
        sorvik::test::processUIEvents();
        // This list comes from the caller, and the view keeps its order.
        ASSERT_EQ(view.releases().size(), 2u);
        EXPECT_EQ(view.releases()[0].toVersion, "2.0.1");
        EXPECT_EQ(shownRows(view, "releaseRow"), 2);
        EXPECT_TRUE(showsText(view, "Sürüm Geçmişi (Değişiklik Logu)"));
        EXPECT_TRUE(showsText(view, "Build 100 · patch/Changed"));
        // A view built on its own with nullptr as the last argument has no close button. The one
        // in the badge's sheet has.
        EXPECT_EQ(view.closeButton(), nullptr);
    }
    ZarnVersionAndLogsView view("Probe", ZarnAppVersion{"2.0.1", "7"}, logger, ZarnProductPalette::deepCoral,
                                ZarnLanguage::en, {}, nullptr);
    view.show();
    sorvik::test::processUIEvents();
    EXPECT_TRUE(showsText(view, "No release log records found for this build."));
}

TEST(ZarnVersionAndLogsView, TimeColumnShowsTheTimeOfDay) {
    struct Row {
        std::string timestamp, expected;
    };
    // The results fit one rule: take what follows the "T", or the whole text if there is none, and
    // keep at most eight characters. "14:05:09.123Z" becomes "14:05:09", and "20250301 140509"
    // becomes "20250301". Shorter text stays as it is.
    for (const Row& row : std::vector<Row>{{"2025-03-01T14:05:09.123Z", "14:05:09"},
                                           {"20250301 140509", "20250301"},
                                           {"2025-03-01T14:05", "14:05"},
                                           {"", ""}}) {
        EXPECT_EQ(ZarnVersionAndLogsView::timeColumnText(row.timestamp), row.expected) << row.timestamp;
    }
}

TEST(ZarnVersionAndLogsView, FolderOpensTheLogsFolderInTheFileManager) {
    std::vector<std::vector<std::string>> launched;
    // The override records the command line and reports success, so no file manager opens during
    // the test.
    ZarnWorkspace::setLauncherOverride([&launched](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    auto logger = fixtureLogger();
    ZarnVersionAndLogsView view("Probe", ZarnAppVersion{"2.0.1", "7"}, logger, ZarnProductPalette::deepCoral,
                                ZarnLanguage::en, {}, nullptr);
    view.show();
    QTest::mouseClick(view.folderButton(), Qt::LeftButton);
    // Reset before the assertions, because a failed ASSERT_EQ would leave a launcher that refers
    // to the destroyed `launched`.
    ZarnWorkspace::setLauncherOverride({});
    ASSERT_EQ(launched.size(), 1u);
    // Only the last argument is checked, so the test doesn't depend on which program opens the
    // folder.
    EXPECT_EQ(launched[0].back(), logger->logDirectoryURL().string());
}

TEST(ZarnVersionBadgeButton, OpensTheSheetAndClosesItWithItsButtonOrEscape) {
    QWidget host;
    auto* badge = new ZarnVersionBadgeButton("Probe", ZarnAppVersion{"2.0.1", "7"}, nullptr,
                                             ZarnProductPalette::deepCoral, ZarnLanguage::en, false, true, &host);
    host.show();
    EXPECT_EQ(badge->badge()->text(), "v2.0.1");
    EXPECT_EQ(badge->badge()->toolTip(), "Version 2.0.1 (7) — Click to view Release History & Logs");
    // The badge was given no logger, so it uses the shared one for its application name.
    EXPECT_EQ(badge->logger(), ZarnAppLogger::shared("Probe"));
    ASSERT_NE(badge->feedbackButton(), nullptr);
    EXPECT_EQ(badge->feedbackButton()->style(), ZarnFeedbackButtonStyle::compactIcon);
    EXPECT_EQ(badge->feedbackButton()->button()->focusPolicy(), Qt::NoFocus);

    // The second pass also shows that the sheet can be opened again after it has been closed.
    for (const bool byEscape : {false, true}) {
        QTest::mouseClick(badge->badge(), Qt::LeftButton);
        sorvik::test::processUIEvents();
        ASSERT_TRUE(badge->isPresented());
        // Fetched anew in each pass, so no pointer is kept from a sheet that has been closed.
        QDialog* sheet = badge->sheet();
        EXPECT_GE(sheet->minimumWidth(), 720);
        EXPECT_GE(sheet->minimumHeight(), 560);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        auto* view = sheet->findChild<ZarnVersionAndLogsView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->selectedMinLevel(), ZarnLogLevel::debug);
        QApplication::setActiveWindow(sheet);
        sorvik::test::processUIEvents();
        if (byEscape) QTest::keyClick(sheet, Qt::Key_Escape);
        else QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        sorvik::test::processUIEvents();
        EXPECT_FALSE(badge->isPresented());
    }
}

// One thin translucent bar, and only while the page overflows.
TEST(ZarnVersionAndLogsView, ScrollsWithTheKitsThinBarOnlyWhileItOverflows) {
    ZarnVersionAndLogsView view("Probe", ZarnAppVersion{"2.0.1", "7"}, fixtureLogger(), ZarnProductPalette::deepCoral,
                                ZarnLanguage::en, {}, nullptr);
    view.resize(760, 800);
    view.show();
    sorvik::test::processUIEvents();
    const auto bars = sorvik::test::shownScrollBars(view);
    // The fixture's 120 rows don't fit into a height of 800, so exactly one bar is expected.
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_TRUE(sorvik::test::isThinScrollBar(*bars.front()));
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    // Two things make the page fit: the log rows are gone and the view is twice as tall.
    view.resize(760, 1600);
    sorvik::test::processUIEvents();
    EXPECT_TRUE(sorvik::test::shownScrollBars(view).empty());
}
