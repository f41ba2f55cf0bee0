#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"

TEST(ZarnFeedbackButton, BothLooksOpenTheFeedbackPageWithTheShortVersion) {
    std::vector<std::string> urls;
    ZarnWorkspace::setLauncherOverride([&urls](const std::vector<std::string>& arguments) {
        urls.push_back(arguments.back());
        return true;
    });
    struct Row {
        ZarnFeedbackButtonStyle style;
        std::optional<std::string> baseURL;
        std::string expectedStart;
    };
    const std::vector<Row> rows{
        {ZarnFeedbackButtonStyle::labeledPill, std::nullopt, "https://tindralux.com/tr/geri-bildirim?"},
        {ZarnFeedbackButtonStyle::compactIcon, "https://feedback.example.org", "https://feedback.example.org/tr/geri-bildirim?"},
    };
    for (const Row& row : rows) {
        ZarnFeedbackButton button("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnFeedbackKind::bug, ZarnLanguage::tr,
                                  row.style, row.baseURL);
        button.show();
        EXPECT_EQ(button.button()->toolTip(), "Sizi dinliyoruz — Hata bildir veya fikir paylaş");
        // The chip answers a click in its padding, not only on the glyph.
        QTest::mouseClick(button.button(), Qt::LeftButton, {}, QPoint(2, button.button()->height() / 2));
        if (row.style == ZarnFeedbackButtonStyle::labeledPill) {
            EXPECT_EQ(button.button()->text(), "Geri Bildirim & Fikir Gönder");
        } else {
            EXPECT_EQ(button.button()->focusPolicy(), Qt::NoFocus);
        }
    }
    ZarnWorkspace::setLauncherOverride({});
    ASSERT_EQ(urls.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(urls[index].rfind(rows[index].expectedStart, 0), 0u) << urls[index];
        EXPECT_NE(urls[index].find("version=1.4.2"), std::string::npos);
        EXPECT_EQ(urls[index].find("105"), std::string::npos);
        EXPECT_NE(urls[index].find("type=bug"), std::string::npos);
    }
}
