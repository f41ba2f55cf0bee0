/*
 * Checks how catalog texts with numbered placeholders are compiled, matched and looked up.
 * CompiledTemplate splits a source text into literals around {0}, {1} and so on, matches a shown
 * text against them and puts the captures into the target text. LoadedLanguageCatalog holds fixed
 * translations plus such templates, filed by the first or last characters of their source, and
 * tries heavier templates first. Characters here are user-perceived ones, so combining marks count
 * with their base letter.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZarnKit/Localization/CompiledTemplate.hpp"
#include "ZarnKit/Localization/LoadedLanguageCatalog.hpp"

namespace {

std::string show(const std::optional<std::string>& text) { return text ? *text : std::string("<none>"); }

} // namespace

TEST(CatalogTemplate, CompilesPlaceholdersNumberedFromZeroInOrder) {
    struct Row {
        const char* source;
        std::vector<std::string> literals; // empty: no template
        std::size_t weight;
    };
    // Weight is the number of characters in all literals: "Exported ", " of " and " clips" give 9
    // + 4 + 6 = 19. A weight below 2 gives no template, so "{0}!" fails where "a{0}b" passes.
    // Numbering must start at {0}, and a number out of turn stays literal text: in "{1} of {0}"
    // the search for {0} passes over {1}.
    const std::vector<Row> rows{
        {"Exported {0} of {1} clips", {"Exported ", " of ", " clips"}, 19},
        {"{0} files", {"", " files"}, 6},
        {"a{0}b", {"a", "b"}, 2},
        {"{1} of {0}", {"{1} of ", ""}, 7},
        // The scan looks for the next number anywhere after the previous placeholder.
        {"Step {0}, {2} and {1}", {"Step ", ", {2} and ", ""}, 15},
        // Weight counts user-perceived characters: e plus a combining acute is one.
        {"e\xCC\x81{0}!", {"e\xCC\x81", "!"}, 2},
        {"Total {1}", {}, 0},
        {"No placeholder", {}, 0},
        {"{0}", {}, 0},
        {"{0}!", {}, 0},
        {"\xCC\x81{0}", {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto compiled = CompiledTemplate::compile(row.source, "target");
        if (row.literals.empty()) {
            EXPECT_FALSE(compiled.has_value());
            continue;
        }
        ASSERT_TRUE(compiled.has_value());
        EXPECT_EQ(compiled->sourceLiterals(), row.literals);
        // Literals surround the placeholders, with empty ones at the edges, so there is one more
        // literal than placeholders.
        EXPECT_EQ(compiled->placeholderCount(), row.literals.size() - 1);
        EXPECT_EQ(compiled->literalWeight(), row.weight);
        EXPECT_EQ(compiled->targetTemplate(), "target");
    }
}

TEST(CatalogTemplate, MatchesAndSubstitutesCaptures) {
    struct Row {
        const char* source;
        const char* target;
        const char* text;
        const char* expected;
    };
    // A capture must hold at least one character, which is why "Exported  of 12 clips" fails. For
    // the same reason "{0}{1}" cannot match: the empty literal between them is found at once and
    // leaves {0} nothing.
    const std::vector<Row> rows{
        {"Exported {0} of {1} clips", "{0} von {1} Clips exportiert", "Exported 3 of 12 clips", "3 von 12 Clips exportiert"},
        {"Exported {0} of {1} clips", "{0} von {1} Clips exportiert", "Exported 3 of 12 files", "<none>"},
        {"Exported {0} of {1} clips", "{0} von {1} Clips exportiert", "Exported  of 12 clips", "<none>"},
        {"Exported {0} of {1} clips", "{0} von {1} Clips exportiert", "Exported 3 of  clips", "<none>"},
        {"{0} files", "{0} Dateien", "3 files", "3 Dateien"},
        {"{0} files", "{0} Dateien", " files", "<none>"},
        {"Total: {0}{1}", "{0}{1}", "Total: 12", "<none>"},
        {"{1} of {0}", "[{0}]", "{1} of x", "[x]"},
        {"{1} of {0}", "[{0}]", "2 of x", "<none>"},
        // The first occurrence of a middle literal splits; later ones stay in the last capture.
        {"{0} to {1}", "{1} <- {0}", "a to b to c", "b to c <- a"},
        // Any order, repeats, and tokens beyond the placeholders stay as written.
        {"{0} to {1}", "{1}-{0}-{0}-{5}-{01}-{", "a to b", "b-a-a-{5}-{01}-{"},
        {"Loading {0}", "{0} yükleniyor", "Loading 3 files", "3 files yükleniyor"},
        // Literals match whole user-perceived characters only.
        {"xe{0}", "<{0}>", "xetude", "<tude>"},
        {"xe{0}", "<{0}>", "xe\xCC\x81tude", "<none>"},
        {"{0}\xCC\x81x", "<{0}>", "ae\xCC\x81x", "<none>"},
        {"{0}, {1}", "{1}/{0}", "e\xCC\x81, x", "x/e\xCC\x81"},
        // Too short to hold the literals.
        {"ab{0}ba", "{0}", "aba", "<none>"},
    };
    for (const auto& row : rows) {
        // The source alone would not identify a row, since several rows share one.
        SCOPED_TRACE(std::string(row.source) + " | " + row.text);
        const auto compiled = CompiledTemplate::compile(row.source, row.target);
        ASSERT_TRUE(compiled.has_value());
        EXPECT_EQ(show(compiled->apply(row.text)), row.expected);
    }
}

// The captures are inserted in one pass: a file name holding "{1}" is not expanded again,
// which with chained replacements would repeat the second capture once per copy.
TEST(CatalogTemplate, CapturesAreInsertedVerbatim) {
    const auto compiled = CompiledTemplate::compile("Renamed {0} to {1}", "{0} adı {1} oldu");
    ASSERT_TRUE(compiled.has_value());
    const std::string longName(1000, 'x');
    // The captures are "{1}{1}{1}{0}" and the 1000 x's. Replacing {0} first and then {1} in the
    // result would put in the long name four times, not once.
    const auto result = compiled->apply("Renamed {1}{1}{1}{0} to " + longName);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "{1}{1}{1}{0} adı " + longName + " oldu");
}

TEST(CatalogTemplate, CatalogFilesTemplatesByTheirEdgesAndTriesTheHeaviestFirst) {
    // Of the six templates three are filed. "a{0}b" compiles, but its edges are one character
    // long, too short to file under; "Dropped {0}" has an empty target, and "{0}" has no literal
    // text.
    const LoadedLanguageCatalog catalog(
        {{"Save", "Speichern"}, {"menu.open", "Öffnen"}, {"Blank", ""}},
        {{"Exported {0}", "Exportiert: {0}"},
         {"Exported {0} clips", "{0} Clips exportiert"},
         {"{0} files", "{0} Dateien"},
         {"a{0}b", "never"},
         {"Dropped {0}", ""},
         {"{0}", "dropped"}});
    EXPECT_EQ(catalog.byPrefix().count("Exp"), 1u);
    EXPECT_EQ(catalog.byPrefix().at("Exp").size(), 2u);
    EXPECT_EQ(catalog.bySuffix().count("les"), 1u);
    // This sum counts keys, not templates: "Exp" holds two templates and "les" one.
    EXPECT_EQ(catalog.byPrefix().size() + catalog.bySuffix().size(), 2u);

    // "Exported 3 clips" fits both templates under "Exp". The one with " clips" weighs 15 against
    // 9 and is tried first; otherwise the answer would be "Exportiert: 3 clips". An empty
    // translation, as for "Blank", counts as none.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Save", "Speichern"},
        {"Exported 3 clips", "3 Clips exportiert"},
        {"Exported 3 files", "Exportiert: 3 files"},
        {"12 files", "12 Dateien"},
        {"Dropped 3", "<none>"},
        {"axb", "<none>"},
        {"Blank", "<none>"},
        {"Ex", "<none>"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(show(catalog.lookup(std::nullopt, text)), expected) << text;
    }
    // The key is tried before the text, so "Open" need not be in the catalog. When the key is
    // unknown, the text decides.
    EXPECT_EQ(show(catalog.lookup("menu.open", "Open")), "Öffnen");
    EXPECT_EQ(show(catalog.lookup("menu.missing", "Save")), "Speichern");
    EXPECT_TRUE(LoadedLanguageCatalog().isEmpty());
}

TEST(CatalogTemplate, TwoCharacterEdgesAreFiledAndProbedAsTheyAre) {
    // Keys have three characters where the edge is long enough, but an edge of two is filed whole.
    // Lookup must therefore probe both lengths, or "Go" and "ms" would not be found.
    const LoadedLanguageCatalog catalog({}, {{"Go{0}", "Los{0}"}, {"{0}ms", "{0} Millisekunden"}});
    EXPECT_EQ(catalog.byPrefix().count("Go"), 1u);
    EXPECT_EQ(catalog.bySuffix().count("ms"), 1u);
    EXPECT_EQ(show(catalog.lookup(std::nullopt, "Go!")), "Los!");
    EXPECT_EQ(show(catalog.lookup(std::nullopt, "12ms")), "12 Millisekunden");
    // Both templates match and both weigh 2; the one filed by prefix wins. The other would give
    // "Go Millisekunden".
    EXPECT_EQ(show(catalog.lookup(std::nullopt, "Goms")), "Los" "ms");
}
