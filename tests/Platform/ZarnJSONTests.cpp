/*
 * Checks the JSON layer over nlohmann's json: writing in a pretty and a compact form, parsing
 * under limits, and typed access to members. Values are often written and parsed again, so the
 * writers and the parser check each other. Failures surface as ZarnJSONError, and many tests
 * compare its description because the wording tells which limit or rule was hit. Parsing can stop
 * for bad syntax, depth, a count of values or estimated memory, and several tests fix which of
 * these wins.
 */
#include <cmath>
#include <limits>
#include <string>

#include <functional>

#include <gtest/gtest.h>

#include "Platform/JSON/ZarnJSON.hpp"

using nlohmann::json;

TEST(ZarnJSONPretty, SortsKeysAtEveryDepthWithSpacedColonsAndTwoBlankIndent) {
    // Keys are given out of order at both levels, so the expected text shows sorting in the nested
    // object too, while the array keeps its own order.
    const json value = {{"zeta", {{"b", 1}, {"a", json::array({true, nullptr})}}}, {"alpha", "x"}};
    EXPECT_EQ(ZarnJSON::pretty(value),
              "{\n"
              "  \"alpha\" : \"x\",\n"
              "  \"zeta\" : {\n"
              "    \"a\" : [\n"
              "      true,\n"
              "      null\n"
              "    ],\n"
              "    \"b\" : 1\n"
              "  }\n"
              "}");
}

TEST(ZarnJSONPretty, EscapesSlashesAndControlsButKeepsUTF8) {
    const json value = {{"path/key", "a/b \"q\" \\ \n\t\x01 Gökçe ümit 🎙"}};
    EXPECT_EQ(ZarnJSON::pretty(value),
              "{\n  \"path\\/key\" : \"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 Gökçe ümit 🎙\"\n}");
    // The compact form drops the spaces and line breaks but escapes in the same way, slashes
    // included.
    EXPECT_EQ(ZarnJSON::compact(value), "{\"path\\/key\":\"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 Gökçe ümit 🎙\"}");
}

TEST(ZarnJSONPretty, WritesScalarsAndEmptyContainers) {
    struct Case {
        json value;
        const char* expected;
    };
    // 18446744073709551615 is the largest unsigned 64-bit value; passing it through a signed
    // integer or a double would change its digits. Empty containers stay on one line even when
    // nested.
    const Case cases[] = {
        {json::object(), "{}"},
        {json::array(), "[]"},
        {json{{"a", json::array()}}, "{\n  \"a\" : []\n}"},
        {json(-42), "-42"},
        {json(18446744073709551615ull), "18446744073709551615"},
        {json(0.1), "0.1"},
        {json(false), "false"},
        {json("/"), "\"\\/\""},
    };
    for (const Case& testCase : cases) EXPECT_EQ(ZarnJSON::pretty(testCase.value), testCase.expected);
}

TEST(ZarnJSONPretty, OutputReadsBackToTheSameValue) {
    const json value = {{"list", {1.5, -0.0, 1e300, "é/\u00e8"}}, {"nested", {{"k", {{"deep", "v"}}}}}};
    EXPECT_EQ(ZarnJSON::parse(ZarnJSON::pretty(value)), value);
    EXPECT_EQ(ZarnJSON::parse(ZarnJSON::compact(value)), value);
}

TEST(ZarnJSONPretty, RefusesValuesJSONCannotHold) {
    // Infinity and NaN have no JSON number form, and binary has no JSON form at all. The strings
    // are invalid UTF-8: a lead byte without its continuation, an overlong slash and an encoded
    // surrogate.
    const json refused[] = {
        json{{"gain", std::numeric_limits<double>::infinity()}},
        json::array({std::nan("")}),
        json{{"text", std::string("bad \xC3\x28 byte")}},
        json{{"overlong", std::string("\xC0\xAF")}},
        json{{"surrogate", std::string("\xED\xA0\x80")}},
        json::binary({1, 2, 3}),
    };
    for (const json& value : refused) {
        EXPECT_THROW(ZarnJSON::pretty(value), ZarnJSONError) << value.type_name();
        EXPECT_THROW(ZarnJSON::compact(value), ZarnJSONError) << value.type_name();
    }
    // The text check answers exactly what the writers do.
    for (const std::string text : {"n\xFFx.wav", "bad \xC3\x28 byte", "\xC0\xAF", "\xED\xA0\x80", "cut \xE2\x82",
                                   "plain", "T\xC3\xBCrk\xC3\xA7" "e \xF0\x9F\x8E\x99", ""}) {
        // The expected answer comes from the writer itself, so the check and the writer cannot
        // drift apart for these texts.
        bool written = true;
        try {
            (void)ZarnJSON::compact(json(text));
        } catch (const ZarnJSONError&) {
            written = false;
        }
        EXPECT_EQ(ZarnJSON::isWritableText(text), written) << text;
    }
}

TEST(ZarnJSONParse, ReportsTheReasonAsZarnJSONError) {
    // Covers empty input, cut-off and malformed values, and a complete value followed by more
    // text, which must not be accepted as the value alone.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} trailing"}) {
        try {
            ZarnJSON::parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const ZarnJSONError& error) {
            EXPECT_NE(error.description().find("could not be read"), std::string::npos) << error.description();
        }
    }
}

// An error quotes at most an excerpt of what it read, however much that was: an unterminated
// string of megabytes gives a reason of a line, which still says where and what.
TEST(ZarnJSONParse, AReasonQuotesAnExcerptOfTheTokenNeverTheWholeText) {
    // 10 << 20 is 10485760 letters with no closing quote, so the token being read when the text
    // ends is the whole string.
    const std::string unterminated = "{\"name\": \"" + std::string(10 << 20, 'a');
    std::string reason;
    try {
        ZarnJSON::parse(unterminated);
        FAIL() << "parsed";
    } catch (const ZarnJSONError& error) {
        reason = error.description();
    }
    EXPECT_LT(reason.size(), 400u);
    EXPECT_NE(reason.find("missing closing quote"), std::string::npos) << reason;
    // The excerpt holds 80 characters: the opening quote and 79 letters, then the ellipsis.
    EXPECT_NE(reason.find("last read: '\"" + std::string(79, 'a') + "…'"), std::string::npos) << reason;
    // A short token is quoted whole.
    try {
        ZarnJSON::parse("[tru]");
        FAIL() << "parsed";
    } catch (const ZarnJSONError& error) {
        EXPECT_NE(error.description().find("last read: '[tru]'"), std::string::npos) << error.description();
    }
}

TEST(ZarnJSON, AnExcerptKeepsEightyCharactersAndNeverSplitsOne) {
    // Tells characters from bytes: 90 of these are 180 bytes, and the excerpt must keep 80 of
    // them, 160 bytes, before the ellipsis.
    const std::string turkish = "ğ";  // two bytes
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {std::string(80, 'a'), std::string(80, 'a')},
        {std::string(81, 'a'), std::string(80, 'a') + "…"},
        {[&] { std::string text; for (int index = 0; index < 90; ++index) text += turkish; return text; }(),
         [&] { std::string text; for (int index = 0; index < 80; ++index) text += turkish; return text + "…"; }()},
        // A byte that is not UTF-8 counts as one character.
        {std::string(79, 'a') + "\xFF" + "bc", std::string(79, 'a') + "\xFF" + "…"},
    };
    // Prints the length on failure; the texts are long and nearly alike.
    for (const auto& item : cases) EXPECT_EQ(ZarnJSON::excerpt(item.text), item.expected) << item.text.size();
}

TEST(ZarnJSONParse, RefusesNestingBeyondTheWritersLimitButTakesOrdinaryDepth) {
    // Such depth must end in an error that can be caught, not in an exhausted stack.
    EXPECT_THROW(ZarnJSON::parse(std::string(100000, '[') + std::string(100000, ']')), ZarnJSONError);
    const std::string ordinary = std::string(200, '[') + std::string(200, ']');
    EXPECT_EQ(ZarnJSON::compact(ZarnJSON::parse(ordinary)), ordinary);

    // Even levels open an array and odd ones an object, so both count towards the depth: nested(3)
    // is [{"k":[0]}]. The tail goes after the closed text to add a syntax error at the very end.
    const auto nested = [](int levels, const std::string& tail = "") {
        std::string text;
        for (int level = 0; level < levels; ++level) text += level % 2 ? "{\"k\":" : "[";
        text += "0";
        for (int level = levels - 1; level >= 0; --level) text += level % 2 ? "}" : "]";
        return text + tail;
    };
    // 31 characters are enough to tell the two reasons apart without fixing the rest of the
    // message.
    const auto outcome = [](const std::string& text) {
        try {
            ZarnJSON::parse(text);
            return std::string("parsed");
        } catch (const ZarnJSONError& error) {
            return error.description().substr(0, 31);
        }
    };
    // 1001 containers, the outermost at depth 0, are the most the writer takes; a syntax error
    // anywhere is reported as such, however deep the text goes before it.
    EXPECT_EQ(outcome(nested(1001)), "parsed");
    EXPECT_EQ(outcome(nested(1002)), "The JSON text is nested too dee");
    // The stray comma comes after the text has gone too deep and closed again, so the depth error
    // cannot be raised before the rest has been read.
    EXPECT_EQ(outcome(nested(1002, ",")), "The JSON text could not be read");
    // Compared with the library's own parser, to show that the deepest accepted text also gives
    // the right value.
    EXPECT_EQ(ZarnJSON::parse(nested(1001)), nlohmann::json::parse(nested(1001)));
}

namespace {
// Turns a parse into text that can be compared: the word parsed, or the full reason. Other
// exception types pass through and fail the test.
std::string parseOutcome(const std::function<nlohmann::json()>& parse) {
    try {
        parse();
        return "parsed";
    } catch (const ZarnJSONError& error) {
        return error.description();
    }
}
// Builds an array of equal elements: repeated("{}", 3) is [{},{},{}]. With n two-byte elements the
// text is 3n + 1 bytes long.
std::string repeated(const std::string& element, std::size_t count) {
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index) text += (index ? "," : "") + element;
    return text + "]";
}
} // namespace

TEST(ZarnJSONParse, CountsEveryValueAndKeyAgainstTheLimitItIsGiven) {
    struct Case {
        const char* text;
        std::size_t count;
    };
    // The outermost value counts too; a key counts as one, its value as another.
    for (const Case& entry : std::initializer_list<Case>{{"0", 1},
                                                         {"[]", 1},
                                                         {"[1,\"two\",null,true]", 5},
                                                         {"{\"a\":1}", 3},
                                                         {"{\"a\":{\"b\":[{},[]]}}", 7}}) {
        SCOPED_TRACE(entry.text);
        // The limit is inclusive: the exact count passes and one less fails. In the last entry the
        // outer object, a, its object, b, the array and its two empty members make 7. For the
        // single 0 the lower limit is zero, which still counts as a limit.
        EXPECT_EQ(ZarnJSON::parse(entry.text, entry.count, "this test"), nlohmann::json::parse(entry.text));
        EXPECT_EQ(parseOutcome([&] { return ZarnJSON::parse(entry.text, entry.count - 1, "this test"); }),
                  "The JSON text holds more than " + std::to_string(entry.count - 1) +
                      " values and keys, the most this test may hold.");
    }
    // Past the limit, reading stops: what follows is not looked at.
    EXPECT_EQ(parseOutcome([] { return ZarnJSON::parse("[1,2,3,4,5,6 oops", 4, "this test"); }),
              "The JSON text holds more than 4 values and keys, the most this test may hold.");
    // The array and two numbers make 3, below the limit of 4, so reading goes on to the bad text
    // and the syntax error is reported.
    EXPECT_EQ(parseOutcome([] { return ZarnJSON::parse("[1,2 oops", 4, "this test"); }).substr(0, 31),
              "The JSON text could not be read");
}

// Whatever the reader, a text may cost 12 times its size and a mebibyte once built: the densest
// texts (an empty object or array for every three bytes, which cost 30 times their size) are
// refused, what the system stores or receives is not.
TEST(ZarnJSONParse, RefusesTextsThatWouldCostTooMuchForTheirSize) {
    EXPECT_EQ(ZarnJSON::memoryBudgetFor(0), std::size_t(1) << 20);
    // 1048576 + 12 × 1000 is 1060576 bytes. In the next check 12 times the size would overflow, so
    // the budget stops at the largest value instead of wrapping to a small one.
    EXPECT_EQ(ZarnJSON::memoryBudgetFor(1000), (std::size_t(1) << 20) + 12000);
    EXPECT_EQ(ZarnJSON::memoryBudgetFor(std::numeric_limits<std::size_t>::max() / 2),
              std::numeric_limits<std::size_t>::max());

    for (const char* element : {"{}", "[]", "{\"k\":{}}"}) {
        // For the two-byte elements this is 1800001 bytes of text with a budget of 22648588; at
        // about 30 times its size the built value would need some 54 million.
        const std::string dense = repeated(element, 600000);
        const std::string outcome = parseOutcome([&] { return ZarnJSON::parse(dense); });
        EXPECT_EQ(outcome, "The JSON text of " + std::to_string(dense.size()) + " bytes would take more than " +
                               std::to_string(ZarnJSON::memoryBudgetFor(dense.size())) +
                               " bytes of memory to read, the most a text of its size may take (12 times its size "
                               "and 1024 KiB).")
            << element;
    }
    // The fixed mebibyte lets small dense texts through: 30001 bytes may take 1408588, more than
    // 30 times their size.
    EXPECT_EQ(parseOutcome([] { return ZarnJSON::parse(repeated("{}", 10000)); }), "parsed") << "within the allowance";
    // The bad ending would be a syntax error if it were reached. Getting the memory reason instead
    // shows that reading stops once the budget is passed.
    EXPECT_EQ(parseOutcome([] { return ZarnJSON::parse(repeated("{}", 600000) + "oops"); }).substr(0, 26),
              "The JSON text of 1800005 b")
        << "reading stopped at the bound";

    // A sidecar, a settings record, a catalog of translations, numbers and small records as
    // services send them, a long string.
    nlohmann::json record = {{"trackID", "0A1B2C3D-0000-4000-8000-000000000001"}, {"timelineStart", 12.5}};
    nlohmann::json catalog = nlohmann::json::object();
    for (int index = 0; index < 40000; ++index) catalog["Text number " + std::to_string(index)] = "Metin";
    nlohmann::json numbers = nlohmann::json::array();
    // Alternates fractions and single digits, so the array mixes long number texts with very short
    // ones, where the built value is large beside its text.
    for (int index = 0; index < 200000; ++index) numbers.push_back(index % 2 ? json(index * 0.001 - 37.5) : json(index % 10));
    nlohmann::json records = nlohmann::json::array();
    for (int index = 0; index < 60000; ++index) records.push_back({{"id", index}, {"role", "user"}});
    // Each value goes through both writers, since the same value has a different text length, and
    // so a different budget, in each form.
    for (const nlohmann::json& value : {record, catalog, numbers, records, json(std::string(3 << 20, 'x'))}) {
        EXPECT_EQ(ZarnJSON::parse(ZarnJSON::compact(value)), value);
        EXPECT_EQ(ZarnJSON::parse(ZarnJSON::pretty(value)), value);
    }
}

TEST(ZarnJSONWholeNumber, AcceptsFiniteIntegralValuesInRange) {
    struct Case {
        json value;
        std::optional<std::int64_t> expected;
    };
    // The edges of the 64-bit range matter most: 2^63 - 1 is accepted as an integer and -2^63 as a
    // double, but 2^63 is refused in both forms. The largest int64 rounds up to 2^63 as a double,
    // so a plain "not greater" test against it would let 2^63 through. Strings and booleans are
    // not converted.
    const Case cases[] = {
        {json(128000.0), 128000},
        {json(-3), -3},
        {json(-0.0), 0},
        {json(9223372036854775807ll), 9223372036854775807ll},
        {json(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min()},
        {json(1.5), std::nullopt},
        {json(9223372036854775808.0), std::nullopt},
        {json(9223372036854775808ull), std::nullopt},
        {json(1e300), std::nullopt},
        {json("12"), std::nullopt},
        {json(true), std::nullopt},
    };
    for (const Case& testCase : cases) EXPECT_EQ(ZarnJSON::wholeNumber(testCase.value), testCase.expected) << testCase.value;
}

TEST(ZarnJSONReaders, ReadMembersOfTheRightType) {
    const json object = ZarnJSON::parse(
        R"({"name":"Take 1","armed":true,"gain":-3.5,"rate":48000.0,"clips":[1],"eq":{"b":1},"none":null})");
    EXPECT_EQ(ZarnJSON::requireString(object, "name"), "Take 1");
    EXPECT_TRUE(ZarnJSON::requireBool(object, "armed"));
    EXPECT_DOUBLE_EQ(ZarnJSON::requireNumber(object, "gain"), -3.5);
    EXPECT_DOUBLE_EQ(ZarnJSON::requireNumber(object, "rate"), 48000.0);
    // The text says 48000.0, which is parsed as a double; it still counts as a whole number
    // because it has no fraction.
    EXPECT_EQ(ZarnJSON::requireWholeNumber(object, "rate"), 48000);
    EXPECT_EQ(ZarnJSON::requireArray(object, "clips").size(), 1u);
    EXPECT_EQ(ZarnJSON::requireObject(object, "eq").at("b"), 1);

    EXPECT_EQ(ZarnJSON::optionalString(object, "name"), "Take 1");
    EXPECT_EQ(ZarnJSON::optionalString(object, "absent"), std::nullopt);
    // A null member reads as absent for the optional readers, while the required ones refuse it.
    EXPECT_EQ(ZarnJSON::optionalString(object, "none"), std::nullopt);
    EXPECT_EQ(ZarnJSON::optionalWholeNumber(object, "rate"), 48000);
    EXPECT_EQ(ZarnJSON::optionalBool(object, "absent"), std::nullopt);
    EXPECT_EQ(ZarnJSON::optionalNumber(object, "gain"), -3.5);
    EXPECT_TRUE(ZarnJSON::optionalObject(object, "eq").has_value());
    EXPECT_FALSE(ZarnJSON::optionalArray(object, "absent").has_value());
}

TEST(ZarnJSONReaders, FailuresNameTheKey) {
    const json object = ZarnJSON::parse(R"({"name":7,"gain":-3.5,"flag":"yes","none":null})");
    // Runs one reader that must fail and looks for the key in double quotes within the reason, so
    // that a bad record can be traced to its member.
    const auto expectNamed = [](auto read, const std::string& key) {
        try {
            read();
            ADD_FAILURE() << "no error for " << key;
        } catch (const ZarnJSONError& error) {
            EXPECT_NE(error.description().find("\"" + key + "\""), std::string::npos) << error.description();
        }
    };
    expectNamed([&] { ZarnJSON::requireString(object, "name"); }, "name");
    expectNamed([&] { ZarnJSON::requireString(object, "title"); }, "title");
    expectNamed([&] { ZarnJSON::requireString(object, "none"); }, "none");
    expectNamed([&] { ZarnJSON::requireWholeNumber(object, "gain"); }, "gain");
    expectNamed([&] { ZarnJSON::requireBool(object, "flag"); }, "flag");
    expectNamed([&] { ZarnJSON::requireNumber(object, "flag"); }, "flag");
    expectNamed([&] { ZarnJSON::requireArray(object, "gain"); }, "gain");
    expectNamed([&] { ZarnJSON::requireObject(object, "name"); }, "name");
    // Optional allows a member to be absent, not to have the wrong type: a number where text is
    // expected is still an error.
    expectNamed([&] { ZarnJSON::optionalString(object, "name"); }, "name");
    // When the container is not an object at all, the error still has to be a ZarnJSONError that
    // names the key.
    expectNamed([&] { ZarnJSON::requireString(json::array(), "name"); }, "name");
}
