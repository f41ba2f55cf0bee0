/*
 * Checks how an experience mode moves through a list of offered modes, how it is fitted into one,
 * and how it is written as text. next() and clamped() are driven by tables whose rows hold a start
 * mode, the list and the result; the remaining tests fix titles, tiers and raw strings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ZarnKit/Design/ZarnExperienceMode.hpp"

namespace {

using Modes = std::vector<ZarnExperienceMode>;
const ZarnExperienceMode easy = ZarnExperienceMode::easy;
const ZarnExperienceMode pro = ZarnExperienceMode::pro;
const ZarnExperienceMode ultra = ZarnExperienceMode::ultra;

} // namespace

TEST(ZarnExperienceMode, NextCyclesThroughTheOfferedModes) {
    struct Row {
        ZarnExperienceMode from;
        Modes modes;
        ZarnExperienceMode expected;
    };
    // An empty list acts like easy and pro. A mode missing from the list goes to its first entry,
    // and the last entry wraps round. In {pro, easy, easy, ultra} the first easy is at index 1, so
    // the result is index 2, easy again.
    const std::vector<Row> rows{
        {easy, {}, pro},               {pro, {}, easy},
        {ultra, {}, easy},             {easy, {easy, pro, ultra}, pro},
        {pro, {easy, pro, ultra}, ultra}, {ultra, {easy, pro, ultra}, easy},
        {pro, {pro}, pro},             {easy, {pro, easy, easy, ultra}, easy},
        {ultra, {easy, pro}, easy},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.from.next(row.modes), row.expected)
            << row.from.rawValue() << " in a list of " << row.modes.size();
    }
}

TEST(ZarnExperienceMode, ClampedKeepsAnOfferedModeAndFallsBackToTheNearest) {
    struct Row {
        ZarnExperienceMode from;
        Modes modes;
        ZarnExperienceMode expected;
    };
    // From ultra the nearest offered mode is pro; from pro with just ultra offered it goes up. An
    // empty list gives easy, even for ultra.
    const std::vector<Row> rows{
        {ultra, {easy, pro}, pro}, {ultra, {easy}, easy}, {pro, {ultra}, ultra},
        {easy, {}, easy},          {ultra, {}, easy},     {pro, {easy, pro}, pro},
        {easy, {pro, ultra}, pro},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.from.clamped(row.modes), row.expected)
            << row.from.rawValue() << " in a list of " << row.modes.size();
    }
}

TEST(ZarnExperienceMode, TitlesRawValuesAndTiers) {
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(ZarnExperienceMode::twoTier(), (Modes{easy, pro}));
    EXPECT_EQ(ZarnExperienceMode::threeTier(), (Modes{easy, pro, ultra}));
    EXPECT_EQ(easy.title(ZarnLanguage::tr), "Kolay");
    EXPECT_EQ(easy.title(ZarnLanguage::en), "Easy");
    EXPECT_EQ(ultra.symbolName(), "flame.fill");
    EXPECT_TRUE(pro.isAtLeastPro() && ultra.isAtLeastPro() && !easy.isAtLeastPro());
    EXPECT_EQ(ZarnExperienceMode::fromRawValue("pro"), pro);
    EXPECT_EQ(ZarnExperienceMode::fromRawValue("Pro"), std::nullopt);
}

TEST(ZarnExperienceMode, CodesAsItsRawValueAndRefusesOtherText) {
    EXPECT_EQ(nlohmann::json(ultra), nlohmann::json("ultra"));
    EXPECT_EQ(nlohmann::json("easy").get<ZarnExperienceMode>(), easy);
    EXPECT_THROW(nlohmann::json("Ultra").get<ZarnExperienceMode>(), nlohmann::json::exception);
    // A number is refused too, not taken as an index into the modes.
    EXPECT_THROW(nlohmann::json(2).get<ZarnExperienceMode>(), nlohmann::json::exception);
}
