/*
 * Exercises hot key registration, first against an in-memory backend and then against a real X11
 * backend on a virtual display. A press travels from the backend's dispatch to the manager, which
 * queues the action on the shared main executor; nothing runs until the test drains that executor
 * with runPending. The fixture swaps in a manual executor for each test and puts the previous one
 * back afterwards. The descriptor's JSON form, equality and hash are checked separately, without a
 * manager.
 */
#include <chrono>
#include <csignal>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/HotKeys/ZarnX11HotKeyBackend.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnGlobalHotkeyManager.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"
#include "Support/VirtualDisplay.hpp"

namespace {

// Accepts every combination except the refused ones and one registration per
// combination; presses are made by the test.
class FakeHotKeyBackend : public ZarnHotKeyBackend {
public:
    // A refusal returns before nextRef is touched, so only successful registrations use up a ref.
    std::optional<ZarnHotKeyRef> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                                ZarnHotKeyIdentity identity) override {
        ZarnHotkeyDescriptor combination{keyCode, carbonModifiers};
        if (refused.contains(combination)) return std::nullopt;
        for (const auto& [ref, entry] : registrations) {
            if (entry.first == combination) return std::nullopt;
        }
        registrations[nextRef] = {combination, identity};
        // The post-increment returns the ref the entry was just stored under.
        return nextRef++;
    }
    void unregisterHotKey(ZarnHotKeyRef ref) override { registrations.erase(ref); }
    bool isAvailable() const override { return true; }
    std::string statusDescription() const override { return "fake"; }

    // Answers whether a handler took the press; false when nothing is registered for it.
    bool press(const ZarnHotkeyDescriptor& combination) {
        for (const auto& [ref, entry] : registrations) {
            // Returning straight after dispatch means the loop never advances over a map that a
            // handler may have changed.
            if (entry.first == combination) return dispatch(entry.second, ref);
        }
        return false;
    }
    // Refs count up from 100, so 999 belongs to no registration made in these tests.
    bool pressForeign(ZarnHotKeyIdentity identity) { return dispatch(identity, 999); }

    std::unordered_set<ZarnHotkeyDescriptor> refused;
    std::map<ZarnHotKeyRef, std::pair<ZarnHotkeyDescriptor, ZarnHotKeyIdentity>> registrations;
    // Starts well away from the manager's own numbers, which begin at 1, so that passing an id
    // where a ref is needed would leave the registration in the map and fail a test.
    ZarnHotKeyRef nextRef = 100;
};

// The X11 test presses ctrl+shift+k for the first of these and ctrl+alt+p for the second, so there
// the command modifier is matched by Ctrl and the option modifier by Alt.
const ZarnHotkeyDescriptor commandShiftK{40, ZarnHotkeyDescriptor::cmdShiftFlag};
const ZarnHotkeyDescriptor commandOptionP{35, ZarnHotkeyDescriptor::cmdOptionFlag};
const ZarnHotkeyDescriptor commandShiftJ{38, ZarnHotkeyDescriptor::cmdShiftFlag};

class ZarnGlobalHotkeyManagerTest : public ::testing::Test {
protected:
    // The shared executor is global state: setShared hands back the one it replaces, which
    // TearDown must restore or later tests would queue work on this fixture's executor.
    void SetUp() override { previous = ZarnMainExecutor::setShared(executor); }
    void TearDown() override { ZarnMainExecutor::setShared(previous); }

    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ZarnMainExecutor> previous;
    std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
};

} // namespace

TEST_F(ZarnGlobalHotkeyManagerTest, NumbersRegistrationsFromOneAndNeverReusesThem) {
    ZarnGlobalHotkeyManager manager(backend);
    backend->refused.insert(commandOptionP);
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), 1u);
    EXPECT_EQ(manager.registerHotkey(commandOptionP, [] {}), std::nullopt);  // uses up 2
    EXPECT_EQ(manager.registerHotkey(commandShiftJ, [] {}), 3u);
    manager.unregisterAll();
    EXPECT_TRUE(backend->registrations.empty());
    // Numbering goes on after unregisterAll, so a late press that carries an old number cannot be
    // taken for a newer registration.
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), 4u);
}

TEST_F(ZarnGlobalHotkeyManagerTest, ActionsRunLaterOnTheMainExecutor) {
    ZarnGlobalHotkeyManager manager(backend);
    int runs = 0;
    manager.registerHotkey(commandShiftK, [&] { ++runs; });
    EXPECT_TRUE(backend->press(commandShiftK));
    // The backend already has its answer that the press was taken, but the action is only queued.
    EXPECT_EQ(runs, 0);
    executor->runPending();
    EXPECT_EQ(runs, 1);
}

TEST_F(ZarnGlobalHotkeyManagerTest, ARefusedDuplicateLeavesTheFirstRegistrationWorking) {
    ZarnGlobalHotkeyManager manager(backend);
    std::vector<int> fired;
    manager.registerHotkey(commandShiftK, [&] { fired.push_back(1); });
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [&] { fired.push_back(2); }), std::nullopt);
    manager.unregister(77);  // never handed out: changes nothing
    backend->press(commandShiftK);
    executor->runPending();
    // Only the first action may run: the refused call must neither replace it nor add a second
    // one.
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(ZarnGlobalHotkeyManagerTest, PressesForOthersOrForRemovedKeysRunNothing) {
    ZarnGlobalHotkeyManager manager(backend);
    int runs = 0;
    auto id = manager.registerHotkey(commandShiftK, [&] { ++runs; });
    // The number is that of a live registration, so the signature alone must make the manager
    // decline.
    EXPECT_FALSE(backend->pressForeign({0x41424344, *id}));  // another signature: passed on
    EXPECT_TRUE(backend->press(commandShiftK));
    // The action is already queued here, so the registration has to be looked up again when the
    // queued work runs, not just when the key is pressed.
    manager.unregister(*id);  // between the press and its turn on the main executor
    executor->runPending();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(backend->registrations.empty());
}

TEST_F(ZarnGlobalHotkeyManagerTest, TwoManagersEachRunOnlyTheirOwnActions) {
    ZarnGlobalHotkeyManager first(backend);
    ZarnGlobalHotkeyManager second(backend);
    std::vector<std::string> fired;
    EXPECT_EQ(first.registerHotkey(commandShiftK, [&] { fired.push_back("first"); }), 1u);
    // Both managers hand out 1 and share one signature, so the identity cannot tell them apart.
    // The backend's refs, 100 and 101, do differ.
    EXPECT_EQ(second.registerHotkey(commandShiftJ, [&] { fired.push_back("second"); }), 1u);
    backend->press(commandShiftK);
    backend->press(commandShiftJ);
    executor->runPending();
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ZarnGlobalHotkeyManagerTest, ADestroyedManagerLeavesNoHotKeysAndQueuedPressesAreHarmless) {
    int runs = 0;
    {
        // The inner scope destroys the manager while its press is still queued. The counter lives
        // outside, so the action's reference to it stays valid throughout.
        ZarnGlobalHotkeyManager manager(backend);
        manager.registerHotkey(commandShiftK, [&] { ++runs; });
        backend->press(commandShiftK);
    }
    EXPECT_TRUE(backend->registrations.empty());
    // This is the identity the destroyed manager had registered; false shows that its handler went
    // away with it.
    EXPECT_FALSE(backend->pressForeign({ZarnGlobalHotkeyManager::signature, 1}));
    executor->runPending();
    EXPECT_EQ(runs, 0);
}

TEST_F(ZarnGlobalHotkeyManagerTest, RegistersNothingWhereTheDesktopHasNoHotKeys) {
    ZarnGlobalHotkeyManager manager(std::make_shared<ZarnUnavailableHotKeyBackend>("no X11 display"));
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), std::nullopt);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_EQ(manager.backendStatus(), "no X11 display");
}

TEST(ZarnHotkeyDescriptor, CodesAsJSONWithBothKeysRequired) {
    ZarnHotkeyDescriptor descriptor{40, 768};
    EXPECT_EQ(ZarnHotkeyDescriptor::fromJSON(descriptor.toJSON()), descriptor);
    EXPECT_EQ(descriptor.toJSON(), nlohmann::json::parse(R"({"keyCode":40,"carbonModifiers":768})"));
    // 4294967295 is the largest 32-bit unsigned value and must survive; one more is among the
    // rejected texts below. Unknown keys are ignored.
    EXPECT_EQ(ZarnHotkeyDescriptor::fromJSON(nlohmann::json::parse(
                  R"({"keyCode":4294967295,"carbonModifiers":0,"label":"ignored"})")),
              (ZarnHotkeyDescriptor{4294967295u, 0}));
    for (const auto* text : {R"({"keyCode":40})", R"({"carbonModifiers":768})", R"({"keyCode":-1,"carbonModifiers":0})",
                             R"({"keyCode":4294967296,"carbonModifiers":0})", R"({"keyCode":1.5,"carbonModifiers":0})",
                             R"({"keyCode":"40","carbonModifiers":0})", "[40,768]"}) {
        EXPECT_THROW(ZarnHotkeyDescriptor::fromJSON(nlohmann::json::parse(text)), ZarnJSONError) << text;
    }
    // Equal descriptors must hash alike, or the fake's set of refused combinations would miss
    // them.
    EXPECT_EQ(std::hash<ZarnHotkeyDescriptor>{}(descriptor), std::hash<ZarnHotkeyDescriptor>{}({40, 768}));
    EXPECT_NE(descriptor, (ZarnHotkeyDescriptor{768, 40}));
}

namespace {

// Sends the keys from a separate process, pointed at the virtual display through DISPLAY. A failed
// assertion here ends only this helper, and the calling test carries on.
void pressKeys(const std::string& display, const std::string& keys) {
    auto result = ZarnProcessRunner::run("/usr/bin/xdotool", {"key", keys}, std::nullopt,
                                         std::map<std::string, std::string>{{"DISPLAY", display}});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
}

// Key events reach the backend some time after xdotool exits, so this drains the executor every 10
// ms until the condition holds, and gives up with false after 5 seconds. Actions run on the
// calling thread, inside runPending.
bool runUntil(ZarnManualExecutor& executor, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        executor.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST_F(ZarnGlobalHotkeyManagerTest, AnX11HotKeyFiresWhenTheKeysArePressed) {
    sorvik::test::VirtualDisplay display;
    if (display.name().empty()) {
        GTEST_SKIP() << "Xvfb could not start";
    }
    auto x11 = ZarnX11HotKeyBackend::connect(display.name());
    ASSERT_NE(x11, nullptr);
    ZarnGlobalHotkeyManager manager(x11);
    ASSERT_TRUE(manager.isAvailable());
    int commandShiftKRuns = 0;
    int commandOptionPRuns = 0;
    ASSERT_EQ(manager.registerHotkey(commandShiftK, [&] { ++commandShiftKRuns; }), 1u);
    ASSERT_EQ(manager.registerHotkey(commandOptionP, [&] { ++commandOptionPRuns; }), 2u);
    // Refused although the combination is held by this same connection.
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), std::nullopt);

    pressKeys(display.name(), "ctrl+shift+k");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandShiftKRuns == 1; }));
    pressKeys(display.name(), "ctrl+alt+p");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandOptionPRuns == 1; }));
    // Caps Lock on does not stop the combination.
    pressKeys(display.name(), "Caps_Lock");
    pressKeys(display.name(), "ctrl+shift+k");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandShiftKRuns == 2; }));
    // Caps Lock is a toggle, so a second press turns it off again for the steps that follow.
    pressKeys(display.name(), "Caps_Lock");

    // Another program holding a combination makes it refused here.
    auto otherProgram = ZarnX11HotKeyBackend::connect(display.name());
    // A second connection to the same display plays the other program; the X server grants a key
    // grab to one client at a time.
    ASSERT_TRUE(otherProgram->registerHotKey(commandShiftJ.keyCode, commandShiftJ.carbonModifiers, {1, 1}));
    EXPECT_EQ(manager.registerHotkey(commandShiftJ, [] {}), std::nullopt);

    // Holding the keys down fires once, not once per key repeat.
    auto held = ZarnProcessRunner::run("/usr/bin/xdotool", {"keydown", "ctrl+shift+k", "sleep", "1.2", "keyup", "ctrl+shift+k"},
                                       std::nullopt, std::map<std::string, std::string>{{"DISPLAY", display.name()}});
    ASSERT_EQ(held.exitCode, 0) << held.stderrString();
    // Here the count must not rise too far, which no condition can wait for, so a fixed pause lets
    // surplus events arrive before the single drain. Two earlier presses plus this one make 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    executor->runPending();
    EXPECT_EQ(commandShiftKRuns, 3);

    manager.unregisterAll();
    pressKeys(display.name(), "ctrl+shift+k");
    // Again a fixed pause, since the expected outcome is that nothing happens.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    executor->runPending();
    EXPECT_EQ(commandShiftKRuns, 3);
}
