/*
 * Checks how floating panels are shown, placed, dismissed and dragged, and how a region reports
 * being torn off its window. The drag tests do not depend on the real cursor: the panel and the
 * region ask a provider function for the pointer, and the test changes the point behind it before
 * sending each move. Callbacks append short strings to a list, so one comparison covers the order,
 * the number and the coordinates of the reports. Expected positions are measured from the place of
 * the press.
 */
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Chrome/ZarnCustomDragTrackingView.hpp"
#include "ZarnKit/UI/Chrome/ZarnDraggableFloatingPanel.hpp"
#include "ZarnKit/UI/Chrome/ZarnFloatingPanelController.hpp"
#include "ZarnKit/UI/Chrome/ZarnTearOffDragRegion.hpp"

namespace {

std::unique_ptr<QWidget> label(const QString& text) { return std::make_unique<QLabel>(text); }

// A panel with a button, a text field, a slider and a custom tracking view, whose pointer the
// test moves by hand.
struct DragFixture {
    // Carries the tracking base without any code of its own. The tests press inner, a child of
    // this widget, so the panel has to recognise the base on a parent of the pressed widget too.
    struct Tracking : QWidget, ZarnCustomDragTrackingView {};
    ZarnDraggableFloatingPanel panel;
    QPushButton* button = new QPushButton("Clip");
    QLineEdit* field = new QLineEdit;
    QSlider* slider = new QSlider(Qt::Horizontal);
    QWidget* inner = new QWidget;
    QPoint pointer{500, 500};
    std::vector<std::string> calls;
    int clicks = 0;

    DragFixture() {
        auto* layout = new QVBoxLayout(&panel);
        auto* tracking = new Tracking;
        auto* trackingLayout = new QVBoxLayout(tracking);
        inner->setMinimumSize(60, 20);
        trackingLayout->addWidget(inner);
        for (QWidget* widget : {static_cast<QWidget*>(button), static_cast<QWidget*>(field),
                                static_cast<QWidget*>(slider), static_cast<QWidget*>(tracking)}) {
            // Adding a widget to the layout makes the panel its parent and owner, so the raw
            // pointers stay valid as long as the panel does.
            layout->addWidget(widget);
        }
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // Stands in for the real cursor. The pointer member must be set before an event is sent,
        // since the panel asks for it while handling the event.
        panel.screenMouseLocationProvider = [this] { return pointer; };
        panel.onDragBegan = [this](QRect frame) { calls.push_back("began " + where(frame.topLeft())); };
        panel.onDragMoved = [this](QRect frame) { calls.push_back("moved " + where(frame.topLeft())); };
        panel.onDragEnded = [this](QPoint origin) { calls.push_back("ended " + where(origin)); };
        panel.onDragCancelled = [this] { calls.push_back("cancelled"); };
        panel.move(100, 100);
        panel.resize(200, 200);
        panel.show();
        sorvik::test::processUIEvents();
    }
    static std::string where(QPoint point) { return std::to_string(point.x()) + "," + std::to_string(point.y()); }

    void press(QWidget* widget) {
        pointer = QPoint(500, 500);
        QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The pointer travels by (dx, dy) from where the press happened.
    void dragTo(QWidget* widget, int dx, int dy) {
        pointer = QPoint(500 + dx, 500 + dy);
        // A move carries no button of its own but lists the left one as held, as Qt does during a
        // drag. The local position ignores that the panel may have moved; the global one matches
        // the pointer. Each move also gets a new timestamp.
        QMouseEvent move(QEvent::MouseMove, QPointF(widget->rect().center() + QPoint(dx, dy)), QPointF(pointer),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        move.setTimestamp(++timestamp);
        QApplication::sendEvent(widget, &move);
    }
    quint64 timestamp = 1;
    void release(QWidget* widget) { QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

} // namespace

TEST(ZarnFloatingPanelController, ShowsTogglesAndTellsEachDismissalOnce) {
    int dismissals = 0;
    int builds = 0;
    ZarnFloatingPanelController controller(QSize(240, 120), false, [&dismissals] { ++dismissals; });
    EXPECT_FALSE(controller.isVisible());
    controller.hide();
    EXPECT_EQ(dismissals, 0);
    const auto content = [&builds] {
        ++builds;
        return label("take " + QString::number(builds));
    };
    // The anchor wins over the request to centre. It starts at y 40 and is 300 high, so the
    // panel's top lands at 40 + 300 - 120 = 220.
    controller.show(true, QRect(30, 40, 100, 300), content);
    sorvik::test::processUIEvents();
    ASSERT_TRUE(controller.isVisible());
    // The panel's lower-left corner sits on the anchor's.
    EXPECT_EQ(controller.panel()->pos(), QPoint(30, 40 + 300 - 120));
    EXPECT_EQ(controller.panel()->size(), QSize(240, 120));

    // Toggling a visible panel hides it without calling the content builder, so builds is 2 and
    // not 3 after the next toggle. Showing again replaces the old label, which leaves a single
    // one.
    controller.toggle(true, std::nullopt, content);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 1);
    controller.hide();
    EXPECT_EQ(dismissals, 1);
    controller.toggle(true, std::nullopt, content);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(controller.panel()->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(controller.panel()->findChild<QLabel*>()->text(), "take 2");

    QTest::keyClick(controller.panel(), Qt::Key_Escape);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(dismissals, 2);
}

TEST(ZarnFloatingPanelController, CentresAboveTheMiddleOfTheScreenUnderThePointer) {
    ZarnFloatingPanelController controller(QSize(400, 300), false, {});
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    controller.show(true, std::nullopt, [] { return label("centred"); });
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center rounds down, hence the + 1: on a free area of 800 x 600 at the origin it gives
    // x 399, and the panel goes to 399 + 1 - 200 = 200. Vertically it is 300 - 150 - 40 = 110, 40
    // points above the middle.
    EXPECT_EQ(controller.panel()->pos(), QPoint(visible.center().x() + 1 - 200, visible.y() + visible.height() / 2 - 150 - 40));
    // Without an anchor or centring it stays where it was.
    controller.hide();
    controller.show(false, std::nullopt, [] { return label("again"); });
    EXPECT_EQ(controller.panel()->pos(), QPoint(visible.center().x() + 1 - 200, visible.y() + visible.height() / 2 - 150 - 40));
}

TEST(ZarnFloatingPanelController, LosingTheFocusDismissesOnlyWhenAsked) {
    for (const bool dismissOnResignKey : {false, true}) {
        int dismissals = 0;
        ZarnFloatingPanelController controller(QSize(200, 100), dismissOnResignKey, [&dismissals] { ++dismissals; });
        controller.show(true, std::nullopt, [] { return label("panel"); });
        // The panel must be active first, or showing the other window would take no focus away
        // from it.
        QApplication::setActiveWindow(controller.panel());
        sorvik::test::processUIEvents();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        sorvik::test::processUIEvents();
        EXPECT_EQ(controller.isVisible(), !dismissOnResignKey);
        EXPECT_EQ(dismissals, dismissOnResignKey ? 1 : 0);
    }
}

TEST(ZarnDraggableFloatingPanel, MovesAfterFourPointsAndKeepsThePressedButtonFromClicking) {
    DragFixture fixture;
    fixture.press(fixture.button);
    fixture.dragTo(fixture.button, 3, 0);
    EXPECT_EQ(fixture.panel.pos(), QPoint(100, 100));
    EXPECT_TRUE(fixture.button->isDown());
    // The first move past the threshold reports both began and moved, and the panel takes the
    // whole offset from the press: 100 + 3 and 100 + 4. The next offset also counts from the
    // press, not from the last move, so (10, -2) gives 110,98.
    fixture.dragTo(fixture.button, 3, 4);
    fixture.dragTo(fixture.button, 10, -2);
    EXPECT_EQ(fixture.panel.pos(), QPoint(110, 98));
    fixture.release(fixture.button);
    EXPECT_EQ(fixture.clicks, 0);
    EXPECT_FALSE(fixture.button->isDown());
    EXPECT_EQ(fixture.calls,
              (std::vector<std::string>{"began 103,104", "moved 103,104", "moved 110,98", "ended 110,98"}));

    // Without a drag the button clicks as usual.
    fixture.calls.clear();
    fixture.press(fixture.button);
    fixture.dragTo(fixture.button, 2, 2);
    fixture.release(fixture.button);
    EXPECT_EQ(fixture.clicks, 1);
    EXPECT_TRUE(fixture.calls.empty());
}

TEST(ZarnDraggableFloatingPanel, ControlsThatTrackDragsNeverMoveThePanel) {
    DragFixture fixture;
    // The field and the slider use drags themselves, and inner sits inside the tracking view. A
    // travel of 40 points each way is far past the threshold.
    for (QWidget* widget : {static_cast<QWidget*>(fixture.field), static_cast<QWidget*>(fixture.slider),
                            fixture.inner}) {
        fixture.press(widget);
        fixture.dragTo(widget, 40, 40);
        fixture.release(widget);
        EXPECT_EQ(fixture.panel.pos(), QPoint(100, 100)) << widget->metaObject()->className();
    }
    EXPECT_TRUE(fixture.calls.empty());
}

TEST(ZarnDraggableFloatingPanel, HidingMidDragCancelsOnceAndIdleHidingNothing) {
    DragFixture fixture;
    fixture.press(fixture.button);
    fixture.dragTo(fixture.button, 0, 6);
    // No release is sent, so hiding has to end the drag itself, as cancelled and not as ended. The
    // second hide has no drag to cancel and adds nothing to the list.
    fixture.panel.hide();
    fixture.panel.show();
    fixture.panel.hide();
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"began 100,106", "moved 100,106", "cancelled"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(ZarnTearOffDragRegion, ReportsTearingOffAndTheDropPoint) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<std::string> calls;
    auto* region = new ZarnTearOffDragRegion(
        [&calls](bool outside) { calls.push_back(outside ? "outside" : "inside"); },
        [&calls](QPoint point) { calls.push_back("dropped " + std::to_string(point.x()) + "," + std::to_string(point.y())); });
    region->setMinimumSize(80, 40);
    layout->addWidget(region);
    window.setGeometry(200, 200, 200, 120);
    window.show();
    sorvik::test::processUIEvents();
    const QRect frame = window.frameGeometry();
    QPoint pointer = frame.center();
    region->screenMouseLocationProvider = [&pointer] { return pointer; };
    const auto moveTo = [&](QPoint to) {
        pointer = to;
        QMouseEvent move(QEvent::MouseMove, QPointF(region->rect().center()), QPointF(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Derived from the coordinates, so moves to different points in this test carry different
        // timestamps.
        move.setTimestamp(quint64(to.x() * 1000 + to.y()));
        QApplication::sendEvent(region, &move);
    };

    QTest::mousePress(region, Qt::LeftButton, {}, region->rect().center());
    // Six points are below the travel of 8 that starts a drag, so even the release reports
    // nothing.
    moveTo(frame.center() + QPoint(6, 0));
    QTest::mouseRelease(region, Qt::LeftButton, {}, region->rect().center());
    EXPECT_TRUE(calls.empty());

    pointer = frame.center();
    QTest::mousePress(region, Qt::LeftButton, {}, region->rect().center());
    // Changes are reported, not positions: three points beyond the right edge give a single
    // outside. Coming back gives inside once, and leaving below the frame gives outside again. The
    // release then reports inside before the drop point, so the listener's state is reset before
    // it handles the drop.
    moveTo(QPoint(frame.right() + 3, frame.center().y()));
    moveTo(QPoint(frame.right() + 20, frame.center().y()));
    moveTo(QPoint(frame.right() + 30, frame.center().y()));
    // Back within 8 points of the press counts as no travel at all.
    moveTo(frame.center() + QPoint(2, 0));
    moveTo(frame.center() + QPoint(20, 0));
    moveTo(QPoint(frame.center().x(), frame.bottom() + 50));
    QTest::mouseRelease(region, Qt::LeftButton, {}, region->rect().center());
    const std::string drop = "dropped " + std::to_string(frame.center().x()) + "," + std::to_string(frame.bottom() + 50);
    EXPECT_EQ(calls, (std::vector<std::string>{"outside", "inside", "outside", "inside", drop}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
