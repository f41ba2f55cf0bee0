/*
 * Pins down how AnySendableValue reads and writes JSON, and how the agent's tool definitions and
 * chat messages are coded. Two JSON forms are covered: the coded form, which wraps a value in an
 * object named after its case, and the plain form, called Foundation here. Decoding the coded form
 * is strict and throws ZarnJSONError, while converting plain JSON cuts off what lies too deep.
 * Most checks are table rows run through a shared loop, so a new case is usually a new row.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/AnySendableValue.hpp"
#include "ZarnKit/Cloud/ZarnAgentChatMessage.hpp"
#include "ZarnKit/Cloud/ZarnAgentToolDefinition.hpp"

using nlohmann::json;
using Value = AnySendableValue;

TEST(AnySendableValue, CodesEachCaseInItsWrappedForm) {
    struct Case {
        Value value;
        const char* coded;
    };
    // Each row is checked in both directions. Contained values are wrapped too: an array holding
    // false carries a complete {"bool":{"_0":false}} as its element.
    for (const auto& [value, coded] : std::vector<Case>{
             {Value::string("hi"), R"({"string":{"_0":"hi"}})"},
             {Value::number(2.5), R"({"number":{"_0":2.5}})"},
             {Value::boolean(true), R"({"bool":{"_0":true}})"},
             {Value::array({Value::boolean(false)}), R"({"array":{"_0":[{"bool":{"_0":false}}]}})"},
             {Value::object({{"k", Value::null()}}), R"({"object":{"_0":{"k":{"null":{}}}}})"},
             {Value::null(), R"({"null":{}})"},
         }) {
        EXPECT_EQ(value.toCodedJSON(), json::parse(coded));
        EXPECT_EQ(Value::fromCodedJSON(json::parse(coded)), value) << coded;
    }
    // Decoding is looser than encoding in two places: whatever sits inside a null case is ignored,
    // and so is an unknown key next to a known one. These forms cannot be rows above, because they
    // would not be written back the same.
    EXPECT_EQ(Value::fromCodedJSON(json::parse(R"({"null":{"x":1}})")), Value::null());
    EXPECT_EQ(Value::fromCodedJSON(json::parse(R"({"string":{"_0":"a"},"extra":1})")), Value::string("a"));
}

TEST(AnySendableValue, RefusesCodedFormsWithoutExactlyOneCase) {
    // No case and two cases give the same message. It is compared word for word, which
    // EXPECT_THROW cannot do, hence the try block with ADD_FAILURE for the path where nothing is
    // thrown.
    for (const char* coded : {"{}", R"({"string":{"_0":"a"},"bool":{"_0":true}})"}) {
        try {
            Value::fromCodedJSON(json::parse(coded));
            ADD_FAILURE() << coded;
        } catch (const ZarnJSONError& error) {
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    // In order: a payload of the wrong type, a missing "_0", a case whose content is not an
    // object, and a top level that is not an object.
    for (const char* coded : {R"({"number":{"_0":"2"}})", R"({"string":{}})", R"({"string":"a"})", "[]"}) {
        EXPECT_THROW(Value::fromCodedJSON(json::parse(coded)), ZarnJSONError) << coded;
    }
    json deep = {{"null", json::object()}};
    // Each pass puts the value so far inside one more coded array, giving 100 nested arrays around
    // a null. json::array is spelled out because a bare brace list could be taken for something
    // other than a one-element array.
    for (int level = 0; level < 100; ++level) deep = {{"array", {{"_0", json::array({deep})}}}};
    EXPECT_THROW(Value::fromCodedJSON(deep), ZarnJSONError);
}

TEST(AnySendableValue, ReadsAsTextBooleanAndInteger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Value value;
        std::optional<std::string> text;
        std::optional<bool> flag;
        std::optional<std::int64_t> integer;
    };
    // Numbers are cut toward zero, so -2.9 reads as -2, and have no integer when int64 cannot hold
    // them. Strings give an integer only for an optional sign and digits: "+7" works, " 42", "4.0"
    // and "1e3" do not. As a flag, each string here gives an answer, false unless it is a yes or
    // "1", whereas numbers give none.
    for (const auto& [value, text, flag, integer] : std::vector<Case>{
             {Value::number(3), "3", std::nullopt, 3},
             {Value::number(2.5), "2.5", std::nullopt, 2},
             {Value::number(0.1), "0.1", std::nullopt, 0},
             {Value::number(-0.0), "0", std::nullopt, 0},
             {Value::number(-2.9), "-2.9", std::nullopt, -2},
             {Value::number(1e300), "1e+300", std::nullopt, std::nullopt},
             {Value::number(nan), "nan", std::nullopt, std::nullopt},
             {Value::number(-infinity), "-inf", std::nullopt, std::nullopt},
             {Value::string("YES"), "YES", true, std::nullopt},
             {Value::string("no"), "no", false, std::nullopt},
             {Value::string(""), "", false, std::nullopt},
             {Value::string("+7"), "+7", false, 7},
             {Value::string("-0"), "-0", false, 0},
             {Value::string("1"), "1", true, 1},
             {Value::string(" 42"), " 42", false, std::nullopt},
             {Value::string("4.0"), "4.0", false, std::nullopt},
             {Value::string("1e3"), "1e3", false, std::nullopt},
             {Value::string("+-1"), "+-1", false, std::nullopt},
             {Value::string("99999999999999999999"), "99999999999999999999", false, std::nullopt},
             {Value::boolean(true), "true", true, std::nullopt},
             {Value::array({}), std::nullopt, std::nullopt, std::nullopt},
             {Value::object({}), std::nullopt, std::nullopt, std::nullopt},
             {Value::null(), std::nullopt, std::nullopt, std::nullopt},
         }) {
        const auto label = value.toFoundation().dump();
        EXPECT_EQ(value.stringValue(), text) << label;
        EXPECT_EQ(value.boolValue(), flag) << label;
        EXPECT_EQ(value.intValue(), integer) << label;
    }
    // NaN differs from itself, as in IEEE 754, so a value holding it cannot be checked with
    // EXPECT_EQ.
    EXPECT_NE(Value::number(nan), Value::number(nan));
}

TEST(AnySendableValue, ConvertsPlainJSONBothWaysWithADepthLimit) {
    const auto list = Value::fromFoundation(json::parse(R"(["a", {"k": 1}, null, true, 2.5])"));
    EXPECT_EQ(list, Value::array({Value::string("a"), Value::object({{"k", Value::number(1)}}), Value::null(),
                                  Value::boolean(true), Value::number(2.5)}));
    // The integer 1 was taken in as a double. nlohmann compares integers and floats by value, so
    // this line would accept 1 as well as 1.0.
    EXPECT_EQ(list.toFoundation(), json::parse(R"(["a", {"k": 1.0}, null, true, 2.5])"));

    json deep = "bottom";
    // A thousand arrays around "bottom", far past the limit. Unlike the coded form, this
    // conversion does not throw.
    for (int level = 0; level < 1000; ++level) deep = json::array({deep});
    auto value = Value::fromFoundation(deep);
    std::size_t depth = 0;
    // Walks down the first elements and counts arrays. Exactly maxDepth of them survive, and the
    // next level has become null, so "bottom" is never reached.
    while (value.valueCase() == Value::Case::array) {
        value = value.elements().at(0);
        ++depth;
    }
    EXPECT_EQ(depth, Value::maxDepth);
    EXPECT_EQ(value, Value::null());
}

TEST(ZarnAgentToolDefinition, OffersItselfInTheFunctionForm) {
    const ZarnAgentToolDefinition tool{
        "search", "Finds things",
        {{"type", Value::string("object")},
         {"properties", Value::object({{"q", Value::object({{"type", Value::string("string")}})}})}}};
    EXPECT_EQ(tool.toOpenAIDictionary(), json::parse(R"({"type":"function","function":{"name":"search",
        "description":"Finds things","parameters":{"type":"object","properties":{"q":{"type":"string"}}}}})"));
    // A tool without parameters still offers an empty object there, not null or a missing key.
    EXPECT_EQ(ZarnAgentToolDefinition{}.toOpenAIDictionary()["function"]["parameters"], json::object());
}

TEST(ZarnAgentChatMessage, CodesItsStepsAndRoleAndDecodesStrictly) {
    // The instant has 123 ms beyond the whole second, so a timestamp coded in whole seconds would
    // not come back as it was.
    const auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1766700000123));
    const ZarnAgentChatMessage message{ZarnUUID::random(), ZarnAgentChatMessage::Role::assistant, "Done",
                                       {{ZarnUUID::random(), "search", "search(q=x)", true, now}}, false, now};
    const auto coded = message.toJSON();
    EXPECT_EQ(coded["role"], "assistant");
    EXPECT_EQ(coded["id"].get<std::string>().size(), 36u);
    // The round trip goes through compact text and back through the parser, so it also covers what
    // printing does to the values.
    EXPECT_EQ(ZarnAgentChatMessage::fromJSON(json::parse(ZarnJSON::compact(coded))), message);

    for (const char* key : {"id", "role", "text", "steps", "isError", "timestamp"}) {
        // A fresh copy for each key, so exactly one is missing at a time and the failure is due to
        // that key.
        auto broken = coded;
        broken.erase(key);
        EXPECT_THROW(ZarnAgentChatMessage::fromJSON(broken), ZarnJSONError) << key;
    }
    auto system = coded;
    system["role"] = "system";
    EXPECT_THROW(ZarnAgentChatMessage::fromJSON(system), ZarnJSONError);
    // Strictness reaches into the steps: a message complete in itself is refused when one step
    // lacks a field.
    auto stepWithoutOk = coded;
    stepWithoutOk["steps"][0].erase("ok");
    EXPECT_THROW(ZarnAgentChatMessage::fromJSON(stepWithoutOk), ZarnJSONError);
}
