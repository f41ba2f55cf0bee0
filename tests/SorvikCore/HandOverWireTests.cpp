// The hand-over's wire form: what the studio reads from a launch and what a launch reads back.
#include <gtest/gtest.h>

#include "SorvikCore/Services/SorvikHandOverWire.hpp"

// A message holds one item per line and ends with an empty line. decode skips empty lines wherever
// they stand, so three line ends in a row still give two items, and a lone line end gives none.
TEST(HandOverWire, AMessageIsItsNonEmptyLinesUpToTheItemLimit) {
    using Items = std::vector<std::string>;
    EXPECT_EQ(SorvikHandOverWire::decode("/a.wav\nsorvik://studio\n\n"), (Items{"/a.wav", "sorvik://studio"}));
    EXPECT_EQ(SorvikHandOverWire::decode("\n"), Items{});
    EXPECT_EQ(SorvikHandOverWire::decode("/a.wav\n\n\n/b.wav"), (Items{"/a.wav", "/b.wav"}));
    std::string many;
    for (int index = 0; index < 300; ++index) many += "/f" + std::to_string(index) + "\n";
    // Items are numbered from 0, so of the 300 sent the last one kept is number 255: the first 256
    // survive and the rest are dropped.
    const auto capped = SorvikHandOverWire::decode(many + "\n");
    ASSERT_EQ(capped.size(), SorvikHandOverWire::maximumItems);
    EXPECT_EQ(capped.back(), "/f255");

    // The empty line is the only sign of the end. A text that stops after one line end may have
    // more items to come, while a message without items is just that empty line.
    EXPECT_TRUE(SorvikHandOverWire::isComplete("/a.wav\n\n"));
    EXPECT_TRUE(SorvikHandOverWire::isComplete("\n"));
    EXPECT_FALSE(SorvikHandOverWire::isComplete("/a.wav\n"));
    EXPECT_EQ(SorvikHandOverWire::encode({"/a.wav", "/b.wav"}), "/a.wav\n/b.wav\n\n");
    EXPECT_EQ(SorvikHandOverWire::encode({}), "\n");
}

TEST(HandOverWire, OnlyAWholeAnswerWithinWhatWasSentCounts) {
    struct Case {
        std::string answer;
        std::optional<std::size_t> taken;
    };
    // Each answer is read as the reply to three sent items, so 0 to 3 can count.
    const std::vector<Case> cases{
        {"taken 3\n", 3},
        {"taken 0\n", 0},
        {SorvikHandOverWire::answer(2), 2},
        {"taken 4\n", std::nullopt},  // more than was sent
        {"taken 3", std::nullopt},    // no line end: cut off
        {"taken \n", std::nullopt},
        {"taken -1\n", std::nullopt},
        {"taken 3x\n", std::nullopt},
        {"taken 99999999999999999999999\n", std::nullopt},
        {"took 3\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& answer : cases) {
        SCOPED_TRACE(answer.answer);
        EXPECT_EQ(SorvikHandOverWire::parseAnswer(answer.answer, 3), answer.taken);
    }
}

TEST(HandOverWire, ItemsThatNoMessageCanCarryAreNeverSent) {
    EXPECT_TRUE(SorvikHandOverWire::isSendable("/a.wav"));
    // The explicit length 3 keeps the NUL inside the string. The last item is one byte too long:
    // its own line end and the closing empty line bring it to maximumMessageBytes + 1.
    for (const std::string& item : {std::string(), std::string("a\nb"), std::string("a\0b", 3),
                                   std::string(SorvikHandOverWire::maximumMessageBytes - 1, 'x')})
        EXPECT_FALSE(SorvikHandOverWire::isSendable(item));
    // An item that cannot be sent is left out without holding back its neighbours, which keep
    // their order.
    const auto messages = SorvikHandOverWire::messagesFor({"/a.wav", "a\nb", "/b.wav"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (std::vector<std::string>{"/a.wav", "/b.wav"}));
}

TEST(HandOverWire, AnItemIsNamedWholeWithItsControlCharactersVisible) {
    using namespace std::string_literals;
    struct Case {
        std::string item;
        std::string shown;
    };
    // The escapes work on bytes, so U+0085 shows as its two UTF-8 bytes, while a printable
    // multi-byte character and a lone lead byte pass unchanged.
    const std::vector<Case> cases{
        {"/takes/a.wav", "/takes/a.wav"},
        // Cut at its NUL it would name another file, one that may exist.
        {"/takes/a.wav\0_x"s, "/takes/a.wav\\x00_x"},
        {"/takes/a\nb\tc\x1b[31m\x7f.wav", "/takes/a\\x0ab\\x09c\\x1b[31m\\x7f.wav"},
        // A backslash is doubled, so no name reads like an escaped one.
        {"/takes/a\\x00.wav", "/takes/a\\\\x00.wav"},
        {"/takes/caf\u00e9 \u00a0.wav", "/takes/caf\u00e9 \u00a0.wav"},
        {"/takes/\u0085\u009b.wav", "/takes/\\xc2\\x85\\xc2\\x9b.wav"},
        {"/takes/\xc2", "/takes/\xc2"},
        {"", ""},
    };
    for (const Case& named : cases) {
        SCOPED_TRACE(named.shown);
        EXPECT_EQ(SorvikHandOverWire::shown(named.item), named.shown);
    }
}
