/*
 * Checks that a project and the app settings survive being written as JSON and read back, and that
 * bad input is refused with an error saying where it is wrong. Most project tests start from one
 * richly filled project, turn it into JSON, change a field or two and decode the result. Saving is
 * also tested on disk: the bytes must be stable, and a failed save must leave the earlier file as
 * it was. Reading keeps stored numbers as they are, without forcing them into a range.
 */
#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "SorvikCore/Models/SorvikAppSettings.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The parse result is dereferenced without a check, so the text must be a valid date-time. Fixed
// literals in this code are the intended input.
SorvikProject::Date dateAt(const char* text) {
    return *ZarnISO8601::parse(text);
}

// Same rule as for dates: the text must be a well-formed UUID. Lower-case letters are accepted,
// which the test for upper-case output relies on.
ZarnUUID uuid(const char* text) {
    return *ZarnUUID::parse(text);
}

// Several tracks, clips, chapters and hand-edited mastering; whole-second dates.
SorvikProject richProject() {
    // Between them the clips cover a value that is present and one left empty, fractions, negative
    // gains and a name with letters outside ASCII.
    std::vector<AudioClip> hostClips{
        AudioClip(uuid("0a1b2c3d-0000-4000-8000-000000000001"), "Intro take", "/home/ana/Audio/intro take.wav", 0.25,
                  12.5, 40.0, 0, -3.5, 0.2, 0.4, 1, 0),
        AudioClip(uuid("0a1b2c3d-0000-4000-8000-000000000002"), "Ünlü konuk", "/home/ana/Audio/konuk.flac", 3, 30.125,
                  std::nullopt, 13, 2, 0, 1.5, 1.25, -3),
    };
    // The tracks differ in their flags and colours, so two swapped fields would show up in the
    // round trip. The last one has no clips, which must come back as an empty list.
    std::vector<AudioTrack> tracks{
        AudioTrack(uuid("0a1b2c3d-0000-4000-8000-0000000000a1"), "Host Voice", 1, -0.25, false, true, true,
                   SorvikTrackColor::coral, hostClips),
        AudioTrack(uuid("0a1b2c3d-0000-4000-8000-0000000000a2"), "Music", 0.85, 0.5, true, false, false,
                   SorvikTrackColor::violet,
                   {AudioClip(uuid("0a1b2c3d-0000-4000-8000-000000000003"), "Bed", "/srv/music/bed.mp3", 0, 60,
                              std::nullopt, 0, -12, 2, 2, 1, 0)}),
        AudioTrack(uuid("0a1b2c3d-0000-4000-8000-0000000000a3"), "Empty", 0, 1, false, false, false,
                   SorvikTrackColor::crimson, {}),
    };
    // Quotes, a slash and a line break in the texts need care in JSON, and an empty note must stay
    // empty rather than go missing.
    std::vector<ChapterMarker> chapters{
        ChapterMarker(uuid("0a1b2c3d-0000-4000-8000-0000000000c1"), "Intro", 0, "Opening hook"),
        ChapterMarker(uuid("0a1b2c3d-0000-4000-8000-0000000000c2"), "Guest \"quoted\" / slash", 13.456, ""),
        ChapterMarker(uuid("0a1b2c3d-0000-4000-8000-0000000000c3"), "Outro", 41, "line one\nline two"),
    };
    // Starts from a preset, then changes single values and marks the result as custom. A reader
    // that rebuilt the bands from the preset name would lose the edits.
    MasteringChainSettings mastering = makeSettings(MasteringPreset::warmRadio);
    mastering.preset = MasteringPreset::custom;
    mastering.eqBands[4].gainDB = -2.75;
    mastering.compressorRatio = 5.5;
    return SorvikProject(uuid("0a1b2c3d-0000-4000-8000-0000000000ff"), "Episode 12", 44100, tracks, chapters,
                         mastering, SilenceDetectionConfig(-40, 0.6, 0.12, 0.05), dateAt("2026-03-01T09:30:00Z"),
                         dateAt("2026-03-02T18:45:10Z"));
}

} // namespace

TEST(ProjectFileTest, RoundTripIsExactAndByteStable) {
    const SorvikProject project = richProject();
    const std::string text = SorvikProjectFile::encode(project);
    const SorvikProject readBack = SorvikProjectFile::decode(text);
    EXPECT_EQ(readBack, project);
    // Object equality alone would miss a change in key order or number format; encoding again and
    // comparing the text catches both.
    EXPECT_EQ(SorvikProjectFile::encode(readBack), text);

    const std::filesystem::path path = sorvik::test::makeTemporaryDirectory() / "Episode.sorvik.json";
    SorvikProjectFile::save(project, path);
    const std::string firstBytes = sorvik::test::readFile(path);
    // Loads and saves over the same path, as an editor would. Opening and saving an unchanged
    // project must not alter a byte of the file.
    SorvikProjectFile::save(SorvikProjectFile::load(path), path);
    EXPECT_EQ(sorvik::test::readFile(path), firstBytes);
    // The file holds exactly the encoded text, with nothing added before or after it.
    EXPECT_EQ(firstBytes, text);
}

TEST(ProjectFileTest, WritesSortedKeysUpperCaseIdentifiersAndWholeSecondDates) {
    SorvikProject project = richProject();
    // With 750 ms added, the time is 18:45:10.75. The text must still say 10 seconds: the fraction
    // is cut off, not rounded up to 11.
    project.updatedAt += std::chrono::milliseconds(750);
    const std::string text = SorvikProjectFile::encode(project);

    const char* topLevel[] = {"\"chapters\"", "\"createdAt\"",     "\"id\"",     "\"mastering\"", "\"name\"",
                              "\"sampleRate\"", "\"silenceConfig\"", "\"tracks\"", "\"updatedAt\""};
    std::size_t previous = 0;
    for (const char* key : topLevel) {
        // The line break and two spaces pin the match to the outermost level. Names such as "id"
        // also occur deeper, but there the indentation is larger and the pattern doesn't fit.
        const std::size_t position = text.find(std::string("\n  ") + key);
        ASSERT_NE(position, std::string::npos) << key;
        // Each key has to come after the one before. The first is found at position 1, right
        // behind the opening brace, so starting from 0 works.
        EXPECT_GT(position, previous) << key;
        previous = position;
    }
    // Nested records sort too: a clip's keys, in order.
    const std::size_t clip = text.find("\"duration\"");
    EXPECT_LT(clip, text.find("\"fadeIn\"", clip));
    EXPECT_LT(text.find("\"fadeIn\"", clip), text.find("\"gainDB\"", clip));
    EXPECT_LT(text.find("\"timelineStart\"", clip), text.find("\"gainDB\"", text.find("\"timelineStart\"", clip)));

    // The project was built with a lower-case identifier; the file has it in upper case.
    EXPECT_NE(text.find("\"0A1B2C3D-0000-4000-8000-0000000000FF\""), std::string::npos);
    // The spaces on both sides of the colon belong to the file's format, so the whole pair is
    // matched as one string.
    EXPECT_NE(text.find("\"createdAt\" : \"2026-03-01T09:30:00Z\""), std::string::npos);
    EXPECT_NE(text.find("\"updatedAt\" : \"2026-03-02T18:45:10Z\""), std::string::npos);
    EXPECT_NE(text.find("\"color\" : \"violet\""), std::string::npos);
    EXPECT_NE(text.find("\"preset\" : \"custom\""), std::string::npos);

    // The fraction of a second is not written, so it is gone after reading back.
    EXPECT_EQ(SorvikProjectFile::decode(text).updatedAt, dateAt("2026-03-02T18:45:10Z"));
}

TEST(ProjectFileTest, ReadsValuesExactlyAsStored) {
    // Edits the JSON directly, which allows values outside the usual ranges, such as a volume of 5
    // or a sample rate of 0.
    nlohmann::json object = richProject().toJSON();
    object["tracks"][0]["volume"] = 5.0;
    object["tracks"][0]["clips"][0]["gainDB"] = 40.0;
    object["tracks"][0]["clips"][0]["timelineStart"] = 99.0; // now after the second clip
    object["tracks"][0]["clips"][0]["fadeIn"] = 100.0;
    auto& bands = object["mastering"]["eqBands"];
    // Leaves three equaliser bands. The reader must not fill the list up again.
    bands.erase(bands.begin() + 3, bands.end());
    object["mastering"]["targetLUFS"] = -60.0;
    object["chapters"][0]["time"] = 500.0;
    object["silenceConfig"]["thresholdDB"] = -100.0;
    object["sampleRate"] = 0.0;
    // Replaces the list with a copy of its first track, so the edits to that track have to come
    // before this line.
    object["tracks"] = nlohmann::json::array({object["tracks"][0]});
    // Keys that the reader doesn't know are skipped, here at the top level and in a clip, so a
    // file with additional fields can still be opened.
    object["someFutureKey"] = {{"ignored", true}};
    object["tracks"][0]["clips"][1]["alsoIgnored"] = 1;

    const SorvikProject project = SorvikProjectFile::decode(ZarnJSON::pretty(object));
    ASSERT_EQ(project.tracks.size(), 1u);
    EXPECT_EQ(project.tracks[0].volume, 5);
    EXPECT_EQ(project.tracks[0].clips[0].gainDB, 40);
    // The first clip now starts after the second, yet it is still at index 0: reading does not
    // sort the clips by time.
    EXPECT_EQ(project.tracks[0].clips[0].timelineStart, 99);
    EXPECT_EQ(project.tracks[0].clips[0].fadeIn, 100);
    EXPECT_EQ(project.mastering.eqBands.size(), 3u);
    EXPECT_EQ(project.mastering.targetLUFS, -60);
    EXPECT_EQ(project.chapters[0].time, 500);
    EXPECT_EQ(project.chapters[0].title, "Intro");
    EXPECT_EQ(project.silenceConfig.thresholdDB, -100);
    EXPECT_EQ(project.sampleRate, 0);

    nlohmann::json empty = object;
    // A project without tracks is valid, unlike one whose "tracks" key is missing or not an array.
    empty["tracks"] = nlohmann::json::array();
    EXPECT_TRUE(SorvikProjectFile::decode(ZarnJSON::pretty(empty)).tracks.empty());
}

TEST(ProjectFileTest, MalformedFilesGiveErrorsNamingWhatIsWrong) {
    const std::string valid = SorvikProjectFile::encode(richProject());
    using Edit = std::function<void(nlohmann::json&)>;
    struct Case {
        const char* what;
        Edit edit;
        // A part of the error text, not all of it, so wording around it may change. Where it
        // includes a path such as tracks[1].clips[0], the error has to point to that record.
        const char* expected;
    };
    // Some cases differ only slightly: 0 is not accepted as a flag, 1e30 is refused as not being a
    // whole number, and 99999999999 is whole but too large for an int, whose usual maximum is
    // 2147483647. A well-formed date outside the clock's range gets the same message as a
    // malformed one.
    const Case cases[] = {
        {"missing top-level key", [](nlohmann::json& p) { p.erase("silenceConfig"); }, "\"silenceConfig\" is missing"},
        {"missing nested key", [](nlohmann::json& p) { p["tracks"][1]["clips"][0].erase("fadeOut"); },
         "In tracks[1].clips[0]: The key \"fadeOut\" is missing."},
        {"number as text", [](nlohmann::json& p) { p["tracks"][0]["clips"][1]["gainDB"] = "loud"; },
         "In tracks[0].clips[1]: The value of the key \"gainDB\" is not a number."},
        {"flag as number", [](nlohmann::json& p) { p["tracks"][2]["isMuted"] = 0; }, "tracks[2]"},
        {"fractional band id", [](nlohmann::json& p) { p["mastering"]["eqBands"][1]["id"] = 1.5; },
         "In mastering.eqBands[1]: The value of the key \"id\" is not a whole number."},
        {"huge band id", [](nlohmann::json& p) { p["mastering"]["eqBands"][0]["id"] = 1e30; },
         "mastering.eqBands[0]: The value of the key \"id\" is not a whole number."},
        {"band id beyond int", [](nlohmann::json& p) { p["mastering"]["eqBands"][0]["id"] = 99999999999LL; },
         "\"id\" is out of range"},
        {"colour in the wrong case", [](nlohmann::json& p) { p["tracks"][0]["color"] = "Coral"; },
         "\"Coral\" of the key \"color\" names no known case"},
        {"unknown preset", [](nlohmann::json& p) { p["mastering"]["preset"] = "loudest"; }, "mastering"},
        {"date without time", [](nlohmann::json& p) { p["createdAt"] = "2026-03-01"; },
         "\"createdAt\" is not an ISO-8601 date-time"},
        {"date past the clock's range", [](nlohmann::json& p) { p["updatedAt"] = "3292-03-01T09:30:00Z"; },
         "\"updatedAt\" is not an ISO-8601 date-time"},
        {"date before the clock's range", [](nlohmann::json& p) { p["createdAt"] = "1492-10-12T00:00:00Z"; },
         "\"createdAt\" is not an ISO-8601 date-time"},
        {"bad UUID", [](nlohmann::json& p) { p["chapters"][2]["id"] = "chapter-3"; }, "In chapters[2]: The value"},
        {"tracks not an array", [](nlohmann::json& p) { p["tracks"] = nlohmann::json::object(); },
         "\"tracks\" is not an array"},
        {"clip not an object", [](nlohmann::json& p) { p["tracks"][0]["clips"][0] = 7; }, "tracks[0].clips[0]"},
        {"silence settings as array", [](nlohmann::json& p) { p["silenceConfig"] = nlohmann::json::array(); },
         "\"silenceConfig\" is not an object"},
        {"null sample rate", [](nlohmann::json& p) { p["sampleRate"] = nullptr; }, "\"sampleRate\" is not a number"},
    };
    for (const Case& c : cases) {
        // The valid text is parsed anew for each case, so one edit can't affect the next.
        nlohmann::json object = ZarnJSON::parse(valid);
        c.edit(object);
        try {
            SorvikProjectFile::decode(ZarnJSON::pretty(object));
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const ZarnJSONError& error) {
            EXPECT_NE(error.description().find(c.expected), std::string::npos)
                << c.what << ": " << error.description();
        }
    }

    // These texts fail earlier, while being parsed or at the outermost value. 1e400 is too large
    // for a double and stops the parser, whereas 1e308 still fits, so that text gets further and
    // the error must quote a key.
    const std::pair<std::string, const char*> texts[] = {
        {valid.substr(0, valid.size() / 2), "could not be read"},
        {"", "could not be read"},
        {"[1, 2]", "does not hold a JSON object"},
        {"{\"sampleRate\": 1e400}", "could not be read"},
        {"{\"sampleRate\": 1e308, \"name\": 5}", "\""},
    };
    for (const auto& [text, expected] : texts) {
        try {
            SorvikProjectFile::decode(text);
            ADD_FAILURE() << text.substr(0, 40) << ": read without an error";
        } catch (const ZarnJSONError& error) {
            EXPECT_NE(error.description().find(expected), std::string::npos) << error.description();
        }
    }
}

TEST(ProjectFileTest, NonFiniteNumberFailsTheSaveAndKeepsThePreviousFile) {
    const std::filesystem::path path = sorvik::test::makeTemporaryDirectory() / "project.json";
    // A good file is written first, so there is something that a failed save could damage.
    SorvikProjectFile::save(richProject(), path);
    const std::string before = sorvik::test::readFile(path);

    // JSON has no notation for NaN or infinity, so the save has to refuse them instead of writing
    // a file that can't be read back.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        SorvikProject broken = richProject();
        broken.tracks[1].clips[0].gainDB = value;
        try {
            SorvikProjectFile::save(broken, path);
            ADD_FAILURE() << "saved a non-finite gain";
        } catch (const ZarnJSONError& error) {
            EXPECT_NE(error.description().find("tracks[1].clips[0].gainDB"), std::string::npos)
                << error.description();
        }
        // Checked after each failed attempt: the earlier content must still be there in full,
        // neither cut short nor partly overwritten.
        EXPECT_EQ(sorvik::test::readFile(path), before);
    }
    // The project file is the one entry in its folder, so a failed save leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ProjectFileTest, LoadReportsMissingAndOddFiles) {
    const std::filesystem::path folder = sorvik::test::makeTemporaryDirectory();
    EXPECT_THROW(SorvikProjectFile::load(folder / "absent.json"), ZarnFileError);
    // A folder exists but can't be read as a file, and it gives the same error type as a missing
    // path. Text that can be read but isn't JSON gives the JSON error instead, so a caller can
    // tell the two apart.
    EXPECT_THROW(SorvikProjectFile::load(folder), ZarnFileError);
    sorvik::test::writeFile(folder / "notes.txt", "hello");
    EXPECT_THROW(SorvikProjectFile::load(folder / "notes.txt"), ZarnJSONError);
}

TEST(AppSettingsTest, RoundTripAndTolerantLanguage) {
    const SorvikAppSettings settings(44100, SorvikExportFormat::m4aAAC256, true, false, ZarnLanguage::tr);
    const std::string text = ZarnJSON::pretty(settings.toJSON());
    // The first quote in the text opens the first key, so this checks that "defaultExportFormat"
    // leads the sorted keys.
    EXPECT_EQ(text.find("\"defaultExportFormat\""), text.find('"'));
    EXPECT_EQ(SorvikAppSettings::fromJSON(ZarnJSON::parse(text)), settings);

    nlohmann::json unknownLanguage = settings.toJSON();
    unknownLanguage["language"] = "xx-klingon";
    // An unknown language code is tolerated so that the other settings remain usable. A missing
    // "language" key is still an error, as the list below shows.
    EXPECT_NO_THROW(SorvikAppSettings::fromJSON(unknownLanguage));

    // Tolerance is limited to the language value: an unknown export format, a missing key and a
    // number given as text are all refused.
    const std::function<void(nlohmann::json&)> unreadable[] = {
        [](nlohmann::json& s) { s["defaultExportFormat"] = "flac"; },
        [](nlohmann::json& s) { s.erase("hideDockIcon"); },
        [](nlohmann::json& s) { s.erase("language"); },
        [](nlohmann::json& s) { s["defaultSampleRate"] = "48k"; },
    };
    for (const auto& edit : unreadable) {
        // Each edit works on a fresh copy, so the failure seen comes from that edit alone.
        nlohmann::json object = settings.toJSON();
        edit(object);
        EXPECT_THROW(SorvikAppSettings::fromJSON(object), ZarnJSONError) << object.dump();
    }

    const SorvikAppSettings defaults = SorvikAppSettings::defaults();
    EXPECT_EQ(defaults.defaultSampleRate, 48000);
    EXPECT_EQ(defaults.defaultExportFormat, SorvikExportFormat::wav24);
    EXPECT_FALSE(defaults.startInMenuBarOnly || defaults.hideDockIcon);
    // The default language is not fixed but follows the current one, so the expectation asks for
    // it instead of naming a language.
    EXPECT_EQ(defaults.language, ZarnLanguage::current());
}
