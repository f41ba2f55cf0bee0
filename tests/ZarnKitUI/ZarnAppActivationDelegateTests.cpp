/*
 * Drives the activation delegate and the launcher inside a live QApplication, checking their
 * effects on real windows, log entries and notifications. Bundles are written to temporary folders
 * and handed over either directly or through the main bundle override. That override and the
 * notification observers belong to the whole process, so whatever sets them here also takes them
 * away. Window changes arrive through the event queue, which is why processUIEvents often stands
 * between an action and its check.
 */
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/UI/Shell/ZarnAppActivationDelegate.hpp"
#include "ZarnKit/UI/Shell/ZarnAppKitLauncher.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

// The entries are spliced in unescaped, so they must already be well-formed key and value pairs;
// an empty string gives an empty dict.
std::filesystem::path bundleWithInfo(const std::string& entries) {
    const auto folder = sorvik::test::makeTemporaryDirectory("bundle");
    sorvik::test::writeFile(folder / "Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
                                "</dict></plist>\n");
    return folder;
}

struct ReopenCounter {
    int posts = 0;
    // The callback holds this, so a counter must stay where it was built. Being declared after
    // posts, the observer goes in only once the count is zero.
    ZarnNotificationCenter::Token token = ZarnNotificationCenter::shared().addObserver(
        std::string(ZarnAppActivationDelegate::reopenStudioWindowNotification), [this](const ZarnNotification&) { ++posts; });
    ~ReopenCounter() { ZarnNotificationCenter::shared().removeObserver(token); }
};

} // namespace

TEST(ZarnAppActivationDelegate, NamesTheApplicationFromItsBundleThenTheProcess) {
    struct Row {
        std::string entries;
        std::string expected;
    };
    // Presence decides, not content: in the third row an empty CFBundleDisplayName still wins over
    // "Sorvik" and gives "". Only when both keys are absent does Qt's application name count.
    const std::vector<Row> rows{
        {"<key>CFBundleDisplayName</key><string>Sorvik Studio</string><key>CFBundleName</key><string>Sorvik</string>",
         "Sorvik Studio"},
        {"<key>CFBundleName</key><string>Sorvik</string>", "Sorvik"},
        {"<key>CFBundleDisplayName</key><string></string><key>CFBundleName</key><string>Sorvik</string>", ""},
        {"", QCoreApplication::applicationName().toStdString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZarnAppActivationDelegate::applicationName(ZarnBundle(bundleWithInfo(row.entries))), row.expected)
            << row.entries;
    }
}

TEST(ZarnAppActivationDelegate, LogsTheLaunchWithTheRealOperatingSystem) {
    // The override must stand before the launch call, because the bundle's name begins the message
    // and also picks the logger read back below.
    ZarnBundle::setMainOverride(bundleWithInfo("<key>CFBundleName</key><string>Launch Probe</string>"));
    ZarnAppActivationDelegate delegate;
    delegate.applicationDidFinishLaunching();
    ZarnBundle::setMainOverride({});
    const auto entries = ZarnAppLogger::shared("Launch Probe")->recentEntries(5, ZarnLogLevel::debug);
    // Asking for up to five entries lets an unwanted second one show, and the assertion keeps
    // entries[0] from being read off an empty list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "lifecycle");
    EXPECT_EQ(entries[0].level, ZarnLogLevel::info);
    EXPECT_EQ(entries[0].message,
              "Launch Probe v1.0.0 (100) launched (" + ZarnFeedbackService::currentOSDescription() + ")");
    EXPECT_EQ(entries[0].message.find("macOS"), std::string::npos);
}

TEST(ZarnAppActivationDelegate, ReopenRaisesAVisibleWindowOrAsksForTheStudioWindow) {
    ZarnAppActivationDelegate delegate;
    {
        // The block ends this counter's observation before the second counter starts, so each sees
        // one call only.
        ReopenCounter counter;
        EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
        EXPECT_EQ(counter.posts, 1);
    }
    QWidget window;
    window.show();
    // Qt counts a minimized widget as visible, so true is the matching argument, and the call has
    // to restore the window as well.
    window.showMinimized();
    sorvik::test::processUIEvents();
    ReopenCounter counter;
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(counter.posts, 0);
    EXPECT_FALSE(window.isMinimized());
}

TEST(ZarnAppActivationDelegate, BringsOnlyTheFirstOrdinaryWindowForward) {
    QWidget tool(nullptr, Qt::Tool);
    tool.setWindowTitle("panel");
    tool.show();
    QWidget first;
    first.setWindowTitle("first");
    first.show();
    QWidget second;
    second.setWindowTitle("second");
    second.show();
    // With second active just before the call, finding first active afterwards shows that the call
    // itself moved the activation.
    QApplication::setActiveWindow(&second);
    sorvik::test::processUIEvents();
    ZarnAppActivationDelegate::bringStudioWindowToFront();
    sorvik::test::processUIEvents();
    ASSERT_NE(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(QApplication::activeWindow()->windowTitle(), "first");
}

TEST(ZarnAppActivationDelegate, BringsNothingWhenEveryWindowIsAPanel) {
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    tool.hide();
    QApplication::setActiveWindow(nullptr);
    ZarnAppActivationDelegate::bringStudioWindowToFront();
    sorvik::test::processUIEvents();
    EXPECT_FALSE(tool.isVisible());
}

TEST(ZarnAppKitLauncher, RunsTheEventLoopWithTheMenuOnEveryMainWindow) {
    struct Probe : ZarnApplicationDelegate {
        int launches = 0;
        bool quitOnLastWindow = true;
        int menuBarMenus = 0;
        void applicationDidFinishLaunching() override {
            ++launches;
            quitOnLastWindow = QApplication::quitOnLastWindowClosed();
            auto* window = new QMainWindow;
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
            // menuBar() creates an empty bar when there is none, so four menus mean the launcher
            // had filled it by the time show() returned. The count is taken before close(), which
            // schedules the window's deletion.
            menuBarMenus = int(window->menuBar()->actions().size());
            window->close();
            // Closing the last window leaves the loop running; the test ends it.
            QTimer::singleShot(20, [] { QCoreApplication::exit(7); });
        }
    };
    auto probe = std::make_shared<Probe>();
    const int code = ZarnAppKitLauncher::run("Sorvik", probe, [] { return ZarnLanguage::en; }, {}, {}, {},
                                             std::nullopt, {ZarnCustomMenu("Transport", {})}, "w",
                                             Qt::ControlModifier);
    // Only the timer yields 7; a loop ended by the closing window would have returned 0.
    EXPECT_EQ(code, 7);
    EXPECT_EQ(probe->launches, 1);
    EXPECT_FALSE(probe->quitOnLastWindow);
    EXPECT_EQ(probe->menuBarMenus, 4);  // application, Edit, Transport, Window
    EXPECT_EQ(ZarnAppKitLauncher::delegate(), probe.get());
    ASSERT_NE(ZarnAppKitLauncher::menuController(), nullptr);
}
