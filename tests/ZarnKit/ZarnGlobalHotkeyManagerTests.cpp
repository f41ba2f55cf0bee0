#include <chrono>
#include <csignal>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/HotKeys/ZarnX11HotKeyBackend.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnGlobalHotkeyManager.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

extern char** environ;

namespace {

// Accepts every combination except the refused ones and one registration per
// combination; presses are made by the test.
class FakeHotKeyBackend : public ZarnHotKeyBackend {
public:
    std::optional<ZarnHotKeyRef> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                                ZarnHotKeyIdentity identity) override {
        ZarnHotkeyDescriptor combination{keyCode, carbonModifiers};
        if (refused.contains(combination)) return std::nullopt;
        for (const auto& [ref, entry] : registrations) {
            if (entry.first == combination) return std::nullopt;
        }
        registrations[nextRef] = {combination, identity};
        return nextRef++;
    }
    void unregisterHotKey(ZarnHotKeyRef ref) override { registrations.erase(ref); }
    bool isAvailable() const override { return true; }
    std::string statusDescription() const override { return "fake"; }

    // Answers whether a handler took the press; false when nothing is registered for it.
    bool press(const ZarnHotkeyDescriptor& combination) {
        for (const auto& [ref, entry] : registrations) {
            if (entry.first == combination) return dispatch(entry.second, ref);
        }
        return false;
    }
    bool pressForeign(ZarnHotKeyIdentity identity) { return dispatch(identity, 999); }

    std::unordered_set<ZarnHotkeyDescriptor> refused;
    std::map<ZarnHotKeyRef, std::pair<ZarnHotkeyDescriptor, ZarnHotKeyIdentity>> registrations;
    ZarnHotKeyRef nextRef = 100;
};

const ZarnHotkeyDescriptor commandShiftK{40, ZarnHotkeyDescriptor::cmdShiftFlag};
const ZarnHotkeyDescriptor commandOptionP{35, ZarnHotkeyDescriptor::cmdOptionFlag};
const ZarnHotkeyDescriptor commandShiftJ{38, ZarnHotkeyDescriptor::cmdShiftFlag};

class ZarnGlobalHotkeyManagerTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), 4u);
}

TEST_F(ZarnGlobalHotkeyManagerTest, ActionsRunLaterOnTheMainExecutor) {
    ZarnGlobalHotkeyManager manager(backend);
    int runs = 0;
    manager.registerHotkey(commandShiftK, [&] { ++runs; });
    EXPECT_TRUE(backend->press(commandShiftK));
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
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(ZarnGlobalHotkeyManagerTest, PressesForOthersOrForRemovedKeysRunNothing) {
    ZarnGlobalHotkeyManager manager(backend);
    int runs = 0;
    auto id = manager.registerHotkey(commandShiftK, [&] { ++runs; });
    EXPECT_FALSE(backend->pressForeign({0x41424344, *id}));  // another signature: passed on
    EXPECT_TRUE(backend->press(commandShiftK));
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
    EXPECT_EQ(second.registerHotkey(commandShiftJ, [&] { fired.push_back("second"); }), 1u);
    backend->press(commandShiftK);
    backend->press(commandShiftJ);
    executor->runPending();
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ZarnGlobalHotkeyManagerTest, ADestroyedManagerLeavesNoHotKeysAndQueuedPressesAreHarmless) {
    int runs = 0;
    {
        ZarnGlobalHotkeyManager manager(backend);
        manager.registerHotkey(commandShiftK, [&] { ++runs; });
        backend->press(commandShiftK);
    }
    EXPECT_TRUE(backend->registrations.empty());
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
    EXPECT_EQ(ZarnHotkeyDescriptor::fromJSON(nlohmann::json::parse(
                  R"({"keyCode":4294967295,"carbonModifiers":0,"label":"ignored"})")),
              (ZarnHotkeyDescriptor{4294967295u, 0}));
    for (const auto* text : {R"({"keyCode":40})", R"({"carbonModifiers":768})", R"({"keyCode":-1,"carbonModifiers":0})",
                             R"({"keyCode":4294967296,"carbonModifiers":0})", R"({"keyCode":1.5,"carbonModifiers":0})",
                             R"({"keyCode":"40","carbonModifiers":0})", "[40,768]"}) {
        EXPECT_THROW(ZarnHotkeyDescriptor::fromJSON(nlohmann::json::parse(text)), ZarnJSONError) << text;
    }
    EXPECT_EQ(std::hash<ZarnHotkeyDescriptor>{}(descriptor), std::hash<ZarnHotkeyDescriptor>{}({40, 768}));
    EXPECT_NE(descriptor, (ZarnHotkeyDescriptor{768, 40}));
}

namespace {

// A private X server for the test: Xvfb on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                              "640x480x24"};
        std::vector<char*> pointers;
        for (auto& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd watched{pipeEnds[0], POLLIN, 0};
        while (pid_ > 0 && ::poll(&watched, 1, 10000) > 0) {
            char character;
            if (::read(pipeEnds[0], &character, 1) != 1 || character == '\n') break;
            number.push_back(character);
        }
        ::close(pipeEnds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

void pressKeys(const std::string& display, const std::string& keys) {
    auto result = ZarnProcessRunner::run("/usr/bin/xdotool", {"key", keys}, std::nullopt,
                                         std::map<std::string, std::string>{{"DISPLAY", display}});
    ASSERT_EQ(result.exitCode, 0) << result.stderrString();
}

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
    VirtualDisplay display;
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
    EXPECT_EQ(manager.registerHotkey(commandShiftK, [] {}), std::nullopt);

    pressKeys(display.name(), "ctrl+shift+k");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandShiftKRuns == 1; }));
    pressKeys(display.name(), "ctrl+alt+p");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandOptionPRuns == 1; }));
    // Caps Lock on does not stop the combination.
    pressKeys(display.name(), "Caps_Lock");
    pressKeys(display.name(), "ctrl+shift+k");
    EXPECT_TRUE(runUntil(*executor, [&] { return commandShiftKRuns == 2; }));
    pressKeys(display.name(), "Caps_Lock");

    // Another program holding a combination makes it refused here.
    auto otherProgram = ZarnX11HotKeyBackend::connect(display.name());
    ASSERT_TRUE(otherProgram->registerHotKey(commandShiftJ.keyCode, commandShiftJ.carbonModifiers, {1, 1}));
    EXPECT_EQ(manager.registerHotkey(commandShiftJ, [] {}), std::nullopt);

    // Holding the keys down fires once, not once per key repeat.
    auto held = ZarnProcessRunner::run("/usr/bin/xdotool", {"keydown", "ctrl+shift+k", "sleep", "1.2", "keyup", "ctrl+shift+k"},
                                       std::nullopt, std::map<std::string, std::string>{{"DISPLAY", display.name()}});
    ASSERT_EQ(held.exitCode, 0) << held.stderrString();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    executor->runPending();
    EXPECT_EQ(commandShiftKRuns, 3);

    manager.unregisterAll();
    pressKeys(display.name(), "ctrl+shift+k");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    executor->runPending();
    EXPECT_EQ(commandShiftKRuns, 3);
}
