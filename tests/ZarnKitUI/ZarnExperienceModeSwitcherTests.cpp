#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Shell/ZarnExperienceModeSwitcher.hpp"

TEST(ZarnExperienceModeSwitcher, OffersTwoOrThreeModesAndReportsEveryPick) {
    std::vector<std::string> picked;
    const auto record = [&picked](ZarnExperienceMode mode) { picked.push_back(std::string(mode.rawValue())); };
    ZarnExperienceModeSwitcher two(ZarnExperienceMode::pro, {}, QColor(120, 90, 255), ZarnLanguage::tr, record);
    two.show();
    EXPECT_EQ(two.modes(), ZarnExperienceMode::twoTier());
    EXPECT_FALSE(two.isCompact());
    EXPECT_EQ(two.toolTip(), "Kolay (sade) ve Pro (tam stüdyo) modları arasında geç · Shift+Ctrl+E");
    EXPECT_EQ(two.segment(ZarnExperienceMode::easy)->text(), "Kolay");
    QTest::mouseClick(two.segment(ZarnExperienceMode::pro), Qt::LeftButton);
    QTest::mouseClick(two.segment(ZarnExperienceMode::easy), Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<std::string>{"pro", "easy"}));
    EXPECT_EQ(two.selection(), ZarnExperienceMode::pro);  // the host sets it

    ZarnExperienceModeSwitcher three(ZarnExperienceMode::ultra, ZarnExperienceMode::threeTier(), QColor(120, 90, 255),
                                     ZarnLanguage::en, record);
    three.resize(three.sizeHint());
    three.show();
    sorvik::test::processUIEvents();
    EXPECT_TRUE(three.isCompact());
    EXPECT_EQ(three.toolTip(), "Switch between Easy, Pro, and Ultra Studio modes · Shift+Ctrl+E");
    EXPECT_EQ(three.tint(ZarnExperienceMode::ultra), QColor(255, 122, 69));
    EXPECT_EQ(three.tint(ZarnExperienceMode::pro), QColor(120, 90, 255));
    // The selected ultra segment is filled orange, whatever the accent.
    const QImage image = sorvik::test::renderWidget(three);
    const QRect ultra = three.segment(ZarnExperienceMode::ultra)->geometry();
    const QColor corner = image.pixelColor(ultra.left() + 3, ultra.center().y());
    EXPECT_GT(corner.red(), corner.blue() + 60) << corner.name().toStdString();
}

TEST(ZarnSidebarToolsDisclosureHeader, ShowsItsBadgeOnlyWhileCollapsedAndAsksToToggle) {
    int toggles = 0;
    ZarnSidebarToolsDisclosureHeader header("MASTERING", false, std::string("3"), QColor(80, 220, 255),
                                            [&toggles] { ++toggles; });
    header.resize(220, 24);
    header.show();
    EXPECT_TRUE(header.showsBadge());
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(200, 12));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(header.isExpanded());
    header.setExpanded(true);
    EXPECT_FALSE(header.showsBadge());
    ZarnSidebarToolsDisclosureHeader empty("TOOLS", false, std::string(""), Qt::white, {});
    EXPECT_FALSE(empty.showsBadge());
}
