/*
 * Covers reading an app version from a bundle, its display texts, and the semantic version type
 * behind it: parsing, bumping, ordering, transition checks and JSON. Versions are plain values,
 * and failures surface either as nullopt from the lenient calls or as typed exceptions from the
 * strict ones. Where an exception is expected, the tests look at its kind and text as well. Tables
 * of cases hold the edge values, and their labels appear in the failure output.
 */
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/System/ZarnSemVer.hpp"
#include "ZarnKit/System/ZarnVersionBadge.hpp"

namespace {

using Kind = ZarnVersionBumpKind;
using ErrorCase = ZarnSemVerError::Case;

// The entries are pasted in as raw XML, so callers must pass well-formed key and value pairs. Each
// call writes to a new temporary folder, which keeps the cases independent of each other.
ZarnBundle bundleWithInfo(const std::string& entries)
{
    const auto folder = sorvik::test::makeTemporaryDirectory("bundle");
    sorvik::test::writeFile(folder / "Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n");
    return ZarnBundle(folder);
}

TEST(ZarnAppVersion, ReadsTrimmedValuesAndFallsBackForUnusableOnes)
{
    // Values from the plist are trimmed, and the fallbacks are returned untouched, as the blanks
    // in " 9.9 " show. Empty or blank strings count as absent, and so does a build number stored
    // as an integer instead of a string.
    const struct {
        const char* entries;
        ZarnAppVersion expected;
    } cases[] = {
        {"<key>CFBundleShortVersionString</key><string> 2.3.1\n</string>"
         "<key>CFBundleVersion</key><string>\t231 </string>",
         {"2.3.1", "231"}},
        {"<key>CFBundleShortVersionString</key><string></string>"
         "<key>CFBundleVersion</key><integer>105</integer>",
         {" 9.9 ", "fallback"}},
        {"<key>CFBundleShortVersionString</key><string> \n </string>", {" 9.9 ", "fallback"}},
        {"", {" 9.9 ", "fallback"}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ZarnAppVersion::current(bundleWithInfo(item.entries), " 9.9 ", "fallback"), item.expected)
            << item.entries;

    // A bundle folder with no Info.plist gives the fallbacks and doesn't fail.
    const ZarnBundle noPlist(sorvik::test::makeTemporaryDirectory("empty-bundle"));
    EXPECT_EQ(ZarnAppVersion::current(noPlist, "1.0.0", "100"), (ZarnAppVersion{"1.0.0", "100"}));
}

TEST(ZarnAppVersion, TheBuildTreeBundleDeclaresItsVersion)
{
    // The fallbacks x and y differ from the expected values, so the test can't pass unless the
    // plist was really read.
    EXPECT_EQ(ZarnAppVersion::current(ZarnBundle(sorvik::test::bundleDirectory()), "x", "y"),
              (ZarnAppVersion{"1.0.0", "100"}));
}

TEST(ZarnAppVersion, DisplaysAndBadgeText)
{
    const ZarnAppVersion version{"1.4.2", "105"};
    EXPECT_EQ(version.tag(), "v1.4.2");
    EXPECT_EQ(version.detailedDisplay(), "v1.4.2 (105)");
    EXPECT_EQ(version.semVer(), ZarnSemVer(1, 4, 2));
    // A version that can't be parsed still has its texts; just the semantic form is absent.
    EXPECT_EQ((ZarnAppVersion{"beta", "1"}).semVer(), std::nullopt);
    EXPECT_EQ((ZarnVersionBadge{version, false}).text(), "v1.4.2");
    EXPECT_EQ((ZarnVersionBadge{version, true}).text(), "v1.4.2 (105)");
}

TEST(ZarnSemVer, Parsing)
{
    // Outer whitespace is stripped, including the Unicode no-break space and line separator, then
    // a single v or V. Each part is read as a signed number, so +1, 01 and -0 are accepted but -1
    // is not. Exactly three parts are needed, with no suffix and no inner blanks. The largest
    // int64 parses, and one more is rejected instead of wrapping.
    const std::pair<const char*, std::optional<ZarnSemVer>> cases[] = {
        {"1.2.3", ZarnSemVer(1, 2, 3)},
        {"  v1.2.3\n", ZarnSemVer(1, 2, 3)},
        {"V1.2.3", ZarnSemVer(1, 2, 3)},
        {"\u00A01.2.3\u2028", ZarnSemVer(1, 2, 3)},
        {"01.02.003", ZarnSemVer(1, 2, 3)},
        {"+1.2.3", ZarnSemVer(1, 2, 3)},
        {"-0.2.3", ZarnSemVer(0, 2, 3)},
        {"9223372036854775807.0.0", ZarnSemVer(std::numeric_limits<std::int64_t>::max(), 0, 0)},
        {"vv1.2.3", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2.3+build", std::nullopt},
        {"1.2.x", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"1.+.3", std::nullopt},
        {"1.2. 3", std::nullopt},
        {"9223372036854775808.0.0", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ZarnSemVer::parsing(text), expected) << "'" << text << "'";
}

TEST(ZarnSemVer, ParseFailureCarriesTheTextAsPassed)
{
    try {
        ZarnSemVer::parse(" x ");
        // Reached when parse returns normally; without it the test would pass with no exception
        // thrown.
        FAIL() << "no error";
    } catch (const ZarnSemVerError& error) {
        EXPECT_EQ(error.kind(), ErrorCase::invalidFormat);
        // The error keeps the blanks that parsing strips, so the message quotes exactly what the
        // caller passed.
        EXPECT_EQ(error.text(), " x ");
        EXPECT_EQ(error.description(), "Invalid SemVer 2.0.0 string: ' x ' (expected MAJOR.MINOR.PATCH).");
        EXPECT_EQ(error, ZarnSemVerError::invalidFormat(" x "));
    }
    EXPECT_EQ(ZarnSemVer::parse("v2.10.0").description(), "2.10.0");
}

TEST(ZarnSemVer, ConstructionBumpsAndOrder)
{
    // The constructor raises negative parts to 0.
    EXPECT_EQ(ZarnSemVer(-1, 2, -3), ZarnSemVer(0, 2, 0));
    const ZarnSemVer version(1, 2, 3);
    // A build bump leaves all three parts alone. The others add one to their own part and reset
    // those below it to 0.
    EXPECT_EQ(version.bumped(Kind::build), version);
    EXPECT_EQ(version.bumped(Kind::patch), ZarnSemVer(1, 2, 4));
    EXPECT_EQ(version.bumped(Kind::minor), ZarnSemVer(1, 3, 0));
    EXPECT_EQ(version.bumped(Kind::major), ZarnSemVer(2, 0, 0));
    const auto largest = std::numeric_limits<std::int64_t>::max();
    // A part already at the largest int64 stays there, since adding one would overflow.
    EXPECT_EQ(ZarnSemVer(largest, largest, largest).bumped(Kind::patch), ZarnSemVer(largest, largest, largest));
    // Parts are compared from major to patch, so a higher part outweighs larger numbers after it.
    EXPECT_LT(ZarnSemVer(1, 9, 9), ZarnSemVer(2, 0, 0));
    EXPECT_LT(ZarnSemVer(1, 2, 9), ZarnSemVer(1, 3, 0));
    EXPECT_LT(ZarnSemVer(1, 2, 3), ZarnSemVer(1, 2, 4));
}

TEST(ZarnSemVer, TransitionRules)
{
    const ZarnSemVer from(1, 2, 3);
    // Downgrades, jumps and kind mismatches give different errors. A jump is judged on the highest
    // part that changed: 1.2.3 to 2.5.7 moves major by one, so it is a mismatch because the lower
    // parts weren't reset. 1.2.3 to 1.2.5 as a build bump breaks two rules and is reported as a
    // jump, which shows that jumps are checked before the kind.
    const struct {
        ZarnSemVer to;
        Kind kind;
        std::optional<ErrorCase> failure;
    } cases[] = {
        {{1, 2, 4}, Kind::patch, std::nullopt},
        {{1, 3, 0}, Kind::minor, std::nullopt},
        {{2, 0, 0}, Kind::major, std::nullopt},
        {{1, 2, 3}, Kind::build, std::nullopt},
        {{1, 3, 1}, Kind::minor, ErrorCase::unexpectedBumpKind},
        {{2, 1, 0}, Kind::major, ErrorCase::unexpectedBumpKind},
        {{1, 2, 4}, Kind::minor, ErrorCase::unexpectedBumpKind},
        {{1, 2, 3}, Kind::patch, ErrorCase::unexpectedBumpKind},
        {{2, 5, 7}, Kind::major, ErrorCase::unexpectedBumpKind},
        {{1, 2, 5}, Kind::patch, ErrorCase::multiStepJumpBlocked},
        {{1, 4, 0}, Kind::minor, ErrorCase::multiStepJumpBlocked},
        {{3, 0, 0}, Kind::major, ErrorCase::multiStepJumpBlocked},
        {{1, 2, 5}, Kind::build, ErrorCase::multiStepJumpBlocked},
        {{1, 2, 2}, Kind::patch, ErrorCase::downgradeNotAllowed},
        {{0, 9, 9}, Kind::major, ErrorCase::downgradeNotAllowed},
    };
    for (const auto& item : cases) {
        const std::string label = from.description() + " -> " + item.to.description() + " " +
                                  std::string(zarnRawValue(item.kind));
        try {
            ZarnSemVer::validateTransition(from, item.to, item.kind);
            // Getting here means the transition was accepted, so the case must expect no failure.
            EXPECT_FALSE(item.failure) << label;
        } catch (const ZarnSemVerError& error) {
            // Must be fatal, because the next check dereferences the optional.
            ASSERT_TRUE(item.failure) << label << ": " << error.description();
            EXPECT_EQ(error.kind(), *item.failure) << label;
        }
    }
}

TEST(ZarnSemVer, TransitionErrorTexts)
{
    const auto descriptionOf = [](ZarnSemVer to, Kind kind) {
        try {
            ZarnSemVer::validateTransition(ZarnSemVer(1, 2, 3), to, kind);
        } catch (const ZarnSemVerError& error) {
            return error.description();
        }
        // Built as a std::string because every return in the lambda must deduce the same type.
        return std::string("no error");
    };
    EXPECT_EQ(descriptionOf({1, 2, 2}, Kind::patch), "Version downgrade blocked: 1.2.3 -> 1.2.2.");
    EXPECT_EQ(descriptionOf({1, 4, 0}, Kind::minor),
              "Multi-step version jump blocked by Tindralux policy: 1.2.3 -> 1.4.0. Only +1 increments are permitted.");
    EXPECT_EQ(descriptionOf({1, 3, 1}, Kind::minor), "Transition 1.2.3 -> 1.3.1 does not match requested 'minor' bump.");
}

TEST(ZarnSemVer, TransitionsOfExtremeValuesDoNotFail)
{
    ZarnSemVer low;
    // Set through the field because the constructor would clamp a negative value to 0. The
    // distance between this and the largest int64 doesn't fit in an int64, so a plain subtraction
    // in the jump check would overflow.
    low.major = std::numeric_limits<std::int64_t>::min();
    const ZarnSemVer high(std::numeric_limits<std::int64_t>::max(), 0, 0);
    EXPECT_THROW(ZarnSemVer::validateTransition(low, high, Kind::major), ZarnSemVerError);
    EXPECT_THROW(ZarnSemVer::validateTransition(high, low, Kind::major), ZarnSemVerError);
}

TEST(ZarnSemVer, JsonCodingKeepsDecodedValues)
{
    EXPECT_EQ(nlohmann::json(ZarnSemVer(2, 10, 0)), nlohmann::json::parse(R"({"major":2,"minor":10,"patch":0})"));
    // Decoding doesn't clamp as the constructor does, so -1 survives. A number such as 3.0 is
    // accepted because it is whole.
    const auto decoded = nlohmann::json::parse(R"({"major":-1,"minor":2,"patch":3.0})").get<ZarnSemVer>();
    EXPECT_EQ(decoded.major, -1);
    EXPECT_EQ(decoded.patch, 3);
    // An absent key, a fraction and a number in quotes must all raise the project's own error
    // type, not the JSON library's.
    for (const char* text : {R"({"major":1,"minor":2})", R"({"major":1,"minor":2,"patch":1.5})",
                             R"({"major":"1","minor":2,"patch":3})"})
        EXPECT_THROW(nlohmann::json::parse(text).get<ZarnSemVer>(), ZarnError) << text;
    EXPECT_EQ(nlohmann::json(Kind::minor), "minor");
    EXPECT_EQ(nlohmann::json("major").get<Kind>(), Kind::major);
    EXPECT_THROW(nlohmann::json("huge").get<Kind>(), ZarnError);
}

} // namespace
