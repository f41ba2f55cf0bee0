#include <gtest/gtest.h>

#include "ZarnKit/Design/ZarnFloatingPanelPlacement.hpp"

TEST(ZarnFloatingPanelPlacement, CentresAboveTheMiddleButKeepsClearOfTheBottom) {
    // 400 x 300 on 1440 x 900: 40 above the centre; 400 x 1000: the lower edge 24 above the bottom.
    EXPECT_EQ(ZarnFloatingPanelPlacement::centeredOrigin(0, 0, 1440, 900, 400, 300),
              (ZarnFloatingPanelPlacement::Point{520, 260}));
    EXPECT_EQ(ZarnFloatingPanelPlacement::centeredOrigin(0, 0, 1440, 900, 400, 1000),
              (ZarnFloatingPanelPlacement::Point{520, -124}));
    EXPECT_EQ(ZarnFloatingPanelPlacement::centeredOrigin(1440, 30, 1920, 1050, 400, 300),
              (ZarnFloatingPanelPlacement::Point{2200, 365}));
}
