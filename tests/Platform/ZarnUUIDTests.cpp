/*
 * Checks ZarnUUID through its public calls: identifiers made at random, parsed from text, printed
 * back and compared. The tests share no state, and the parser serves the later ones as the way to
 * build known values.
 */
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

#include "Platform/Identity/ZarnUUID.hpp"

TEST(ZarnUUID, RandomIdentifiersAreVersionFourUpperCaseAndDistinct) {
    std::unordered_set<ZarnUUID> seen;
    for (int index = 0; index < 200; ++index) {
        const ZarnUUID uuid = ZarnUUID::random();
        const std::string text = uuid.string();
        ASSERT_EQ(text.size(), 36u);
        // In the 8-4-4-4-12 layout the third group starts at 8+1+4+1 = 14, where the version digit
        // stands, and the fourth at 19, where the variant leaves only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        for (char character : text) EXPECT_FALSE(character >= 'a' && character <= 'z') << text;
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

TEST(ZarnUUID, ParsesEitherCaseAndWritesUpperCase) {
    const auto lower = ZarnUUID::parse("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
    const auto upper = ZarnUUID::parse("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    EXPECT_EQ(lower->string(), "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
    EXPECT_EQ(lower->bytes()[0], 0x0F);
    EXPECT_EQ(lower->bytes()[15], 0xF0);
    EXPECT_EQ(ZarnUUID().string(), "00000000-0000-0000-0000-000000000000");
}

TEST(ZarnUUID, RejectsMalformedText) {
    // The misplaced hyphen and the underscore keep the length at 36, so a length check alone would
    // let them through.
    for (const char* text : {"", "0F1E2D3C4B5A49688776A5B4C3D2E1F0", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F",
                             "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F00", "0F1E2D3C-4B5A-4968-8776_A5B4C3D2E1F0",
                             "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1FG", "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F}",
                             "0F1E2D3-C4B5A-4968-8776-A5B4C3D2E1F0"})
        EXPECT_EQ(ZarnUUID::parse(text), std::nullopt) << text;
}

TEST(ZarnUUID, OrdersByBytes) {
    // 0x100 puts 01 in byte 14 and 00 in byte 15, so comparing from the last byte would wrongly
    // put FF above it.
    const auto small = *ZarnUUID::parse("00000000-0000-0000-0000-0000000000FF");
    const auto large = *ZarnUUID::parse("00000000-0000-0000-0000-000000000100");
    EXPECT_LT(small, large);
    EXPECT_EQ(std::set<ZarnUUID>({large, small, large}).size(), 2u);
}
