/*
 * Checks the live activity tiles that the apps share through the bus, from a tile's own coding to
 * files, ordering and notifications. Each app publishes one JSON file in the LiveTiles folder, and
 * a reader collects the acceptable ones, drops stale tiles and those of ended senders, and sorts
 * the rest. A table covers the geometry of the dock drop target. The last two tests work as a
 * pair: one starts this same test program as a second process, which runs the other.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "Support/SessionBus.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using sorvik::test::endedProcessIdentifier;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;
using Tone = ZarnLiveActivityTile::Tone;
using TimePoint = ZarnSuiteTelemetryBus::TimePoint;

namespace {

const TimePoint referenceTime = *ZarnISO8601::parse("2026-12-26T12:00:00Z");

// The sender defaults to this process so that the tile counts as alive, and tests of dead senders
// pass another identifier. No symbol is given, so the tile falls back to its app's own.
ZarnLiveActivityTile makeTile(ZarnSuiteApp app, TimePoint timestamp, std::int64_t priority,
                              std::int32_t pid = static_cast<std::int32_t>(::getpid())) {
    return ZarnLiveActivityTile(app, timestamp, pid, "Recording", "Kayıt", "00:42", std::nullopt, 0.5, std::nullopt,
                                Tone::active, priority);
}

// Reduces tiles to their app names in the order returned, so one comparison checks both selection
// and sorting.
std::vector<std::string> apps(const std::vector<ZarnLiveActivityTile>& tiles) {
    std::vector<std::string> names;
    for (const auto& tile : tiles) names.emplace_back(tile.app.rawValue());
    return names;
}

} // namespace

TEST(ZarnLiveActivityTile, ClampsProgressOnlyWhenMadeHere) {
    // The range is 0 to 1, with NaN read as 0 and infinity cut to 1. No progress at all stays
    // absent and does not turn into 0.
    const std::pair<std::optional<double>, std::optional<double>> cases[] = {
        {1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}, {0.4, 0.4}, {std::numeric_limits<double>::infinity(), 1.0},
        {std::nullopt, std::nullopt}};
    for (const auto& [given, stored] : cases) {
        const ZarnLiveActivityTile tile(ZarnSuiteApp::sorvik, referenceTime, 1, "a", "b", "c", std::nullopt, given,
                                        std::nullopt, Tone::neutral, 0);
        EXPECT_EQ(tile.progress, stored);
    }
    EXPECT_EQ(makeTile(ZarnSuiteApp::sorvik, referenceTime, 0).symbolName, "waveform.path");
    EXPECT_EQ(makeTile(ZarnSuiteApp::sorvik, referenceTime, 0).id(), "Sorvik");

    json stored = makeTile(ZarnSuiteApp::sorvik, referenceTime, 0).toJSON();
    // Decoding bypasses the clamp, so a tile from a file may carry 1.7, and code that draws it
    // cannot rely on the range.
    stored["progress"] = 1.7;
    EXPECT_EQ(ZarnLiveActivityTile::fromJSON(stored).progress, 1.7);
}

TEST(ZarnLiveActivityTile, CodesEveryFieldAndLeavesAbsentOptionalsOut) {
    ZarnLiveActivityTile tile(ZarnSuiteApp::quorrin, referenceTime, 4242, "Playing", "Çalıyor", "3:14", "Side/B", 0.25,
                              "music.note", Tone::success, 95);
    const json object = tile.toJSON();
    // The whole object is compared, so an extra or renamed key fails as well as a wrong value. The
    // order of keys does not matter to the comparison.
    EXPECT_EQ(object, json::parse(R"({"app":"Quorrin","timestamp":"2026-12-26T12:00:00Z","senderPID":4242,
        "titleEN":"Playing","titleTR":"Çalıyor","primaryMetric":"3:14","secondaryMetric":"Side/B","progress":0.25,
        "symbolName":"music.note","tone":"success","priority":95})"));
    EXPECT_EQ(ZarnLiveActivityTile::fromJSON(object), tile);

    tile.secondaryMetric.reset();
    tile.progress.reset();
    EXPECT_FALSE(tile.toJSON().contains("secondaryMetric"));
    EXPECT_FALSE(tile.toJSON().contains("progress"));
    // Writing leaves absent optionals out, but reading takes null as absent too, so both forms
    // give the same tile.
    json withNulls = tile.toJSON();
    withNulls["progress"] = nullptr;
    withNulls["secondaryMetric"] = nullptr;
    EXPECT_EQ(ZarnLiveActivityTile::fromJSON(withNulls), tile);

    // The symbol is required in JSON although the constructor can do without one: the fallback is
    // filled in when a tile is made, and so is already in the file.
    for (const char* key : {"app", "timestamp", "senderPID", "titleEN", "titleTR", "primaryMetric", "symbolName", "tone",
                            "priority"}) {
        json missing = object;
        missing.erase(key);
        EXPECT_THROW(ZarnLiveActivityTile::fromJSON(missing), ZarnJSONError) << key;
    }
    // Names must match in case: the app is written Quorrin and the tone success. 4294967296 is 2
    // to the power 32, one more than 32 bits can hold, and would become 0 if it were cut down
    // instead of refused.
    const std::pair<const char*, json> wrong[] = {
        {"app", "quorrin"},   {"tone", "Success"},       {"tone", "loud"},          {"timestamp", "yesterday"},
        {"senderPID", 1.5},   {"senderPID", 4294967296}, {"priority", "high"},      {"progress", "half"},
        {"titleEN", 3},
    };
    for (const auto& [key, value] : wrong) {
        json changed = object;
        changed[key] = value;
        EXPECT_THROW(ZarnLiveActivityTile::fromJSON(changed), ZarnJSONError) << key << " = " << value.dump();
    }
}

TEST(ZarnSuiteTelemetryBus, WritesCompactTilesIntoAPrivateFolderAndClearsThem) {
    // The Telemetry folder does not exist yet, so publishing has to create it, and LiveTiles below
    // it, before writing.
    const fs::path base = makeTemporaryDirectory("suite") / "Telemetry";
    const ZarnSuiteTelemetryBus bus(base);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::sorvik, referenceTime, 10), false);

    const fs::path file = base / "LiveTiles" / "sorvik.json";
    EXPECT_EQ(bus.liveTileFile(ZarnSuiteApp::sorvik), file);
    const std::string text = readFile(file);
    // Compact means no spaces or line breaks between the JSON parts. The check works because none
    // of the texts in makeTile contains a space; adding one there would break it.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << text;
    EXPECT_EQ(ZarnLiveActivityTile::fromJSON(json::parse(text)), makeTile(ZarnSuiteApp::sorvik, referenceTime, 10));
    struct stat status{};
    ASSERT_EQ(::stat(base.c_str(), &status), 0);
    // The mask drops the file type bits. What remains must be access for the owner only, since
    // tiles tell what the user is doing.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    bus.clearLiveTile(ZarnSuiteApp::sorvik);
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, and clearing again must be harmless.
    bus.clearLiveTile(ZarnSuiteApp::sorvik);
    // The default folder lies under XDG_DATA_HOME. The variable has to be set for this line, as
    // its value is used without a check.
    EXPECT_EQ(ZarnSuiteTelemetryBus().baseDirectory(),
              fs::path(std::getenv("XDG_DATA_HOME")) / "Tindralux" / "SuiteTelemetry");
}

TEST(ZarnSuiteTelemetryBus, OrdersTilesByPriorityThenNewestFirst) {
    const ZarnSuiteTelemetryBus bus(makeTemporaryDirectory("suite"));
    // Kelvane and Memrook tie at 75, so the newer Kelvane goes first. Sorvik is older than Kelvane
    // but leads with 95, which shows that time only settles ties.
    bus.publishLiveTile(makeTile(ZarnSuiteApp::memrook, referenceTime - 10s, 75), false);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::sorvik, referenceTime - 2s, 95), false);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::kelvane, referenceTime, 75), false);
    EXPECT_EQ(apps(bus.readLiveTiles(referenceTime, 30)), (std::vector<std::string>{"Sorvik", "Kelvane", "Memrook"}));
}

TEST(ZarnSuiteTelemetryBus, ReturnsOnlyRecentTilesOfLivingSenders) {
    const ZarnSuiteTelemetryBus bus(makeTemporaryDirectory("suite"));
    EXPECT_TRUE(bus.readLiveTiles(referenceTime, 30).empty()) << "no LiveTiles folder yet";

    // An ended process, identifier 0 and a negative one: none is a living sender, so these three
    // tiles are missing from every result below, however recent they are.
    bus.publishLiveTile(makeTile(ZarnSuiteApp::haltwick, referenceTime, 1, endedProcessIdentifier()), false);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::memrook, referenceTime, 1, 0), false);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::kelvane, referenceTime, 1, -4), false);
    // Process 1 is alive; unless the tests run as root, signal 0 to it is refused with EPERM.
    bus.publishLiveTile(makeTile(ZarnSuiteApp::skelmar, referenceTime, 1, 1), false);
    // This tile is 5 seconds ahead of the reader's clock. A limit of 5 keeps it and 4.9 drops it,
    // so the distance in time counts in both directions. Read 10 seconds later it is 5 seconds old
    // and stays, while Skelmar's tile, by then 10 seconds old, drops out.
    bus.publishLiveTile(makeTile(ZarnSuiteApp::sorvik, referenceTime + 5s, 1), false);
    EXPECT_EQ(apps(bus.readLiveTiles(referenceTime, 5)), (std::vector<std::string>{"Sorvik", "Skelmar"}));
    EXPECT_EQ(apps(bus.readLiveTiles(referenceTime, 4.9)), (std::vector<std::string>{"Skelmar"}));
    EXPECT_EQ(apps(bus.readLiveTiles(referenceTime + 10s, 5)), (std::vector<std::string>{"Sorvik"}));
    EXPECT_TRUE(fs::exists(bus.liveTileFile(ZarnSuiteApp::haltwick))) << "readers delete nothing";

    EXPECT_TRUE(ZarnSuiteTelemetryBus::isPIDAlive(::getpid()));
    EXPECT_TRUE(ZarnSuiteTelemetryBus::isPIDAlive(1));
    for (const std::int32_t pid : {0, -1, endedProcessIdentifier()}) EXPECT_FALSE(ZarnSuiteTelemetryBus::isPIDAlive(pid));
}

TEST(ZarnSuiteTelemetryBus, ReadsOnlyVisibleJsonFilesThatAreTheUsersOwnRegularFiles) {
    const fs::path base = makeTemporaryDirectory("suite");
    const ZarnSuiteTelemetryBus bus(base);
    bus.publishLiveTile(makeTile(ZarnSuiteApp::sorvik, referenceTime, 1), false);
    const fs::path tiles = base / "LiveTiles";
    const auto tileText = [](ZarnSuiteApp app) {
        return ZarnJSON::compact(makeTile(app, referenceTime, 1).toJSON());
    };
    // The extension matches in either case, and the app comes from the contents, not from the file
    // name.
    writeFile(tiles / "KELVANE.JSON", tileText(ZarnSuiteApp::kelvane));
    // The next two hold valid tiles, so only the leading dot and the .txt extension can keep them
    // out.
    writeFile(tiles / ".memrook.json", tileText(ZarnSuiteApp::memrook));
    writeFile(tiles / "haltwick.txt", tileText(ZarnSuiteApp::haltwick));
    // One file is not complete JSON and the other is valid JSON but not a tile. Each is skipped
    // without spoiling the rest of the list.
    writeFile(tiles / "broken.json", "{\"app\":");
    writeFile(tiles / "list.json", "[1,2]");
    const fs::path elsewhere = makeTemporaryDirectory("elsewhere");
    writeFile(elsewhere / "skelmar.json", tileText(ZarnSuiteApp::skelmar));
    // The target is a valid tile, so it is the link itself that rules it out.
    fs::create_symlink(elsewhere / "skelmar.json", tiles / "skelmar.json");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // guard against it would hang here.
    ASSERT_EQ(::mkfifo((tiles / "dutaline.json").c_str(), 0600), 0);
    // Trailing spaces leave the JSON valid, but they push the file past maximumFileSize, so the
    // size alone excludes it.
    writeFile(tiles / "quorrin.json",
              tileText(ZarnSuiteApp::quorrin) + std::string(ZarnSuiteSharedFiles::maximumFileSize, ' '));

    EXPECT_EQ(apps(bus.readLiveTiles(referenceTime, 30)), (std::vector<std::string>{"Kelvane", "Sorvik"}));
}

TEST(ZarnSuiteTelemetryBus, DetectsTheDockDropTarget) {
    const ZarnRect mini{0, 0, 200, 200};
    const ZarnRect studio{1000, 0, 400, 400};
    struct Case {
        ZarnRect dragged;
        std::optional<ZarnRect> mini, studio;
        std::optional<std::string> target;
    };
    // The first frame lies wholly inside both targets, and mini wins. At x 922 the frame ends at
    // 1022, so 22 of its 100 points lie over the studio and it counts; at 921 only 21 do and it
    // does not. A dragged frame or target only 1 point wide or high is ignored, even where it lies
    // wholly inside.
    const Case cases[] = {
        {{50, 50, 100, 100}, mini, ZarnRect{0, 0, 300, 300}, "mini"},
        // 22 % of the dragged frame overlaps the studio target, its midpoint outside.
        {{922, 0, 100, 100}, mini, studio, "studio"},
        {{921, 0, 100, 100}, mini, studio, std::nullopt},
        {{950, 0, 100, 100}, std::nullopt, studio, "studio"},
        {{1050, 10, 1, 100}, mini, studio, std::nullopt},
        {{1050, 10, 100, 1}, mini, studio, std::nullopt},
        {{50, 50, 100, 100}, ZarnRect{0, 0, 1, 400}, std::nullopt, std::nullopt},
        // Touching edges share no area.
        {{200, 0, 100, 100}, mini, std::nullopt, std::nullopt},
        {{50, 50, 100, 100}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(ZarnSuiteTelemetryBus::detectDockDropTarget(testCase.dragged, testCase.mini, testCase.studio),
                  testCase.target)
            << testCase.dragged.x << "," << testCase.dragged.y << " " << testCase.dragged.width << "x"
            << testCase.dragged.height;
}

// The peer half of the test below, run as a process of its own.
TEST(ZarnSuiteTelemetryBusPeer, PublishesATileAndDockHoversThenWaitsForRelease) {
    // The variable is set only by the parent test, so in an ordinary run this one ends at once.
    const char* folder = std::getenv("SORVIK_SUITE_PEER_FOLDER");
    if (!folder) return;
    const ZarnSuiteTelemetryBus bus{fs::path(folder)};
    // Uses the real clock, because the parent reads with the current time as well.
    bus.publishLiveTile(makeTile(ZarnSuiteApp::skelmar, std::chrono::system_clock::now(), 50), true);
    // Upper case is not a known target, so observers receive it as no target. The four posts
    // should arrive as none, studio, none, mini.
    bus.postSkelmarDockHoverTarget("MINI");
    bus.postSkelmarDockHoverTarget("studio");
    bus.postSkelmarDockHoverTarget(std::nullopt);
    bus.postSkelmarDockHoverTarget("mini");
    // The process stays alive so that the parent still finds the tile of a living sender. It waits
    // for the release file for at most 500 times 20 ms, about 10 seconds, and then ends by itself.
    for (int wait = 0; wait < 500 && !fs::exists(fs::path(folder) / "release"); ++wait) std::this_thread::sleep_for(20ms);
}

TEST(ZarnSuiteTelemetryBus, PeersHearTilesAndDockHoversOfAnotherProcess) {
    if (!sorvik::test::insidePrivateSessionBus()) return;
    const sorvik::test::ScopedManualMainExecutor main;
    const auto& executor = main.executor;
    const fs::path base = makeTemporaryDirectory("suite");
    const ZarnSuiteTelemetryBus bus(base);
    int updates = 0;
    std::vector<std::optional<std::string>> hovers;
    const auto updateToken = bus.observeTelemetryUpdates([&updates] { ++updates; });
    const auto hoverToken = bus.observeSkelmarDockHover([&hovers](std::optional<std::string> target) {
        hovers.push_back(std::move(target));
    });

    // Starts the running test program again through /proc/self/exe, with a filter that picks only
    // the peer test, and passes the shared folder in the environment.
    auto peer = ZarnChildProcess::prepare(
        {fs::read_symlink("/proc/self/exe"),
         {"--gtest_filter=ZarnSuiteTelemetryBusPeer.PublishesATileAndDockHoversThenWaitsForRelease"},
         std::nullopt,
         std::map<std::string, std::string>{{"SORVIK_SUITE_PEER_FOLDER", base.string()}}});
    ASSERT_TRUE(peer->launch());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stops as soon as one update and four hovers are in. The deadline turns a lost notification
    // into a failed check instead of a hang.
    while ((updates < 1 || hovers.size() < 4) && std::chrono::steady_clock::now() < deadline) {
        executor->runPending();
        std::this_thread::sleep_for(10ms);
    }
    // One tile was published, so one update is due: dock hovers reach their own observer and do
    // not count as updates.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(hovers, (std::vector<std::optional<std::string>>{std::nullopt, "studio", std::nullopt, "mini"}));

    const auto tiles = bus.readLiveTiles(std::chrono::system_clock::now(), 30);
    // Asserted, because the next two checks read the first element.
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].app, ZarnSuiteApp::skelmar);
    EXPECT_EQ(tiles[0].senderPID, peer->pid());

    // Written only after the tile has been read, since the peer ends soon after it sees this file.
    writeFile(base / "release", "");
    // Drops the peer's output and yields its exit status, which also tells whether the checks in
    // the peer passed. The read below has to come afterwards, as an ended child that has not been
    // collected still answers signal 0 and would look alive.
    const auto status = peer->pump([](ZarnChildStream, std::span<const char>) {});
    EXPECT_TRUE(status.exitedNormally && status.code == 0);
    EXPECT_TRUE(bus.readLiveTiles(std::chrono::system_clock::now(), 30).empty()) << "its sender has ended";

    ZarnSuiteTelemetryBus::removeObserver(updateToken);
    ZarnSuiteTelemetryBus::removeObserver(hoverToken);
}
