/*
 * Tests which way a command takes to its target: through the target's command-line tool, through
 * its mailbox file, or by starting the application. A fake application environment stands in for
 * the desktop; the tests tell it what is running or installed and read back the activations and
 * launches it recorded. Tools are shell scripts put below the home folder, with PATH pointing
 * nowhere. execute returns a result that can be compared in full, while send returns just true or
 * false, so its effects are checked in the mailbox, the fake or the script's log.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;
using Kind = ZarnSuiteCommandKind;
using Transport = ZarnSuiteCommandTransport;

namespace {

class ZarnSuiteCommandDelivery : public ::testing::Test {
protected:
    // The environment is shared by the whole process, so the earlier one is kept and must be put
    // back for tests that run later.
    void SetUp() override { previousEnvironment_ = ZarnApplicationEnvironment::setShared(fake); }
    void TearDown() override {
        ZarnApplicationEnvironment::setShared(previousEnvironment_);
        // Deletes the whole folder, so HOME must be set and point to a directory made for tests.
        fs::remove_all(localBin());
    }

    static fs::path localBin() { return fs::path(std::getenv("HOME")) / ".local" / "bin"; }
    void runTarget(ZarnSuiteApp app) { fake->setRunning({{4000, app.bundleIdentifier(), std::string(app.rawValue())}}); }
    bool hasMail(ZarnSuiteApp app) const { return fs::exists(bus.mailboxFile(app)); }
    // The tool leaves a mark of each run beside itself.
    void installTool(const std::string& name) {
        fs::create_directories(localBin());
        writeFile(localBin() / name, "#!/bin/sh\necho \"$*\" >> \"${0%/*}/runs\"\n"
                                     "echo '{\"summary\":\"tool ran\"}'\n");
        ::chmod((localBin() / name).c_str(), 0755);
    }

    std::shared_ptr<ZarnFakeApplicationEnvironment> fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    ZarnSuiteCommandBus bus{makeTemporaryDirectory("suite")};
    // The search must not find tools of the machine running the tests.
    sorvik::test::ScopedEnvironmentVariable path{"PATH", "/nonexistent"};

private:
    std::shared_ptr<ZarnApplicationEnvironment> previousEnvironment_;
};

// Order of the fields: success, exit code, the tool's output, error text, transport, summary. The
// output is expected to be empty in these failures.
ZarnSuiteCommandResult failure(std::int32_t code, std::string error, Transport transport, std::string summary) {
    return {false, code, "", std::move(error), std::move(transport), std::move(summary)};
}

ZarnSuiteCommandResult success(Transport transport, std::string summary) {
    return {true, 0, "", "", std::move(transport), std::move(summary)};
}

} // namespace

// The target is running, so only the pid can cause the refusal, and nothing may reach the mailbox.
TEST_F(ZarnSuiteCommandDelivery, RefusesTargetProcessesBelowTwo) {
    runTarget(ZarnSuiteApp::haltwick);
    for (const std::int32_t pid : {1, 0, -5}) {
        EXPECT_FALSE(bus.send(Kind::haltwickOpenCrosshair, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick, pid));
        EXPECT_EQ(bus.execute(Kind::haltwickOpenCrosshair, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick, pid),
                  failure(2, "Invalid target PID.", Transport::unavailable(), "Invalid target process ID."));
    }
    EXPECT_FALSE(hasMail(ZarnSuiteApp::haltwick));
    // Accepted although the fake lists the target under pid 4000: the number is checked against
    // the lower bound, not against the running process.
    EXPECT_TRUE(bus.send(Kind::haltwickOpenCrosshair, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick, 2));
    EXPECT_TRUE(hasMail(ZarnSuiteApp::haltwick));
}

TEST_F(ZarnSuiteCommandDelivery, LeavesInterfaceCommandsForARunningTargetAndRaisesOnlyForWindows) {
    runTarget(ZarnSuiteApp::haltwick);
    // The last two arguments allow starting the target and raising it. Raising is asked for here,
    // but the kind of command decides: this one gets no activation, while the analytics window
    // below gets one.
    EXPECT_EQ(bus.execute(Kind::haltwickToggleQuickHUD, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick, std::nullopt,
                          std::nullopt, std::nullopt, false, true),
              success(Transport::liveDaemonSilentIPC(), "Dispatched haltwickToggleQuickHUD to Haltwick."));
    EXPECT_TRUE(fake->activations().empty()) << "an overlay never raises its target";
    EXPECT_EQ(bus.peekPendingCommand(ZarnSuiteApp::haltwick, std::chrono::system_clock::now(), 25)->kind,
              Kind::haltwickToggleQuickHUD);

    EXPECT_TRUE(bus.send(Kind::haltwickOpenAnalytics24h, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick, std::nullopt,
                         std::nullopt, std::nullopt, false, true));
    EXPECT_EQ(fake->activations().size(), 1u);
    EXPECT_EQ(bus.peekPendingCommand(ZarnSuiteApp::haltwick, std::chrono::system_clock::now(), 25)->kind,
              Kind::haltwickOpenAnalytics24h);
    EXPECT_TRUE(fake->openRequests().empty());
}

TEST_F(ZarnSuiteCommandDelivery, StartsAnInstalledTargetWithItsCommandWaitingOnlyWhenAsked) {
    EXPECT_FALSE(bus.send(Kind::kelvaneOpenThermalsPower, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane));
    fake->setInstalled("com.tindralux.kelvane", "/usr/share/applications/com.tindralux.kelvane.desktop");
    const auto notInstalledText = failure(1, "Kelvane is not installed or unavailable.", Transport::unavailable(),
                                          "Kelvane is not installed.");
    // Being installed is not enough, because the call does not ask for a start. No mail may stay
    // behind either, or a later start could carry out a command reported as failed.
    EXPECT_EQ(bus.execute(Kind::kelvaneOpenThermalsPower, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane), notInstalledText);
    EXPECT_FALSE(hasMail(ZarnSuiteApp::kelvane));

    EXPECT_EQ(bus.execute(Kind::kelvaneOpenThermalsPower, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane, std::nullopt,
                          std::nullopt, std::nullopt, true, true),
              success(Transport::guiLaunch(), "Dispatched kelvaneOpenThermalsPower to Kelvane."));
    EXPECT_TRUE(hasMail(ZarnSuiteApp::kelvane));
    EXPECT_TRUE(bus.send(Kind::kelvaneToggleHUD, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane, std::nullopt, std::nullopt,
                         std::nullopt, true, true));
    // The second value follows the kind of command: true for the window and false for the overlay,
    // though both calls ask for raising.
    EXPECT_EQ(fake->openRequests(),
              (std::vector<ZarnFakeApplicationEnvironment::OpenRequest>{
                  {"/usr/share/applications/com.tindralux.kelvane.desktop", true},
                  {"/usr/share/applications/com.tindralux.kelvane.desktop", false}}));

    // With no desktop file to open, even a permitted start ends in the same failure.
    fake->setInstalled("com.tindralux.kelvane", {});
    EXPECT_EQ(bus.execute(Kind::kelvaneOpenThermalsPower, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane, std::nullopt,
                          std::nullopt, std::nullopt, true),
              notInstalledText);
}

TEST_F(ZarnSuiteCommandDelivery, RunsHeadlessCommandsThroughTheToolEvenWhenTheTargetRuns) {
    runTarget(ZarnSuiteApp::memrook);
    installTool("memrook-cli");
    const auto ran = bus.execute(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook);
    // The script's echo ends with a line break that the expected output lacks, so execute strips
    // it; the summary is read from the tool's JSON.
    EXPECT_EQ(ran, (ZarnSuiteCommandResult{true, 0, R"({"summary":"tool ran"})", "", Transport::cli("memrook-cli"),
                                           "tool ran"}));
    EXPECT_TRUE(bus.send(Kind::memrookSmartOffload, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook));
    EXPECT_FALSE(hasMail(ZarnSuiteApp::memrook));
    // send does not wait for its tool; it shows up a little later.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // execute waited for its tool, so the thaw line is already in the log and the order of the two
    // lines is fixed.
    while (sorvik::test::readFile(localBin() / "runs").find("offload") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sorvik::test::readFile(localBin() / "runs"), "thaw --all --json\noffload --mode gentle --json\n");
}

TEST_F(ZarnSuiteCommandDelivery, FallsBackToTheMailboxOfARunningTargetWithoutATool) {
    EXPECT_FALSE(bus.send(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook));
    EXPECT_EQ(bus.execute(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook),
              failure(127, "Memrook CLI is unavailable and Memrook is not running.", Transport::unavailable(),
                      "Memrook CLI not found and app is not running in background."));
    EXPECT_FALSE(hasMail(ZarnSuiteApp::memrook));

    runTarget(ZarnSuiteApp::memrook);
    EXPECT_EQ(bus.execute(Kind::memrookPurgeCaches, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook),
              success(Transport::liveDaemonSilentIPC(), "Sent memrookPurgeCaches silently to running Memrook."));
    EXPECT_EQ(bus.peekPendingCommand(ZarnSuiteApp::memrook, std::chrono::system_clock::now(), 25)->kind,
              Kind::memrookPurgeCaches);
    EXPECT_TRUE(bus.send(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook));

    const fs::path blocked = makeTemporaryDirectory("blocked");
    writeFile(blocked / "Commands", "");
    ZarnSuiteCommandBus broken(blocked);
    // The folder cannot be created over a regular file. The transport in the result still names
    // the route that was tried.
    EXPECT_EQ(broken.execute(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook),
              failure(1, "Failed to enqueue silent IPC command.", Transport::liveDaemonSilentIPC(),
                      "Failed to send command to Memrook."));
}

TEST_F(ZarnSuiteCommandDelivery, WordsSummariesInTheCurrentLanguage) {
    const ZarnLanguage previous = ZarnLanguage::current();
    ZarnLanguage::setCurrent(ZarnLanguage::tr);
    runTarget(ZarnSuiteApp::memrook);
    // In order: a bad pid, a running target without a tool, no tool and no running target, an
    // interface command, and a target that is not installed.
    const std::pair<ZarnSuiteCommandResult, std::string> cases[] = {
        {bus.execute(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook, 1), "Geçersiz hedef süreç kimliği."},
        {bus.execute(Kind::memrookThawAll, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook), "Memrook arka plan işlemine sessizce iletildi."},
        {bus.execute(Kind::haltwickAllFrozen, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick), "Haltwick CLI bulunamadı ve arka planda çalışmıyor."},
        {bus.execute(Kind::memrookOpenDiskLab, ZarnSuiteApp::sorvik, ZarnSuiteApp::memrook), "Memrook uygulamasına iletildi."},
        {bus.execute(Kind::kelvaneToggleHUD, ZarnSuiteApp::sorvik, ZarnSuiteApp::kelvane), "Kelvane kurulu değil."},
    };
    // The results were made while Turkish was current, so restoring the language first does not
    // change their summaries, and other tests are not affected.
    ZarnLanguage::setCurrent(previous);
    for (const auto& [result, summary] : cases) EXPECT_EQ(result.summary, summary);
}

TEST_F(ZarnSuiteCommandDelivery, ExecutesInTheBackgroundAndAnswersOnTheMainExecutor) {
    const sorvik::test::ScopedManualMainExecutor main;
    const auto& executor = main.executor;
    runTarget(ZarnSuiteApp::haltwick);
    std::optional<ZarnSuiteCommandResult> answer;
    // The answer is stored by a callback that the manual executor holds until runPending, so it
    // arrives inside the loop below, on this thread, and can be read without a lock.
    bus.executeInBackground(Kind::haltwickOpenCrosshair, ZarnSuiteApp::sorvik, ZarnSuiteApp::haltwick,
                            [&answer](ZarnSuiteCommandResult result) { answer = std::move(result); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        executor->runPending();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->transport, Transport::liveDaemonSilentIPC());
    EXPECT_TRUE(hasMail(ZarnSuiteApp::haltwick));
}
