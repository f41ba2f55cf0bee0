/*
 * Tests how a window's content takes over the titlebar area: measuring it, passing the metrics to
 * header and sidebar, choosing the first keyboard focus, setting a minimum size and handling a
 * double click on the drag area. Metrics go from the window into a store, and views inside the
 * window read them from there and follow its changes. Tests that depend on focus or window state
 * show a real window and process events before they check.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnDesktopWindowSizing.hpp"
#include "ZarnKit/UI/Chrome/ZarnInitialFocusSink.hpp"
#include "ZarnKit/UI/Chrome/ZarnTitlebarMetricsStore.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedHeaderBar.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedTitlebar.hpp"

namespace {

// Focus is given only within the active window, so this waits until the window really is active. A
// failed ASSERT here leaves just this helper, and the calling test goes on.
void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sorvik::test::processUIEvents();
}

} // namespace

TEST(ZarnUnifiedTitlebar, MeasuresAContentWithoutWindowButtons) {
    QWidget window;
    // Without window buttons the first argument comes back as the first and fourth value, 16 here
    // and 20 below. The last value turns true once the window is full screen.
    EXPECT_EQ(zarnMeasureTitlebarMetrics(window, 16, 14), (ZarnUnifiedTitlebarMetrics{16, 26, 0, 16, false}));
    window.showFullScreen();
    sorvik::test::processUIEvents();
    EXPECT_EQ(zarnMeasureTitlebarMetrics(window, 20, 14), (ZarnUnifiedTitlebarMetrics{20, 26, 0, 20, true}));
}

TEST(ZarnUnifiedTitlebar, PublishesMetricsToHeaderAndSidebarOnlyWhenTheyChange) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* header = new ZarnUnifiedHeaderBar(52, 14, 6, Qt::transparent);
    header->contentLayout()->addWidget(new QPushButton("Play"));
    auto* sidebar = new QWidget;
    zarnSidebarTitlebarClearance(*sidebar, 4);
    // The layout hands both widgets to `root`, which deletes them.
    layout->addWidget(header);
    layout->addWidget(sidebar);
    // Before a window publishes anything, views read the default.
    EXPECT_EQ(header->contentLayout()->contentsMargins(), QMargins(93, 6, 14, 6));
    EXPECT_EQ(zarnTitlebarMetrics(*sidebar).trafficLightBottomY, 33);

    zarnUnifiedTitlebarWindow(root, ZarnUnifiedTitlebarMode::unifiedHeader, 16, 14);
    ZarnTitlebarMetricsStore* store = ZarnTitlebarMetricsStore::find(*header);
    ASSERT_NE(store, nullptr);
    int reports = 0;
    // Added after the window has published its first metrics, so only later changes are counted.
    store->addObserver([&reports](const ZarnUnifiedTitlebarMetrics&) { ++reports; });
    root.resize(500, 300);
    root.show();
    // Widths of 500, 501 and 502 give the window reason to measure again, but the metrics stay
    // equal and must not be reported.
    for (int pass = 0; pass < 3; ++pass) {
        root.resize(500 + pass, 300);
        sorvik::test::processUIEvents();
    }
    // Only the left margin changes, from the default 93 to the 16 passed for the window. The other
    // three are those the header was built with.
    EXPECT_EQ(header->contentLayout()->contentsMargins(), QMargins(16, 6, 14, 6));
    EXPECT_EQ(sidebar->contentsMargins().top(), 20);
    EXPECT_GE(header->minimumHeight(), 52);
    EXPECT_EQ(reports, 0);  // the change to the measured value came with the first attachment

    root.showFullScreen();
    sorvik::test::processUIEvents();
    root.showNormal();
    sorvik::test::processUIEvents();
    // One report for entering full screen and one for leaving it.
    EXPECT_EQ(reports, 2);
}

TEST(ZarnUnifiedTitlebar, FocusSinkTakesAButtonsFirstFocusButNotATextFields) {
    for (const bool textFirst : {false, true}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The branches yield different pointer types, so one is cast to the common base to make
        // the conditional expression compile.
        QWidget* first = textFirst ? static_cast<QWidget*>(new QLineEdit) : new QPushButton("Record");
        layout->addWidget(first);
        layout->addWidget(new QPushButton("Stop"));
        zarnUnifiedTitlebarWindow(window, ZarnUnifiedTitlebarMode::unifiedHeader, 16, 14);
        // The window is not shown yet, so this only records which widget is to have focus once the
        // window becomes active.
        first->setFocus();
        showActive(window);
        const QWidget* focus = QApplication::focusWidget();
        if (textFirst) {
            EXPECT_EQ(focus, first);
        } else {
            ASSERT_NE(focus, nullptr);
            EXPECT_NE(dynamic_cast<const ZarnInitialFocusSink*>(focus), nullptr);
            // Tab leaves the sink for the first control.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), first);
        }
    }
}

TEST(ZarnUnifiedTitlebar, InstallsOneFocusSinkInTheContent) {
    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    zarnConfigureUnifiedTitlebar(window, ZarnUnifiedTitlebarMode::unifiedHeader);
    zarnConfigureUnifiedTitlebar(window, ZarnUnifiedTitlebarMode::fullHeightSidebar);
    // Configuring the window twice has already installed a sink, so this call returns the existing
    // one instead of adding another.
    ZarnInitialFocusSink* sink = zarnInstallInitialFocusSinkIfNeeded(window);
    EXPECT_EQ(content->findChildren<ZarnInitialFocusSink*>().size(), 1);
    EXPECT_EQ(sink->parentWidget(), content);
    // QWidget::focusWidget gives the window's remembered focus child, so the window needn't be
    // shown or active.
    EXPECT_EQ(window.focusWidget(), sink);
}

TEST(ZarnUnifiedTitlebar, DesktopMinimumSizeFollowsTheScreenAndGrowsASmallWindow) {
    QWidget window;
    window.resize(700, 400);
    const QRect visible = window.screen()->availableGeometry();
    // Worked out from the size of the current screen, so the test doesn't depend on a particular
    // resolution.
    const auto expected = ZarnDesktopWindowSizing::resolveMinimumSize(1200, 800, visible.width(), visible.height());
    const QSize minimum = zarnApplyDesktopMinimumSize(window, 1200, 800, true);
    EXPECT_EQ(minimum, QSize(int(expected.width), int(expected.height)));
    EXPECT_EQ(window.minimumSize(), minimum);
    EXPECT_EQ(window.size(), minimum);

    QWidget large;
    large.resize(2000, 1500);
    zarnApplyDesktopMinimumSize(large, 600, 400, true);
    // A window that is already larger keeps its size and only receives the minimum.
    EXPECT_EQ(large.size(), QSize(2000, 1500));
    EXPECT_EQ(large.minimumSize(), QSize(600, 400));
}

TEST(ZarnWindowDragArea, DoubleClickFollowsTheStoredChoice) {
    auto& defaults = ZarnUserDefaults::shared();
    // An empty `stored` means that no choice has been saved, which must act like "Maximize".
    struct Row {
        std::optional<std::string> stored;
        Qt::WindowStates expected;
    };
    const std::vector<Row> rows{
        {std::nullopt, Qt::WindowMaximized},
        {"Maximize", Qt::WindowMaximized},
        {"Minimize", Qt::WindowMinimized},
        {"None", Qt::WindowNoState},
    };
    for (const Row& row : rows) {
        // The key is removed for the unset row, as a value left from earlier would otherwise
        // decide the result.
        if (row.stored) defaults.set(ZarnWindowDragArea::doubleClickActionKey, *row.stored);
        else defaults.remove(ZarnWindowDragArea::doubleClickActionKey);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* area = new ZarnWindowDragArea;
        area->setMinimumSize(100, 30);
        layout->addWidget(area);
        window.resize(300, 100);
        showActive(window);
        QTest::mouseDClick(area, Qt::LeftButton);
        sorvik::test::processUIEvents();
        // The mask drops other state flags, such as the one for an active window, which showActive
        // brings about.
        EXPECT_EQ(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), row.expected)
            << row.stored.value_or("(unset)");
    }
    // The defaults are shared by the whole process, so the last row's "None" must not stay behind.
    defaults.remove(ZarnWindowDragArea::doubleClickActionKey);
}
