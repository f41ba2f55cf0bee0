/*
 * Tests the envelope that carries one suite command as JSON, and the bus that moves it through a
 * mailbox file per target application. Several tests pass the time in, which makes age checks
 * exact. Listening tests stamp commands with the system clock instead, and use a manual main
 * executor whose delays pass when the test advances it. The last two tests form a pair: one starts
 * the other in a second process that shares its mailbox folder and session bus.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "Support/SessionBus.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnSuiteCLIBridge.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using sorvik::test::ScopedManualMainExecutor;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;

namespace {

// Whole seconds, so the value survives the mailbox format unchanged and offsets such as 25s
// compare exactly.
const auto referenceTime = *ZarnISO8601::parse("2026-12-26T12:00:00Z");

// Makes a command that still equals the original after a round trip. Tests that consume several of
// these from one bus rely on the ids being different, since the bus refuses an id it has just
// taken.
ZarnSuiteCommandEnvelope command(ZarnSuiteApp target = ZarnSuiteApp::sorvik,
                                 ZarnSuiteCommandEnvelope::TimePoint time = referenceTime,
                                 std::optional<std::string> payload = "/tmp/take.wav") {
    auto envelope = ZarnSuiteCommandEnvelope::make(ZarnSuiteCommandKind::sorvikOpenAudioFile, ZarnSuiteApp::memrook,
                                                   target, std::nullopt, std::nullopt, std::move(payload));
    // The mailbox keeps whole seconds.
    envelope.timestamp = std::chrono::floor<std::chrono::seconds>(time);
    return envelope;
}

} // namespace

TEST(ZarnSuiteCommandEnvelope, CodesTheMailboxFormat) {
    auto envelope = command();
    envelope.id = *ZarnUUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    envelope.targetPID = 4321;
    envelope.targetName = "Safari";
    const std::string text = ZarnJSON::compact(envelope.toJSON());
    EXPECT_EQ(json::parse(text), json::parse(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E",
        "timestamp":"2026-12-26T12:00:00Z","sourceApp":"Memrook","targetApp":"Sorvik","kind":"sorvikOpenAudioFile",
        "targetPID":4321,"targetName":"Safari","payload":"/tmp/take.wav"})"));
    // Checked on the raw text because parsing turns an escaped slash back into a plain one, so the
    // comparison above could not tell the two spellings apart.
    EXPECT_NE(text.find(R"("\/tmp\/take.wav")"), std::string::npos) << text;
    EXPECT_EQ(ZarnSuiteCommandEnvelope::fromJSON(json::parse(text)), envelope);

    const auto bare = command(ZarnSuiteApp::sorvik, referenceTime, std::nullopt);
    const json bareObject = bare.toJSON();
    for (const char* key : {"targetPID", "targetName", "payload"}) EXPECT_FALSE(bareObject.contains(key)) << key;
    json nulls = bareObject;
    nulls["targetPID"] = nulls["targetName"] = nulls["payload"] = nullptr;
    EXPECT_EQ(ZarnSuiteCommandEnvelope::fromJSON(nulls), bare);

    for (const char* key : {"id", "timestamp", "sourceApp", "targetApp", "kind"}) {
        json missing = bareObject;
        missing.erase(key);
        EXPECT_THROW(ZarnSuiteCommandEnvelope::fromJSON(missing), ZarnJSONError) << key;
    }
    // Names are matched with their case, so "sorvik" is not "Sorvik"; 2147483648 is one more than
    // a signed 32-bit integer can hold; a payload must be text.
    const std::pair<const char*, json> wrong[] = {
        {"targetApp", "sorvik"}, {"kind", "SorvikOpenAudioFile"}, {"id", "not-a-uuid"}, {"timestamp", "12:00"},
        {"targetPID", 2147483648}, {"payload", 7},
    };
    for (const auto& [key, value] : wrong) {
        json changed = bareObject;
        changed[key] = value;
        EXPECT_THROW(ZarnSuiteCommandEnvelope::fromJSON(changed), ZarnJSONError) << key << " = " << value.dump();
    }
    json lowerCaseID = bareObject;
    lowerCaseID["id"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_EQ(ZarnSuiteCommandEnvelope::fromJSON(lowerCaseID).id.string(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST(ZarnSuiteCommandEnvelope, OpensOnlyAbsolutePathsOfRegularFiles) {
    const fs::path folder = makeTemporaryDirectory("payload");
    writeFile(folder / "take.wav", "RIFF");
    // The pipe has a .wav name, so the name alone cannot decide. Opening a pipe for reading can
    // block until a writer appears.
    ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
    // For "sub/.." the system looks up "sub" first and fails, while tidying the path as text would
    // reach take.wav. The payload with a null byte needs its length of 8 given, or the string
    // would end at "/tmp/a".
    const std::pair<std::optional<std::string>, std::optional<fs::path>> cases[] = {
        {(folder / "take.wav").string(), folder / "take.wav"},
        {(folder / "sub/../take.wav").string(), std::nullopt}, // "sub" does not exist
        {"take.wav", std::nullopt},
        {folder.string(), std::nullopt},
        {(folder / "pipe.wav").string(), std::nullopt},
        {(folder / "missing.wav").string(), std::nullopt},
        {std::string("/tmp/a\0b", 8), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [payload, expected] : cases) {
        auto envelope = command();
        envelope.payload = payload;
        EXPECT_EQ(envelope.payloadFilePath(), expected) << payload.value_or("(none)");
    }
}

// XDG_DATA_HOME must be set and name a folder for tests, because the whole suite folder is deleted
// further down.
TEST(ZarnSuiteCommandBus, EnqueuesIntoThePrivateMailboxOfTheSuiteFolder) {
    ZarnSuiteCommandBus bus;
    const fs::path suite = fs::path(std::getenv("XDG_DATA_HOME")) / "Tindralux" / "SuiteTelemetry";
    EXPECT_EQ(bus.commandsDirectory(), suite / "Commands");
    EXPECT_EQ(ZarnSuiteCommandBus::notificationName(ZarnSuiteApp::sorvik), "com.tindralux.suite.command.sorvik");
    const auto written = command();
    ASSERT_TRUE(bus.enqueue(written));
    EXPECT_EQ(ZarnSuiteCommandEnvelope::fromJSON(json::parse(readFile(suite / "Commands" / "sorvik-cmd.json"))), written);
    struct stat status{};
    ASSERT_EQ(::stat((suite / "Commands").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    fs::remove_all(suite);

    EXPECT_EQ(ZarnSuiteCommandBus(fs::path("/base")).commandsDirectory(), fs::path("/base/Commands"));
    // A regular file where the folder belongs makes enqueue fail even for root, which permission
    // bits would not do.
    const fs::path blocked = makeTemporaryDirectory("blocked");
    writeFile(blocked / "Commands", "a file in the folder's place");
    EXPECT_FALSE(ZarnSuiteCommandBus(blocked).enqueue(command()));
}

// The limit counts in both directions and includes its ends: a command stamped 25 seconds before
// or after the given time is delivered, one at 26 is not.
TEST(ZarnSuiteCommandBus, AcceptsCommandsWithin25SecondsEitherWay) {
    ZarnSuiteCommandBus bus(makeTemporaryDirectory("suite"));
    const std::pair<std::chrono::seconds, bool> cases[] = {{-26s, false}, {-25s, true}, {0s, true}, {25s, true}, {26s, false}};
    for (const auto& [offset, delivered] : cases) {
        ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, referenceTime + offset)));
        // Peeking must not count as taking. If it recorded the id, the consume below would refuse
        // the same command and the accepted cases would fail.
        EXPECT_EQ(bus.peekPendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25).has_value(), delivered) << offset.count();
        EXPECT_TRUE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik))) << "peek leaves the file";
        EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25).has_value(), delivered) << offset.count();
        EXPECT_FALSE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik))) << "consume discards even a stale command";
    }
}

// Covers broken JSON, an unknown kind, a command addressed to memrook and JSON that is not an
// object. Consuming returns nothing but still clears the file.
TEST(ZarnSuiteCommandBus, DiscardsCommandsThatAreUnreadableOrMeantForAnother) {
    ZarnSuiteCommandBus bus(makeTemporaryDirectory("suite"));
    const fs::path mailbox = bus.mailboxFile(ZarnSuiteApp::sorvik);
    json otherKind = command().toJSON();
    otherKind["kind"] = "sorvikRecordEverything";
    const std::string contents[] = {"{\"id\":", ZarnJSON::compact(otherKind), ZarnJSON::compact(command(ZarnSuiteApp::memrook).toJSON()),
                                    "[]"};
    for (const auto& text : contents) {
        writeFile(mailbox, text);
        EXPECT_EQ(bus.peekPendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), std::nullopt) << text;
        EXPECT_TRUE(fs::exists(mailbox));
        EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), std::nullopt) << text;
        EXPECT_FALSE(fs::exists(mailbox)) << text;
    }
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), std::nullopt) << "no file";

    // A link in the mailbox's place is never followed, and stays for whoever put it there.
    const fs::path elsewhere = makeTemporaryDirectory("elsewhere") / "command.json";
    // The link leads to a current command with the right target, so refusing it can only be due to
    // the link itself.
    writeFile(elsewhere, ZarnJSON::compact(command().toJSON()));
    fs::create_symlink(elsewhere, mailbox);
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(mailbox));
    EXPECT_EQ(std::distance(fs::directory_iterator(bus.commandsDirectory()), fs::directory_iterator()), 1)
        << "no private copy is left behind";
}

// A mailbox holds a single command, so the second enqueue replaces the first. The bus also
// remembers the ids it has taken, apart from the file.
TEST(ZarnSuiteCommandBus, DeliversTheNewestCommandOnceOnly) {
    ZarnSuiteCommandBus bus(makeTemporaryDirectory("suite"));
    const auto first = command(ZarnSuiteApp::sorvik, referenceTime, "/first.wav");
    const auto second = command(ZarnSuiteApp::sorvik, referenceTime, "/second.wav");
    ASSERT_TRUE(bus.enqueue(first));
    ASSERT_TRUE(bus.enqueue(second));
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), second);
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime, 25), std::nullopt);

    // The same command written again (a replay, or a delete that failed elsewhere) is not carried out twice...
    ASSERT_TRUE(bus.enqueue(second));
    // At 10 seconds old the command is well within the limit of 25, so its remembered id is what
    // gets it refused.
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime + 10s, 25), std::nullopt);
    // ...until a minute has passed since it was taken.
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, referenceTime + 50s)));
    // Its age is zero when consumed, and its id was taken at referenceTime, 70 seconds earlier and
    // so past the minute of refusal. Enqueuing it replaces the command written just before.
    auto late = command(ZarnSuiteApp::sorvik, referenceTime + 70s);
    late.id = second.id;
    ASSERT_TRUE(bus.enqueue(late));
    EXPECT_EQ(bus.consumePendingCommand(ZarnSuiteApp::sorvik, referenceTime + 70s, 25), late);
}

// startListening also looks for a command that was waiting already, 350 milliseconds after the
// call: nothing has happened at 349, and the take begins at 350.
TEST(ZarnSuiteCommandBus, TakesACommandLeftBeforeListeningBegan) {
    ScopedManualMainExecutor main;
    const fs::path base = makeTemporaryDirectory("suite");
    ZarnSuiteCommandBus bus(base);
    const auto pending = command(ZarnSuiteApp::sorvik, std::chrono::system_clock::now());
    ASSERT_TRUE(bus.enqueue(pending));
    std::vector<ZarnSuiteCommandEnvelope> received;
    const auto token = bus.startListening(ZarnSuiteApp::sorvik, [&received](const auto& envelope) { received.push_back(envelope); });
    // The file is read off the main thread; only the handler runs on it.
    const auto settle = [&main] {
        // The order matters: the background read has to finish and queue the handler before
        // runPending can run it.
        ZarnSuiteCommandBus::waitForPendingTakes();
        main.executor->runPending();
    };
    main.executor->advance(349ms);
    settle();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)));
    main.executor->advance(1ms);
    EXPECT_TRUE(received.empty()) << "taken on the main thread";
    settle();
    EXPECT_EQ(received, std::vector<ZarnSuiteCommandEnvelope>{pending});
    EXPECT_FALSE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)));
    ZarnSuiteCommandBus::removeObserver(token);

    // Too old by the time the listener looks: dropped, and gone.
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, std::chrono::system_clock::now() - 26s)));
    // The observer is removed at once, yet the look already scheduled still runs: the file is gone
    // afterwards.
    ZarnSuiteCommandBus::removeObserver(bus.startListening(ZarnSuiteApp::sorvik, [&received](const auto& envelope) {
        received.push_back(envelope);
    }));
    main.executor->advance(1s);
    settle();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_FALSE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)));

    // A listener whose bus is gone does nothing.
    {
        // Shares its folder with bus, so a look by the dead listener would find the command
        // enqueued below. This bus is destroyed before the delay runs out.
        ZarnSuiteCommandBus gone(base);
        ZarnSuiteCommandBus::removeObserver(gone.startListening(ZarnSuiteApp::sorvik, [&received](const auto& envelope) {
            received.push_back(envelope);
        }));
    }
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, std::chrono::system_clock::now())));
    main.executor->advance(1s);
    settle();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)));
}

// The sending half of the test below, run as a process of its own.
TEST(ZarnSuiteCommandBusPeer, SendsTwoCommandsAndAnAnnouncementWithoutOne) {
    // In an ordinary run the variable is unset and the test passes without doing anything.
    const char* folder = std::getenv("SORVIK_SUITE_PEER_FOLDER");
    if (!folder) return;
    ZarnSuiteCommandBus bus{fs::path(folder)};
    auto& center = ZarnDistributedNotificationCenter::shared();
    const auto now = std::chrono::system_clock::now();
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, now, "/older.wav")));
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteApp::sorvik, now, "/newer.wav")));
    ASSERT_TRUE(center.post(ZarnSuiteCommandBus::notificationName(ZarnSuiteApp::sorvik)));
    // Wait until the listener has taken it, then announce again with nothing pending.
    for (int wait = 0; wait < 500 && fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)); ++wait) std::this_thread::sleep_for(10ms);
    // The wait above ends after about 5 seconds at the latest (500 turns of 10 milliseconds). This
    // announcement must not deliver the command a second time.
    ASSERT_TRUE(center.post(ZarnSuiteCommandBus::notificationName(ZarnSuiteApp::sorvik)));
    // Sent last, as the parent takes this signal for the end of the exchange.
    ZarnSuiteCLIBridge::postDataChanged(ZarnSuiteApp::memrook);
}

TEST(ZarnSuiteCommandBus, TwoProcessesExchangeACommandOverTheSessionBus) {
    if (!sorvik::test::insidePrivateSessionBus()) return;
    ScopedManualMainExecutor main;
    const fs::path base = makeTemporaryDirectory("suite");
    ZarnSuiteCommandBus bus(base);
    std::vector<std::optional<std::string>> payloads;
    int dataChanges = 0;
    const auto listening = bus.startListening(ZarnSuiteApp::sorvik, [&payloads](const auto& envelope) {
        payloads.push_back(envelope.payload);
    });
    const auto dataChanged = bus.observeDataChanged(ZarnSuiteApp::memrook, [&dataChanges] { ++dataChanges; });
    // Done before the peer starts, so that its command arrives through an announcement and not
    // through the start-up look.
    main.executor->advance(1s); // the start-up look finds nothing

    auto peer = ZarnChildProcess::prepare(
        {fs::read_symlink("/proc/self/exe"),
         {"--gtest_filter=ZarnSuiteCommandBusPeer.SendsTwoCommandsAndAnAnnouncementWithoutOne"},
         std::nullopt,
         std::map<std::string, std::string>{{"SORVIK_SUITE_PEER_FOLDER", base.string()}}});
    ASSERT_TRUE(peer->launch());
    // A thread of its own drains the child's output, leaving this one free to run the executor. A
    // fatal assertion must not return before the join: destroying a joinable std::thread ends the
    // program.
    std::thread pump([&peer] { peer->pump([](ZarnChildStream, std::span<const char>) {}); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (dataChanges == 0 && std::chrono::steady_clock::now() < deadline) {
        main.executor->runPending();
        std::this_thread::sleep_for(5ms);
    }
    pump.join();
    main.executor->runPending();
    EXPECT_EQ(dataChanges, 1);
    EXPECT_EQ(payloads, std::vector<std::optional<std::string>>{"/newer.wav"});
    EXPECT_FALSE(fs::exists(bus.mailboxFile(ZarnSuiteApp::sorvik)));
    ZarnSuiteCommandBus::removeObserver(listening);
    ZarnSuiteCommandBus::removeObserver(dataChanged);
}
