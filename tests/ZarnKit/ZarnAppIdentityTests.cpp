/*
 * Pins down the table of known app identities and the ways a piece of text becomes one of its
 * rows. The table is checked by position and by the shape of its raw values; after that, exact
 * lookup, which JSON decoding matches in strictness, is set against resolving, which tolerates
 * case, punctuation and dotted prefixes. The last test writes throwaway bundles to disk to show
 * which source of a name wins when the current app is identified.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnAppIdentity.hpp"

TEST(ZarnAppIdentity, TableHasItsRowsAtTheirPositions) {
    const auto& rows = ZarnAppIdentity::allCases();
    // Asserted rather than expected, because the list below indexes rows up to position 59 and a
    // shorter table would be read out of bounds.
    ASSERT_EQ(rows.size(), 91u);
    const struct {
        std::size_t position;
        const char* rawValue;
    } named[] = {{16, "skelmar"}, {17, "dutaline"}, {23, "cogitra"},  {27, "tavrenel"},
                 {44, "vantrel"}, {45, "quorrin"},  {47, "sorvik"},   {53, "memrook"},
                 {54, "kelvane"}, {55, "haltwick"}, {59, "quorlith"}};
    for (const auto& [position, rawValue] : named) EXPECT_EQ(rows[position].rawValue(), rawValue);
    EXPECT_EQ(ZarnAppIdentity::sorvik.position(), 47u);
    // An alias constant: it is the row at position 59, not a row of its own.
    EXPECT_EQ(ZarnAppIdentity::pellucor, ZarnAppIdentity::quorlith);

    std::set<std::string> seen;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const std::string raw(rows[position].rawValue());
        SCOPED_TRACE(raw);
        EXPECT_EQ(rows[position].position(), position);
        EXPECT_EQ(rows[position].id(), raw);
        EXPECT_LE(raw.size(), 16u);
        EXPECT_FALSE(raw.empty());
        EXPECT_EQ(raw.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
        // insert() reports false for a value already in the set, so this is the uniqueness check.
        EXPECT_TRUE(seen.insert(raw).second);
        EXPECT_EQ(ZarnAppIdentity::resolve(raw), rows[position]);
    }
}

TEST(ZarnAppIdentity, RawValuesAreExactWhileResolvingNormalises) {
    EXPECT_EQ(ZarnAppIdentity::fromRawValue("sorvik"), ZarnAppIdentity::sorvik);
    EXPECT_EQ(ZarnAppIdentity::fromRawValue("Sorvik"), std::nullopt);
    // An alias has no raw value; only resolve() knows it.
    EXPECT_EQ(ZarnAppIdentity::fromRawValue("pellucor"), std::nullopt);

    // "Sorvik.app" fails because its last dotted part is "app", while the trailing dot of
    // "Sorvik." has nothing after it and does not hide the name. Digits are kept, so "sorvik2"
    // matches no row.
    const struct {
        const char* name;
        std::optional<ZarnAppIdentity> expected;
    } cases[] = {
        {"com.tindralux.sorvik", ZarnAppIdentity::sorvik},
        {"Sorvik", ZarnAppIdentity::sorvik},
        {"SORVIK", ZarnAppIdentity::sorvik},
        {"Sor-vik", ZarnAppIdentity::sorvik},
        {"Sor vik_", ZarnAppIdentity::sorvik},
        {"Sorvik.", ZarnAppIdentity::sorvik},
        {"Sorvik.app", std::nullopt},
        {"", std::nullopt},
        {"...", std::nullopt},
        {"Sörvik", std::nullopt},         // accented letters are letters: no row
        {"Сорвик", std::nullopt},
        {"PelluCor", ZarnAppIdentity::quorlith},
        {"com.tindralux.pellucor", ZarnAppIdentity::quorlith},
        {"quorlith", ZarnAppIdentity::quorlith},
        {"drimurk", ZarnAppIdentity::atPosition(2)},
        {"Piruvel", ZarnAppIdentity::atPosition(2)},
        {"lairinirk", ZarnAppIdentity::atPosition(1)},
        {"dev.tindralux.hyrene", ZarnAppIdentity::atPosition(9)},
        {"sorvik2", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZarnAppIdentity::resolve(name), expected);
    }
}

TEST(ZarnAppIdentity, CodesAsItsRawIdentifier) {
    EXPECT_EQ(nlohmann::json(ZarnAppIdentity::sorvik).dump(), "\"sorvik\"");
    EXPECT_EQ(nlohmann::json("sorvik").get<ZarnAppIdentity>(), ZarnAppIdentity::sorvik);
    // Decoding is exact: a capital fails, and so does 47, although that is sorvik's position.
    EXPECT_THROW(nlohmann::json("Sorvik").get<ZarnAppIdentity>(), ZarnJSONError);
    EXPECT_THROW(nlohmann::json(47).get<ZarnAppIdentity>(), ZarnJSONError);
}

TEST(ZarnAppIdentity, CurrentTriesIdentifierDisplayNameBundleNameThenProcess) {
    const auto bundleWith = [](const std::string& entries) {
        const auto folder = sorvik::test::makeTemporaryDirectory("identity-bundle");
        sorvik::test::writeFile(folder / "Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
                                    "</dict></plist>\n");
        return ZarnBundle(folder);
    };
    const auto displayOnly = bundleWith("<key>CFBundleDisplayName</key><string>Sorvik</string>");
    EXPECT_EQ(ZarnAppIdentity::current(displayOnly, "unknown"), ZarnAppIdentity::sorvik);
    // The identifier is present but names no row, so the search moves on; the bundle name then
    // beats the process name.
    const auto foreign = bundleWith("<key>CFBundleIdentifier</key><string>org.example.editor</string>"
                                    "<key>CFBundleName</key><string>Memrook</string>");
    EXPECT_EQ(ZarnAppIdentity::current(foreign, "sorvik"), ZarnAppIdentity::memrook);
    const auto empty = bundleWith("");
    EXPECT_EQ(ZarnAppIdentity::current(empty, "sorvik"), ZarnAppIdentity::sorvik);
    EXPECT_EQ(ZarnAppIdentity::current(empty, "ZarnKitTests"), std::nullopt);
}
