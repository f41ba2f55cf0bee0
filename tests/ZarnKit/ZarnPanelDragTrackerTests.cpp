/*
 * Checks the tracker's sequence of press, drags and release or reset with exact points. A drag
 * passes through until it begins, and release or reset answers true just for a drag that had
 * begun.
 */
#include <gtest/gtest.h>

#include "ZarnKit/Design/ZarnPanelDragTracker.hpp"

using Kind = ZarnPanelDragTracker::Move::Kind;

TEST(ZarnPanelDragTracker, DragStartsAtFourPointsAndFollowsTheWholeTravel) {
    ZarnPanelDragTracker tracker;
    tracker.press({100, 100}, {10, 20}, true);
    EXPECT_EQ(tracker.state(), ZarnPanelDragTracker::State::pending);
    EXPECT_EQ(tracker.drag({103, 100}).kind, Kind::passThrough);
    const auto began = tracker.drag({103, 104});
    EXPECT_EQ(began.kind, Kind::began);
    // The 3 points passed through before still count: the press at (100, 100) and the pointer at
    // (103, 104) move the origin from (10, 20) to (13, 24).
    EXPECT_EQ(began.origin, (ZarnPanelDragTracker::Point{13, 24}));
    const auto moved = tracker.drag({90, 100});
    EXPECT_EQ(moved.kind, Kind::moved);
    EXPECT_EQ(moved.origin, (ZarnPanelDragTracker::Point{0, 20}));
    EXPECT_TRUE(tracker.release());
    EXPECT_EQ(tracker.state(), ZarnPanelDragTracker::State::idle);
    EXPECT_EQ(tracker.drag({200, 200}).kind, Kind::passThrough);
}

TEST(ZarnPanelDragTracker, ControlsKeepTheirDragsAndResetsReportOnlyStartedDrags) {
    ZarnPanelDragTracker tracker;
    tracker.press({0, 0}, {0, 0}, false);
    EXPECT_EQ(tracker.drag({50, 50}).kind, Kind::passThrough);
    EXPECT_FALSE(tracker.release());

    tracker.press({0, 0}, {0, 0}, true);
    EXPECT_FALSE(tracker.reset());  // pending only
    tracker.press({0, 0}, {0, 0}, true);
    // A travel of 5 is past the threshold.
    tracker.drag({5, 0});
    EXPECT_TRUE(tracker.reset());
    EXPECT_FALSE(tracker.reset());
    EXPECT_FALSE(tracker.release());
}
