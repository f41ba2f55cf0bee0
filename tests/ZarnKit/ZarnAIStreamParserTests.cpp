/*
 * Feeds scripted reply streams to the parser and compares the text fragments it hands to a sink.
 * Most cases go through one helper that cuts the stream into pieces, feeds them until the parser
 * declines more, then finishes it. Because network reads can split a line anywhere, the same
 * stream has to give the same fragments for each piece size.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAIStreamParser.hpp"

namespace {

// Feeds the text in pieces of `piece` bytes (the whole at once for 0) and collects the fragments.
std::vector<std::string> read(ZarnAIStreamParser::Format format, const std::string& text, std::size_t piece = 0,
                              ZarnAIStreamParser* parserOut = nullptr) {
    ZarnAIStreamParser parser(format, true);
    std::vector<std::string> fragments;
    auto sink = [&](std::string fragment) { fragments.push_back(std::move(fragment)); };
    // For 0 the step is one past the text's length, so the loop runs once and substr stops at the
    // end of the text.
    const std::size_t step = piece == 0 ? text.size() + 1 : piece;
    for (std::size_t offset = 0; offset < text.size(); offset += step) {
        // False from feed means the stream has ended, for example at [DONE], so the rest of the
        // text is not offered.
        if (!parser.feed(std::string_view(text).substr(offset, step), sink)) break;
    }
    // A last line without an ending is still held in the parser at this point. Without this call
    // the "c" of the line ending test would be lost.
    parser.finish(sink);
    // The copy replaces the caller's parser with all its state, which is how a test gets at the
    // balance afterwards.
    if (parserOut) *parserOut = parser;
    return fragments;
}

std::string event(const std::string& content) {
    return R"({"choices":[{"delta":{"content":")" + content + R"("}}]})";
}

} // namespace

TEST(ZarnAIStreamParser, ServerSentEventsYieldOnlyTheContentOfDataPayloads) {
    const std::string stream = ": keep-alive\n"
                               "event: message\n"
                               "id: 7\n"
                               "retry: 100\n"
                               "data:" + event("Hel") + "\n\n" +
                               event("lo") + "\n"
                               "data: {\"choices\":[{\"delta\":{}}]}\n"
                               "data: not json\n"
                               "something else\n"
                               "data: {\"error\":{\"message\":\"ignored inside a 200 stream\"}}\n"
                               "data: [DONE]\n"
                               "data:" + event("after the end") + "\n";
    using Fragments = std::vector<std::string>;
    // "Hel" comes from a data line without a space after the colon, "lo" from a bare JSON line
    // with no field name. The other lines give nothing, and the event after [DONE] is not read. A
    // size of 1 splits every word and line across feeds.
    for (std::size_t piece : {0, 1, 3, 17}) {
        EXPECT_EQ(read(ZarnAIStreamParser::Format::serverSentEvents, stream, piece), (Fragments{"Hel", "lo"})) << piece;
    }
}

TEST(ZarnAIStreamParser, LinesEndInLineFeedCarriageReturnOrBoth) {
    using Fragments = std::vector<std::string>;
    for (const char* ending : {"\n", "\r\n", "\r"}) {
        const std::string stream = "data: " + event("a") + ending + "data: " + event("b") + ending + ending +
                                   "data: " + event("c");  // the last line has no ending at all
        // With single bytes the two halves of "\r\n" arrive in separate feeds, and the doubled
        // ending adds an empty line; neither may add or lose a fragment.
        for (std::size_t piece : {0, 1, 2}) {
            EXPECT_EQ(read(ZarnAIStreamParser::Format::serverSentEvents, stream, piece), (Fragments{"a", "b", "c"}))
                << piece;
        }
    }
}

TEST(ZarnAIStreamParser, OllamaLinesEndAtTheFirstDoneLine) {
    const std::string stream = R"({"message":{"role":"assistant","content":"Mer"},"done":false})" "\n"
                               R"({"response":"ha"})" "\n"
                               "[1,2]\n"
                               R"({"message":{"content":"ba"},"done":true})" "\n"
                               R"({"message":{"content":"never"}})" "\n";
    // The line with done set to true still delivers its own "ba" before the stream ends. The array
    // line is skipped without an error.
    EXPECT_EQ(read(ZarnAIStreamParser::Format::ollamaLines, stream), (std::vector<std::string>{"Mer", "ha", "ba"}));
}

TEST(ZarnAIStreamParser, FragmentsAreNeitherTrimmedNorJoinedAcrossParts) {
    const std::string stream =
        R"(data: {"choices":[{"delta":{"content":[{"text":" a"},{"type":"x"},{"text":"b "}]}}]})" "\n"
        R"(data: {"choices":[{"delta":{"content":[{"type":"x"}]},"message":{"content":"not tried"}}]})" "\n"
        R"(data: {"choices":[{"text":"  legacy"}]})" "\n"
        R"(data: {"choices":[{"text":5}]})" "\n"
        R"(data: {"choices":[]})" "\n";
    // The text parts of one content array become one fragment: " a" and "b " give " ab ", while
    // the part without text is passed over. In the second line the delta has content but no text,
    // and the message beside it is not used instead.
    EXPECT_EQ(read(ZarnAIStreamParser::Format::serverSentEvents, stream), (std::vector<std::string>{" ab ", "  legacy"}));
}

TEST(ZarnAIStreamParser, KeepsTheLatestOfEachBalanceValue) {
    ZarnAIStreamParser parser(ZarnAIStreamParser::Format::serverSentEvents, true);
    const std::string stream =
        R"(data: {"tindralux_billing":{"available_usd":4,"credits_available":4000}})" "\n"
        R"(data: {"tindralux_billing":{"credits_available":"3900"}})" "\n";
    read(ZarnAIStreamParser::Format::serverSentEvents, stream, 0, &parser);
    // The second line has no available_usd, so 4 stays from the first. Its credits come as the
    // string "3900", are read as a number and replace 4000.
    EXPECT_EQ(parser.balance(), (ZarnAIBillingBalance{4.0, 3900.0}));
}

TEST(ZarnAIStreamParser, ALineLongerThanTheCapEndsTheStream) {
    ZarnAIStreamParser parser(ZarnAIStreamParser::Format::serverSentEvents, false);
    auto sink = [](std::string) {};
    const std::string piece(64 * 1024, 'x');
    try {
        // The pieces hold no line ending, so they add up to one line. The loop includes sent equal
        // to the cap, so the total fed passes it whatever its remainder by 64 KiB.
        for (std::size_t sent = 0; sent <= ZarnAIStreamParser::maxLineBytes; sent += piece.size()) parser.feed(piece, sink);
        FAIL() << "an endless line was kept";
    } catch (const ZarnHttpTransportError& error) {
        EXPECT_EQ(error.kind(), ZarnHttpTransportError::Kind::replyTooLarge);
    }
    // Lines just under the cap pass.
    ZarnAIStreamParser fresh(ZarnAIStreamParser::Format::serverSentEvents, false);
    // This line has exactly maxLineBytes bytes before its newline, so a line of the cap's own
    // length is still accepted.
    EXPECT_TRUE(fresh.feed(std::string(ZarnAIStreamParser::maxLineBytes, 'y') + "\n", sink));
}
