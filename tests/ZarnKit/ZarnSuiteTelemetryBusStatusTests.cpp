/*
 * Checks the status records that the sibling apps exchange through files, and the
 * ZarnSuiteTelemetryBus calls that write, read and clear them. Fixture functions build one filled
 * record per type, which the tests convert to JSON, damage, and read back or publish into a
 * temporary folder. Strict records refuse missing required keys and keep stored numbers as they
 * are, while tolerant ones fill in defaults and apply limits on reading. The bus tests then cover
 * age and sender checks, damaged files, and which publishers notify peers.
 */
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "Support/SessionBus.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using sorvik::test::endedProcessIdentifier;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;
using TimePoint = ZarnSuiteTelemetryBus::TimePoint;

namespace {

// A fixed whole second, passed to the readers as the current time, so that ages do not depend on
// the real clock and the value survives its text form.
const TimePoint referenceTime = *ZarnISO8601::parse("2026-12-26T12:00:00Z");
// Readers drop records whose sender has ended. The test's own process is sure to be running while
// they are read.
const std::int32_t ownPID = static_cast<std::int32_t>(::getpid());
constexpr std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max();

MemrookOffloadLiveProgress offload() {
    return {referenceTime, true, false, 2, 5, 0.4, "Compressing", "Sıkıştırılıyor", "Step 2", "Adım 2",
            1'000'000, 4'000'000, {"Safari"}, "warning"};
}

// Most fields hold different values, so a swapped pair of keys would mostly show up as inequality
// after a round trip. The time can be changed to tell one published record from another.
MemrookLiveStatus memrook(TimePoint time = referenceTime, std::int32_t pid = ownPID) {
    return {time,          pid,           16'000'000'000, 9'000'000'000, 1'000'000'000, 56.25, 4'000'000'000,
            1'500'000'000, 3,             true,           "warning",     82,            2,     64'000'000'000,
            12'000'000'000, {"Fast", "Slow"}, 1,          50'000'000'000, 20'000'000'000, {"Work"}, 1,
            8'000'000'000, {"Scratch"},   2,              {501, 502},    3'000'000'000, offload()};
}

// The three temperatures, 55.5, 48 and 50, all differ, so the headline figure shows which of them
// was picked.
KelvaneLiveStatus kelvane() {
    return {referenceTime, ownPID, 37.5, 12, 61.25, 2'000'000'000, 55.5, 48, 50, 2400, 18.75, 90, "nominal", 97};
}

HaltwickLiveStatus haltwick() {
    return {referenceTime, ownPID, 412, 1, 3, {"Frozen App"}, 2, {900, 901}, "Deep Work", 750'000'000, 17};
}

// Each of the two flags is set on two of the three channels, so the active count of 1 expected
// further down cannot be a plain count of either set flag.
VantrelLiveStatus vantrel() {
    return {referenceTime, ownPID, 0.8, "Speakers",
            {{"a", "org.one", "One", true, false, 1.2, 0.25f},
             {"b", "org.two", "Two", true, true, 0.5, 0.0f},
             {"c", "org.three", "Three", false, true, 1.0, 0.0f}}};
}

QuorrinLiveStatus quorrin() {
    return {referenceTime, ownPID, "Song", "Artist", "Album", "Hi-Res", true, 30, 120, 0.7};
}

SkelmarLiveStatus skelmar() {
    return {referenceTime, ownPID, true, false, "deep50", 300, 1200, "Write", "T1", "Draft", "Book", true, 4, 12,
            true, false, 88, 3, 9, 5400, true};
}

DutalineLiveStatus dutaline() {
    return {referenceTime, ownPID, 5, 2, 1, 1, 240, 420, "N1", "Next", 45,
            ZarnScreenRect(10, 20, 300, 200), ZarnScreenRect(0, 0, 1200, 800), true};
}

// Every key but the optional ones is required; the optional ones read absent when null.
template <typename Record>
void checkStrictDecoding(const Record& record, const std::set<std::string>& optionalKeys) {
    // The keys to damage come from the record's own output. A field added to toJSON is therefore
    // covered at once, and an optional one has to be named in optionalKeys. Each key starts from a
    // fresh copy, so a failure points at that key alone.
    const json object = record.toJSON();
    EXPECT_EQ(Record::fromJSON(object), record);
    for (const auto& [key, value] : object.items()) {
        json changed = object;
        if (optionalKeys.contains(key)) {
            changed[key] = nullptr;
            EXPECT_NO_THROW(Record::fromJSON(changed)) << key;
            continue;
        }
        // The three faults are tried in turn on one copy: key absent, key null, key of another
        // type. Assigning to the erased key puts it back.
        changed.erase(key);
        EXPECT_THROW(Record::fromJSON(changed), ZarnJSONError) << "without " << key;
        changed[key] = nullptr;
        EXPECT_THROW(Record::fromJSON(changed), ZarnJSONError) << key << " null";
        // No required field of the records passed in is itself an object, so an object is the
        // wrong type for each of them.
        changed[key] = json::object({{"wrong", "type"}});
        EXPECT_THROW(Record::fromJSON(changed), ZarnJSONError) << key << " of the wrong type";
    }
}

} // namespace

TEST(ZarnSiblingLiveStatus, StrictRecordsRequireEveryKeyAndKeepValuesAsStored) {
    checkStrictDecoding(memrook(), {"offloadProgress"});
    checkStrictDecoding(offload(), {});
    // The sensors and the drive health may have no reading, so six of the Kelvane figures may be
    // null without spoiling the rest.
    checkStrictDecoding(kelvane(), {"cpuTempCelsius", "gpuTempCelsius", "socTempCelsius", "fanMaxRPM", "systemWatts",
                                    "nvmeHealthPercent"});
    checkStrictDecoding(haltwick(), {"activeFocusProfileName"});
    checkStrictDecoding(vantrel(), {});
    // A channel is decoded by its own type as well, and the helper only damages top-level keys, so
    // the nested item gets its own run.
    checkStrictDecoding(vantrel().channels[0], {});
    checkStrictDecoding(quorrin(), {});
    checkStrictDecoding(ZarnScreenRect(1, 2, 3, 4), {});

    json withoutProgress = memrook().toJSON();
    // The helper tries null for optional keys; this covers the other form, a key that is missing
    // altogether.
    withoutProgress.erase("offloadProgress");
    EXPECT_EQ(MemrookLiveStatus::fromJSON(withoutProgress).offloadProgress, std::nullopt);
    json brokenProgress = memrook().toJSON();
    // An optional value that is present but broken must not pass as absent, or a damaged record
    // would look like one without an offload.
    brokenProgress["offloadProgress"].erase("livePressure");
    EXPECT_THROW(MemrookLiveStatus::fromJSON(brokenProgress), ZarnJSONError) << "a broken nested value breaks the record";
    json badChannel = vantrel().toJSON();
    // 1e300 is a valid double but far above the largest float, about 3.4e38, so narrowing it would
    // lose the value.
    badChannel["channels"][1]["rmsLevel"] = 1e300;
    EXPECT_THROW(VantrelLiveStatus::fromJSON(badChannel), ZarnJSONError) << "beyond a 32-bit float";

    json stored = vantrel().toJSON();
    // Both numbers lie outside the limits of the initialisers, which would store 1 and 2. Reading
    // must keep 1.5 and 3, so code that uses a decoded strict record cannot count on those ranges.
    stored["masterVolume"] = 1.5;
    stored["channels"][0]["volume"] = 3;
    const auto read = VantrelLiveStatus::fromJSON(stored);
    EXPECT_EQ(read.masterVolume, 1.5);
    EXPECT_EQ(read.channels[0].volume, 3);
    json storedProgress = offload().toJSON();
    // The initialiser would raise 0 steps to 1 and cut 1.5 to 1; decoding does neither, so a
    // division by totalSteps has to allow for zero.
    storedProgress["totalSteps"] = 0;
    storedProgress["fractionCompleted"] = 1.5;
    EXPECT_EQ(MemrookOffloadLiveProgress::fromJSON(storedProgress).totalSteps, 0);
    EXPECT_EQ(MemrookOffloadLiveProgress::fromJSON(storedProgress).fractionCompleted, 1.5);
    // An extra key is ignored, so a sender may add a field without its records being refused by
    // readers that do not know it.
    json unknownKey = quorrin().toJSON();
    unknownKey["futureField"] = 1;
    EXPECT_EQ(QuorrinLiveStatus::fromJSON(unknownKey), quorrin());
}

TEST(ZarnSiblingLiveStatus, InitialisersApplyTheirLimits) {
    EXPECT_EQ(VantrelLiveStatus(referenceTime, 1, 1.5, "", {}).masterVolume, 1.0);
    // NaN fails every ordered comparison, so a plain clamp may let it through. It also has no JSON
    // number form, which is why it has to become 0 here.
    EXPECT_EQ(VantrelLiveStatus(referenceTime, 1, std::nan(""), "", {}).masterVolume, 0.0);
    // A channel volume may go up to 2, unlike the master volume, which stops at 1: 3 becomes 2, -1
    // becomes 0 and 1.25 passes unchanged.
    const std::pair<double, double> volumes[] = {{3, 2}, {-1, 0}, {1.25, 1.25}};
    for (const auto& [given, stored] : volumes)
        EXPECT_EQ(VantrelAudioAppItem("a", "b", "c", true, false, given, 0.1f).volume, stored) << given;
    EXPECT_EQ(VantrelAudioAppItem("a", "b", "c", true, false, 1, -0.5f).rmsLevel, 0.0f);
    // Negative times become 0 and a volume of 1.8 becomes 1.
    const QuorrinLiveStatus clampedQuorrin(referenceTime, 1, "", "", "", "", false, -4, -1, 1.8);
    EXPECT_EQ(clampedQuorrin.elapsedSeconds, 0);
    EXPECT_EQ(clampedQuorrin.durationSeconds, 0);
    EXPECT_EQ(clampedQuorrin.volume, 1);
    // Here -3 total steps become 1, not 0, so a step count made by the initialiser can be divided
    // by. The fraction 7 is cut to 1.
    const MemrookOffloadLiveProgress progress(referenceTime, false, true, 0, -3, 7, "", "", "", "", 0, 0, {}, "");
    EXPECT_EQ(progress.totalSteps, 1);
    EXPECT_EQ(progress.fractionCompleted, 1);
    // A negative width is set to 0 while the origin stays at 5, 6. The rectangle is not flipped to
    // start at -5.
    const ZarnScreenRect rect(ZarnRect{5, 6, -10, 20});
    EXPECT_EQ(rect, ZarnScreenRect(5, 6, 0, 20));
    EXPECT_EQ(rect.rect(), (ZarnRect{5, 6, 0, 20}));
}

TEST(ZarnSiblingLiveStatus, TolerantRecordsFillDefaultsAndApplyLimitsOnReading) {
    // The two keys that even a tolerant record must have; every case below adds to them or takes
    // one away.
    const json minimal = {{"timestamp", "2026-12-26T12:00:00Z"}, {"senderPID", 77}};
    const auto defaults = SkelmarLiveStatus::fromJSON(minimal);
    EXPECT_EQ(defaults, SkelmarLiveStatus(referenceTime, 77, false, false, "pomodoro25", 1500, 1500, "", std::nullopt,
                                          std::nullopt, std::nullopt, false, 0, 0, false, false, 0, 0, 0, 0, false));
    // Remaining and total both default to 1500 seconds, so nothing has been spent yet and progress
    // is 0.
    EXPECT_EQ(defaults.progress(), 0);
    json withNulls = minimal;
    // For a tolerant record a null reads the same as a missing key, for flags, text, numbers and
    // optional values alike.
    for (const char* key : {"isRunning", "sessionModeRaw", "remainingSeconds", "activeTaskID", "todayProductiveSeconds"})
        withNulls[key] = nullptr;
    EXPECT_EQ(SkelmarLiveStatus::fromJSON(withNulls), defaults);
    EXPECT_EQ(SkelmarLiveStatus::fromJSON(skelmar().toJSON()), skelmar());

    // Each row sets one key on the minimal record and reads the matching field through a member
    // pointer. The score is held to 0 to 100, the total has a floor of 1, and the other counts a
    // floor of 0.
    const std::tuple<const char*, json, std::int64_t SkelmarLiveStatus::*, std::int64_t> limits[] = {
        {"totalSeconds", 0, &SkelmarLiveStatus::totalSeconds, 1},
        {"remainingSeconds", -5, &SkelmarLiveStatus::remainingSeconds, 0},
        {"focusScorePercent", 140, &SkelmarLiveStatus::focusScorePercent, 100},
        {"focusScorePercent", -3, &SkelmarLiveStatus::focusScorePercent, 0},
        {"lockedAppsCount", -1, &SkelmarLiveStatus::lockedAppsCount, 0},
        {"currentStreakDays", -9, &SkelmarLiveStatus::currentStreakDays, 0},
    };
    for (const auto& [key, value, field, expected] : limits) {
        json object = minimal;
        object[key] = value;
        EXPECT_EQ(SkelmarLiveStatus::fromJSON(object).*field, expected) << key << " = " << value.dump();
    }
    // Tested apart from the table because -2.5 is a fraction, while the table's member pointers
    // are to 64-bit integers.
    json productive = minimal;
    productive["todayProductiveSeconds"] = -2.5;
    EXPECT_EQ(SkelmarLiveStatus::fromJSON(productive).todayProductiveSeconds, 0);
    json spent = minimal;
    // With 300 of 1200 seconds left, 900 are spent, and 900 / 1200 gives 0.75.
    spent["remainingSeconds"] = 300;
    spent["totalSeconds"] = 1200;
    EXPECT_DOUBLE_EQ(SkelmarLiveStatus::fromJSON(spent).progress(), 0.75);

    // Tolerance covers absent values, not wrong types: text for a flag, a fraction for whole
    // seconds, a number for text and a flag for an optional text each refuse the whole record.
    for (const auto& [key, value] : std::vector<std::pair<const char*, json>>{
             {"isRunning", "yes"}, {"remainingSeconds", 1.5}, {"sessionModeRaw", 25}, {"activeTaskID", false}}) {
        json wrong = minimal;
        wrong[key] = value;
        EXPECT_THROW(SkelmarLiveStatus::fromJSON(wrong), ZarnJSONError) << key;
    }
    // Freshness is judged from these two keys, so a default for either would make up an age or a
    // sender.
    for (const char* key : {"timestamp", "senderPID"}) {
        json missing = minimal;
        missing.erase(key);
        EXPECT_THROW(SkelmarLiveStatus::fromJSON(missing), ZarnJSONError) << key;
        EXPECT_THROW(DutalineLiveStatus::fromJSON(missing), ZarnJSONError) << key;
    }

    const auto dutalineDefaults = DutalineLiveStatus::fromJSON(minimal);
    EXPECT_EQ(dutalineDefaults.dailyCapacityMinutes, 360);
    EXPECT_EQ(dutalineDefaults.nextBestTaskMinutes, 25);
    EXPECT_EQ(dutalineDefaults.miniPanelFrame, std::nullopt);
    EXPECT_FALSE(dutalineDefaults.isSkelmarDockedInside);
    // The values lie below the floors: 10 minutes of capacity become 30, 2 minutes for the next
    // task become 5, and -4 overdue becomes 0.
    json small = minimal;
    small["dailyCapacityMinutes"] = 10;
    small["nextBestTaskMinutes"] = 2;
    small["overdueCount"] = -4;
    // The limits stop at the record's own numbers. The nested frame keeps its width of -100,
    // although building a ZarnScreenRect from a ZarnRect would make it 0.
    small["studioWindowFrame"] = {{"x", -5}, {"y", 0}, {"width", -100}, {"height", 50}};
    const auto limited = DutalineLiveStatus::fromJSON(small);
    EXPECT_EQ(limited.dailyCapacityMinutes, 30);
    EXPECT_EQ(limited.nextBestTaskMinutes, 5);
    EXPECT_EQ(limited.overdueCount, 0);
    EXPECT_EQ(limited.studioWindowFrame->width, -100) << "a frame is read as stored";
    json brokenFrame = minimal;
    // The height is missing. A frame may be absent, but one that is given has to be whole, or the
    // record is refused.
    brokenFrame["miniPanelFrame"] = {{"x", 1}, {"y", 2}, {"width", 3}};
    EXPECT_THROW(DutalineLiveStatus::fromJSON(brokenFrame), ZarnJSONError);
    EXPECT_EQ(DutalineLiveStatus::fromJSON(dutaline().toJSON()), dutaline());
}

TEST(ZarnSiblingLiveStatus, DerivesTheirFigures) {
    // The headline falls back in order from processor to chip to graphics processor. Resetting
    // them one at a time exposes the next: 55.5, then 50, then 61, then no value.
    auto kelvaneStatus = kelvane();
    EXPECT_EQ(kelvaneStatus.headlineTempCelsius(), 55.5);
    kelvaneStatus.cpuTempCelsius.reset();
    EXPECT_EQ(kelvaneStatus.headlineTempCelsius(), 50) << "the chip's before the graphics processor's";
    kelvaneStatus.socTempCelsius.reset();
    kelvaneStatus.gpuTempCelsius = 61;
    EXPECT_EQ(kelvaneStatus.headlineTempCelsius(), 61);
    kelvaneStatus.gpuTempCelsius.reset();
    EXPECT_EQ(kelvaneStatus.headlineTempCelsius(), std::nullopt);
    // Absent temperatures are left out of the JSON rather than written as null.
    const json written = kelvaneStatus.toJSON();
    for (const char* key : {"cpuTempCelsius", "gpuTempCelsius", "socTempCelsius"}) EXPECT_FALSE(written.contains(key)) << key;

    EXPECT_EQ(vantrel().activePlayingCount(), 1);
    EXPECT_EQ(vantrel().mutedCount(), 2);

    // Progress is elapsed over duration: 30 / 120 gives 0.25. A duration of 0 gives 0 instead of a
    // division by zero, and 200 / 120 is cut to 1.
    const std::tuple<double, double, double> quorrinCases[] = {{30, 120, 0.25}, {10, 0, 0}, {200, 120, 1}};
    for (const auto& [elapsed, duration, progress] : quorrinCases)
        EXPECT_EQ(QuorrinLiveStatus(referenceTime, 1, "", "", "", "", true, elapsed, duration, 1).progress(), progress);

    auto memrookStatus = memrook();
    EXPECT_TRUE(memrookStatus.hasVirtualDiskExpansion());
    // The capacity is the sum of the sparse disk and disk pool sizes, 64 and 50 thousand million
    // bytes, and the actual use is 12 + 20. The RAM disk's 8 thousand million are not part of
    // either sum.
    EXPECT_EQ(memrookStatus.totalVirtualPoolCapacityBytes(), 114'000'000'000);
    EXPECT_EQ(memrookStatus.totalVirtualDiskActualBytes(), 32'000'000'000);
    // Any one of the three disk counts is enough for an expansion, so they are cleared in two
    // steps, leaving the RAM disk alone in between.
    memrookStatus.activeDiskPoolCount = memrookStatus.mountedSparseDiskCount = 0;
    EXPECT_TRUE(memrookStatus.hasVirtualDiskExpansion()) << "a RAM disk alone counts";
    memrookStatus.mountedRAMDiskCount = 0;
    EXPECT_FALSE(memrookStatus.hasVirtualDiskExpansion());
    // Adding the two largest values would overflow a signed integer, which is undefined in C++.
    // The sum has to stop at the maximum.
    memrookStatus.diskPoolVirtualBytes = memrookStatus.sparseDiskVirtualBytes = maxBytes;
    EXPECT_EQ(memrookStatus.totalVirtualPoolCapacityBytes(), maxBytes);
}

TEST(ZarnSiblingLiveStatus, FreshnessNeedsARecentTimeAndALivingSender) {
    struct Case {
        TimePoint timestamp;
        std::int32_t pid;
        bool fresh;
    };
    // With a limit of 10 seconds, an age of exactly 10 still counts and 10.5 does not, and a time
    // 5 seconds ahead is accepted. Zero and negative identifiers are not living senders, since
    // kill treats them as process groups. Process 1 counts as alive although it usually belongs to
    // another user.
    const Case cases[] = {
        {referenceTime - 10s, ownPID, true},  {referenceTime + 5s, ownPID, true},
        {referenceTime - 10500ms, ownPID, false}, {referenceTime, 0, false},
        {referenceTime, -7, false},           {referenceTime, 1, true},
        {referenceTime, endedProcessIdentifier(), false},
    };
    // Each case runs on one strict and one tolerant record, so both families are held to the same
    // rule.
    for (const auto& testCase : cases) {
        auto status = quorrin();
        status.timestamp = testCase.timestamp;
        status.senderPID = testCase.pid;
        EXPECT_EQ(status.isFresh(referenceTime, 10), testCase.fresh) << testCase.pid;
        auto other = dutaline();
        other.timestamp = testCase.timestamp;
        other.senderPID = testCase.pid;
        EXPECT_EQ(other.isFresh(referenceTime, 10), testCase.fresh) << testCase.pid;
    }
}

TEST(ZarnSuiteTelemetryBus, PublishesReadsAndClearsEachSiblingsStatusFile) {
    const fs::path base = makeTemporaryDirectory("suite");
    const ZarnSuiteTelemetryBus bus(base);
    // The flag says whether peers are notified. The Kelvane and Haltwick publishers do not take
    // one.
    bus.publishMemrookStatus(memrook(), false);
    bus.publishKelvaneStatus(kelvane());
    bus.publishHaltwickStatus(haltwick());
    bus.publishVantrelStatus(vantrel(), false);
    bus.publishQuorrinStatus(quorrin(), false);
    bus.publishSkelmarStatus(skelmar(), false);
    bus.publishDutalineStatus(dutaline(), false);
    for (const char* name : {"memrook", "kelvane", "haltwick", "vantrel", "quorrin", "skelmar", "dutaline"})
        EXPECT_TRUE(fs::is_regular_file(base / (std::string(name) + "-live.json"))) << name;

    // Read at the very time of the timestamp, so the age is 0 and only the file's contents decide
    // the result.
    EXPECT_EQ(bus.readMemrookStatus(referenceTime, 5), memrook());
    EXPECT_EQ(bus.readKelvaneStatus(referenceTime, 5), kelvane());
    EXPECT_EQ(bus.readHaltwickStatus(referenceTime, 5), haltwick());
    EXPECT_EQ(bus.readVantrelStatus(referenceTime, 5), vantrel());
    EXPECT_EQ(bus.readQuorrinStatus(referenceTime, 5), quorrin());
    EXPECT_EQ(bus.readSkelmarStatus(referenceTime, 5), skelmar());
    EXPECT_EQ(bus.readDutalineStatus(referenceTime, 5), dutaline());
    // Six seconds is past the limit of five, so the same file now reads as no status. Reading does
    // not remove it; clearStatus does.
    EXPECT_EQ(bus.readQuorrinStatus(referenceTime + 6s, 5), std::nullopt);
    EXPECT_TRUE(fs::exists(base / "quorrin-live.json")) << "a stale file stays";
    // A cut-off file, as an interrupted write could leave, gives no value instead of an exception.
    writeFile(base / "haltwick-live.json", "{\"timestamp\":");
    EXPECT_EQ(bus.readHaltwickStatus(referenceTime, 5), std::nullopt);

    EXPECT_EQ(bus.statusFile(ZarnSuiteApp::sorvik), std::nullopt);
    // Sorvik has no status file on the bus, so clearing it must leave alone even a file that
    // follows the naming pattern.
    writeFile(base / "sorvik-live.json", "{}");
    bus.clearStatus(ZarnSuiteApp::sorvik);
    EXPECT_TRUE(fs::exists(base / "sorvik-live.json"));
    bus.clearStatus(ZarnSuiteApp::memrook);
    EXPECT_FALSE(fs::exists(base / "memrook-live.json"));
    EXPECT_EQ(bus.readMemrookStatus(referenceTime, 5), std::nullopt);
}

TEST(ZarnSuiteTelemetryBus, StatusPublishersNotifyOnlyWhenTheyMay) {
    // The notification checks need a private session bus, where notifications from other programs
    // cannot disturb the counts. Otherwise the test returns here.
    if (!sorvik::test::insidePrivateSessionBus()) return;
    const sorvik::test::ScopedManualMainExecutor main;
    const auto& executor = main.executor;
    const fs::path base = makeTemporaryDirectory("suite");
    const ZarnSuiteTelemetryBus bus(base);
    int updates = 0;
    const auto token = bus.observeTelemetryUpdates([&updates] { ++updates; });
    bool marker = false;
    // The marker is posted after each publish, so once it arrives an update sent before it should
    // have arrived too. That lets a count of 0 be checked without a fixed wait. The handler queues
    // its work on the executor, so the flag is set by runPending in the polling loop.
    const auto markerToken = ZarnDistributedNotificationCenter::shared().addObserver(
        "marker", [&executor, &marker](const ZarnDistributedNotification&) { executor->post([&marker] { marker = true; }); });
    // Resets both variables, publishes, then runs queued work until the marker is seen. The 10
    // second deadline keeps a lost marker from hanging the test; the count so far is returned
    // then.
    const auto countAfter = [&](const std::function<void()>& publish) {
        updates = 0;
        marker = false;
        publish();
        ZarnDistributedNotificationCenter::shared().post("marker");
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!marker && std::chrono::steady_clock::now() < deadline) {
            executor->runPending();
            std::this_thread::sleep_for(5ms);
        }
        return updates;
    };
    // These two publishers write their files without telling peers, so readers find the change
    // only when they next read.
    EXPECT_EQ(countAfter([&] { bus.publishKelvaneStatus(kelvane()); }), 0);
    EXPECT_EQ(countAfter([&] { bus.publishHaltwickStatus(haltwick()); }), 0);
    EXPECT_EQ(countAfter([&] { bus.publishMemrookStatus(memrook(), false); }), 0);
    EXPECT_EQ(countAfter([&] { bus.publishMemrookStatus(memrook(), true); }), 1);
    EXPECT_EQ(countAfter([&] { bus.publishSkelmarStatus(skelmar(), true); }), 1);
    // A record that cannot be written is skipped, and peers still hear of the publish.
    auto unwritable = memrook(referenceTime + 1h);
    // NaN makes the record unwritable, and the timestamp an hour ahead sets it apart from the
    // earlier one. Had it replaced the file, the read below could not return the first record.
    unwritable.usedPercent = std::nan("");
    EXPECT_EQ(countAfter([&] { bus.publishMemrookStatus(unwritable, true); }), 1);
    EXPECT_EQ(bus.readMemrookStatus(referenceTime, 5), memrook()) << "the previous file is kept";

    // The callbacks hold references to local variables, so they are removed before those go out of
    // scope.
    ZarnSuiteTelemetryBus::removeObserver(token);
    ZarnDistributedNotificationCenter::shared().removeObserver(markerToken);
}
