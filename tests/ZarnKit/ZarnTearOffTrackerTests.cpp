/*
 * Plays a pointer path of press, drags and release into one tracker and checks what each step
 * reports. Crossing the window edge yields one optional bool, and steps that stay on the same side
 * yield nullopt. Release ends the gesture, so the tracker must be pressed again before the second
 * path.
 */
#include <gtest/gtest.h>

#include "ZarnKit/Design/ZarnTearOffTracker.hpp"

TEST(ZarnTearOffTracker, ReportsLeavingAndReturningOnceAndTheDropOutside) {
    const ZarnTearOffTracker::Rect window{100, 100, 200, 100};
    ZarnTearOffTracker tracker;
    tracker.press({150, 150});
    EXPECT_FALSE(tracker.drag({156, 150}, window).counted);
    EXPECT_FALSE(tracker.drag({150, 150}, window).counted);
    EXPECT_EQ(tracker.drag({303, 150}, window).outsideChanged, std::nullopt);  // inside the 4-point margin
    // The right edge is 100 + 200 = 300, so 303 is still within the margin and 304 is outside.
    EXPECT_EQ(tracker.drag({304, 150}, window).outsideChanged, std::optional<bool>(true));
    EXPECT_EQ(tracker.drag({400, 150}, window).outsideChanged, std::nullopt);
    EXPECT_EQ(tracker.drag({200, 150}, window).outsideChanged, std::optional<bool>(false));
    EXPECT_EQ(tracker.drag({200, 95}, window).outsideChanged, std::optional<bool>(true));
    const auto release = tracker.release({200, 40});
    EXPECT_TRUE(release.reportsInside);
    ASSERT_TRUE(release.droppedAt);
    EXPECT_EQ(*release.droppedAt, (ZarnTearOffTracker::Point{200, 40}));
    EXPECT_FALSE(tracker.isTracking());

    tracker.press({150, 150});
    tracker.drag({170, 150}, window);
    const auto inside = tracker.release({170, 150});
    EXPECT_FALSE(inside.reportsInside);
    EXPECT_FALSE(inside.droppedAt);
}
