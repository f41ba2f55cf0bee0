/*
 * Checks how release history is read from a file with one JSON object per line and turned into
 * records. The reader tests write such files, load them with or without an application filter and
 * compare short "app version" labels. The record tests leave files aside and cover defaults, the
 * round trip through JSON and the choice of a translated text. The last test loads the history in
 * the bundle directory and holds it to rules that its content must meet.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnReleaseLogReader.hpp"
#include "ZarnKit/System/ZarnVersionBumpKind.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

// The contents are written as given, so a test decides on blank lines, line endings and whether
// the last line has a break.
std::filesystem::path historyFile(const std::string& contents)
{
    const auto path = makeTemporaryDirectory("history") / "release-log.jsonl";
    writeFile(path, contents);
    return path;
}

// One label per record in the order loaded, such as "A 1.2.0", so a single comparison covers
// filter, order and count.
std::vector<std::string> versionsOf(const std::vector<ZarnReleaseLogRecord>& records)
{
    std::vector<std::string> versions;
    for (const auto& record : records)
        versions.push_back(record.app + " " + record.toVersion);
    return versions;
}

// The newest record is the one on the last line, so the result runs against the file's order. The
// filter "a" finds "A", the blank line is passed over, and an application without records gives an
// empty list.
TEST(ZarnReleaseLogReader, FiltersByApplicationAndReturnsNewestFirst)
{
    const auto file = historyFile(R"({"app":"A","toVersion":"1.0.0"}
{"app":"B","toVersion":"1.1.0"}

{"app":"A","toVersion":"1.2.0"}
)");
    EXPECT_EQ(versionsOf(ZarnReleaseLogReader::load(file, std::string("a"))),
              (std::vector<std::string>{"A 1.2.0", "A 1.0.0"}));
    EXPECT_EQ(versionsOf(ZarnReleaseLogReader::load(file, std::nullopt)),
              (std::vector<std::string>{"A 1.2.0", "B 1.1.0", "A 1.0.0"}));
    EXPECT_TRUE(ZarnReleaseLogReader::load(file, std::string("C")).empty());
}

TEST(ZarnReleaseLogReader, SkipsLinesThatDoNotDecodeAndKeepsTheRest)
{
    // Two of the nine lines survive. The first shows that a carriage return at its end does no
    // harm; the last needs no line break, may have an unknown key, and its 200.0 is taken as 200.
    // The others fail on one wrong type, on not being an object or on a byte that is not UTF-8,
    // and each costs only its own line.
    const auto file = historyFile("{\"app\":\"A\",\"toVersion\":\"1.0.0\"}\r\n"
                                  "{\"app\":\"A\",\"toVersion\":\"1.1.0\",\"fromBuild\":\"12\"}\n"
                                  "{\"app\":\"A\",\"toVersion\":\"1.2.0\",\"details\":[\"ok\",3]}\n"
                                  "{\"app\":\"A\",\"toVersion\":\"1.3.0\",\"toBuild\":1.5}\n"
                                  "{\"app\":\"A\",\"toVersion\":\"1.4.0\",\"summary_i18n\":{\"tr\":[]}}\n"
                                  "not json\n"
                                  "[1,2]\n"
                                  "{\"app\":\"A\",\"toVersion\":\"\xFF\"}\n"
                                  "{\"app\":\"A\",\"toVersion\":\"2.0.0\",\"toBuild\":200.0,\"extra\":true}");
    const auto records = ZarnReleaseLogReader::load(file, std::string("A"));
    EXPECT_EQ(versionsOf(records), (std::vector<std::string>{"A 2.0.0", "A 1.0.0"}));
    // Stops the test here if nothing was loaded, as front() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().toBuild, 200);
}

// Having no history is an ordinary state: a missing file, an empty one and a bundle without the
// log give an empty list and no exception.
TEST(ZarnReleaseLogReader, MissingOrEmptyFilesGiveNoHistory)
{
    EXPECT_TRUE(ZarnReleaseLogReader::load(makeTemporaryDirectory() / "none.jsonl", std::nullopt).empty());
    EXPECT_TRUE(ZarnReleaseLogReader::load(historyFile(""), std::nullopt).empty());
    EXPECT_TRUE(ZarnReleaseLogReader::loadBundled(std::nullopt, ZarnBundle(makeTemporaryDirectory())).empty());
}

TEST(ZarnReleaseLogRecord, AbsentAndNullKeysTakeTheirDefaults)
{
    const ZarnReleaseLogRecord empty = nlohmann::json::parse("{}").get<ZarnReleaseLogRecord>();
    // Decoding "{}" must equal a record built in C++, so a default changed in only one of the two
    // places fails here. The values below pin what the defaults are.
    EXPECT_EQ(empty, ZarnReleaseLogRecord{});
    EXPECT_EQ(empty.fromVersion, "0.0.0");
    EXPECT_EQ(empty.toVersion, "1.0.0");
    EXPECT_EQ(empty.fromBuild, 0);
    EXPECT_EQ(empty.toBuild, 100);
    EXPECT_EQ(empty.bumpKind, "patch");
    EXPECT_EQ(empty.section, "Changed");
    EXPECT_TRUE(empty.timestamp.empty() && empty.app.empty() && empty.summary.empty() && empty.details.empty() &&
                empty.summaryI18n.empty() && empty.detailsI18n.empty() && empty.gitCommit.empty());
    // A null counts as an absent key, so toVersion becomes "1.0.0" again and not an empty text or
    // a failed decode.
    const auto nulls = nlohmann::json::parse(R"({"toVersion":null,"details":null,"summary_i18n":null})");
    EXPECT_EQ(nulls.get<ZarnReleaseLogRecord>(), ZarnReleaseLogRecord{});
}

TEST(ZarnReleaseLogRecord, WritesAllKeysAndReadsThemBack)
{
    ZarnReleaseLogRecord record;
    record.timestamp = "2025-03-01T09:15:42Z";
    record.app = "Sorvik";
    record.toVersion = "1.2.0";
    record.toBuild = 120;
    record.summary = "Faster export / import";
    record.details = {"one", "two"};
    record.summaryI18n = {{"tr", "Daha hızlı"}};
    record.detailsI18n = {{"tr", {"bir"}}};
    record.gitCommit = "abc123";
    const nlohmann::json coded = record;
    // All 13 keys are written, including those such as fromVersion that still hold their default.
    // A field added to the record changes this count.
    EXPECT_EQ(coded.size(), 13u);
    EXPECT_TRUE(coded.contains("summary_i18n") && coded.contains("details_i18n"));
    EXPECT_EQ(coded.get<ZarnReleaseLogRecord>(), record);
    // The id joins timestamp, application, new version and new build with hyphens, so records that
    // agree in these four share an id.
    EXPECT_EQ(record.id(), "2025-03-01T09:15:42Z-Sorvik-1.2.0-120");
    EXPECT_EQ(record.shortDate(), "2025-03-01");
    // A timestamp too short to hold a full date is given back whole.
    record.timestamp = "2025";
    EXPECT_EQ(record.shortDate(), "2025");
}

TEST(ZarnReleaseLogRecord, LocalizedTextsFallBackThroughParentAndEnglish)
{
    ZarnReleaseLogRecord record;
    record.summary = "plain";
    record.details = {"plain detail"};
    // The empty pt-PT text is there on purpose: an empty translation counts as missing, so
    // European Portuguese goes on to "Brasil" before English is tried.
    record.summaryI18n = {{"tr", "Türkçe"}, {"en", "English"}, {"pt-BR", "Brasil"}, {"pt-PT", ""}};
    // Summary and details fall back separately. Traditional Chinese finds the Simplified details
    // but has no Chinese summary and gets the English one. German has an empty list and there are
    // no English details, so the plain ones are used.
    record.detailsI18n = {{"tr", {"satır"}}, {"de", {}}, {"zh-Hans", {"简体"}}};

    const struct {
        ZarnLanguage language;
        std::string summary;
        std::vector<std::string> details;
    } cases[] = {
        {ZarnLanguage::tr, "Türkçe", {"satır"}},
        {ZarnLanguage::de, "English", {"plain detail"}},
        {ZarnLanguage::ptPT, "Brasil", {"plain detail"}},
        {ZarnLanguage::zhHant, "English", {"简体"}},
        {ZarnLanguage::en, "English", {"plain detail"}},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(record.localizedSummary(item.language), item.summary) << item.language.code();
        EXPECT_EQ(record.localizedDetails(item.language), item.details) << item.language.code();
    }
    // With English gone, the untranslated summary is the last resort.
    record.summaryI18n.erase("en");
    EXPECT_EQ(record.localizedSummary(ZarnLanguage::de), "plain");
}

// A rule for whoever edits the shipped history: each Sorvik record needs a summary and details
// that come out non-empty in English and Turkish, and the newest one a bump kind the program
// knows.
TEST(ZarnReleaseLogReader, TheShippedHistoryHasTheFirstReleaseInBothLanguages)
{
    const auto records = ZarnReleaseLogReader::loadBundled(std::string("Sorvik"), ZarnBundle(sorvik::test::bundleDirectory()));
    ASSERT_FALSE(records.empty());
    // Records come newest first, so the first release is at the back.
    const ZarnReleaseLogRecord& first = records.back();
    EXPECT_EQ(first.toVersion, "1.0.0");
    EXPECT_EQ(first.toBuild, 100);
    EXPECT_TRUE(zarnVersionBumpKindFromRawValue(records.front().bumpKind).has_value());
    for (const auto& record : records)
        for (ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
            EXPECT_FALSE(record.localizedSummary(language).empty()) << record.id();
            EXPECT_FALSE(record.localizedDetails(language).empty()) << record.id();
        }
    // Equal texts would mean that the Turkish summary is missing and a fallback has hidden it.
    EXPECT_NE(first.localizedSummary(ZarnLanguage::tr), first.localizedSummary(ZarnLanguage::en));
}

} // namespace
