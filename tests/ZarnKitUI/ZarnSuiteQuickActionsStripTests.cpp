/*
 * Drives a strip of chips that send commands to sibling applications, using a fake application
 * environment and a command bus in a temporary directory. A test first sets on the fake which
 * siblings are installed or running, then builds a strip and clicks or reads its chips. Results
 * are checked where they come out: in the feedback texts, the fake's open and activation requests,
 * the mailbox file, or a listener on the bus.
 */
#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/SessionBus.hpp"
#include "Support/TestSupport.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/UI/Suite/ZarnSuiteQuickActionsStrip.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strip = ZarnSuiteQuickActionsStrip;
using Kind = ZarnSuiteCommandKind;

namespace {

class SuiteFixture : public ::testing::Test {
protected:
    // setShared returns the environment it replaces. TearDown puts that one back, or later tests
    // in the same process would go on seeing this fixture's fake.
    void SetUp() override { previous_ = ZarnApplicationEnvironment::setShared(fake); }
    void TearDown() override {
        ZarnApplicationEnvironment::setShared(previous_);
        fs::remove_all(localBin());
    }
    static fs::path localBin() { return fs::path(std::getenv("HOME")) / ".local" / "bin"; }
    void install(ZarnSuiteApp app) {
        fake->setInstalled(app.bundleIdentifier(), "/usr/share/applications/" + app.bundleIdentifier() + ".desktop");
    }
    void run(ZarnSuiteApp app) { fake->setRunning({{4100, app.bundleIdentifier(), std::string(app.rawValue())}}); }
    // The tool is a shell script that prints an empty JSON object. The directory has to exist
    // before the file is written, and mode 0755 makes the script executable.
    void installTool(const std::string& name) {
        fs::create_directories(localBin());
        sorvik::test::writeFile(localBin() / name, "#!/bin/sh\necho '{}'\n");
        ::chmod((localBin() / name).c_str(), 0755);
    }
    // Builds a strip that lives only for this call and returns its titles in the order of
    // shownChips. Each call therefore reflects the installs made before it.
    std::vector<std::string> titles(ZarnSuiteApp host, std::optional<ZarnVirtualMemorySummary> vm = {},
                                    std::optional<HaltwickLiveStatus> haltwick = {}, bool compact = false,
                                    ZarnLanguage language = ZarnLanguage::en) {
        Strip strip(host, vm, haltwick, language, compact, {}, &bus);
        std::vector<std::string> result;
        for (const auto& chip : strip.shownChips()) result.push_back(chip.title);
        return result;
    }
    // Finds a chip by its object name, which is the raw value of its command kind, so language and
    // counts in the title don't matter. The result is null when the strip has no chip of that
    // kind.
    QAbstractButton* chip(Strip& strip, Kind kind) {
        return strip.findChild<QAbstractButton*>(QString::fromUtf8(kind.rawValue().data(), kind.rawValue().size()));
    }
    // Parsing throws if the mailbox file is missing or empty, so call this only after a command
    // has been written.
    nlohmann::json mail(ZarnSuiteApp app) {
        std::ifstream in(bus.mailboxFile(app));
        return nlohmann::json::parse(in);
    }

    // Kept under its own type so that tests can set it up and read its requests, while the code
    // under test sees it as the shared environment.
    std::shared_ptr<ZarnFakeApplicationEnvironment> fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    ZarnSuiteCommandBus bus{sorvik::test::makeTemporaryDirectory("suite")};

private:
    std::shared_ptr<ZarnApplicationEnvironment> previous_;
};

// The tool search must not find tools of the machine running the tests.
class SuiteStrip : public SuiteFixture {
protected:
    sorvik::test::ScopedEnvironmentVariable path{"PATH", "/nonexistent"};
};

// Keeps PATH: the session bus is started through it.
class SuiteStripOnSessionBus : public SuiteFixture {};

} // namespace

TEST_F(SuiteStrip, chipsFollowTheSiblingsAndTheCounts) {
    install(ZarnSuiteApp::memrook);
    EXPECT_TRUE(titles(ZarnSuiteApp::memrook).empty()) << "the host itself gets no chips";
    Strip empty(ZarnSuiteApp::memrook, {}, {}, ZarnLanguage::en, false, {}, &bus);
    // Without chips the strip asks for no room in a layout.
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

    install(ZarnSuiteApp::haltwick);
    install(ZarnSuiteApp::kelvane);
    ZarnVirtualMemorySummary frozen;
    frozen.frozenAppCount = 3;
    // Haltwick is installed too, but as the host it gets no chips of its own. The frozen count of
    // 3 goes into the title of the thaw chip.
    EXPECT_EQ(titles(ZarnSuiteApp::haltwick, frozen),
              (std::vector<std::string>{"Smart RAM Offload", "Thaw Apps (3)", "Virtual Disk Lab", "Kelvane HUD",
                                        "Thermals & Fan"}));
    HaltwickLiveStatus problems;
    problems.problematicCount = 2;
    // Compact shortens the strip: five chips here, against eight below for the same host and
    // counts. No memory summary is given, and no thaw chip appears.
    EXPECT_EQ(titles(ZarnSuiteApp::sorvik, std::nullopt, problems, true),
              (std::vector<std::string>{"Smart RAM Offload", "Kill Frozen (2)", "Target Window", "Quick Kill HUD",
                                        "Kelvane HUD"}));
    Strip strip(ZarnSuiteApp::sorvik, std::nullopt, problems, ZarnLanguage::tr, false, {}, &bus);
    EXPECT_EQ(strip.shownChips().size(), 8u);
    // The kill chip comes third here but second in the compact strip, as the full strip has one
    // more chip ahead of it.
    const auto& kill = strip.shownChips()[2];
    EXPECT_EQ(kill.title, "Donmuşları Öldür (2)");
    EXPECT_TRUE(kill.emphasized);
    EXPECT_FALSE(strip.shownChips()[0].emphasized);
    // Only the row paints; auto-fill stays off although setWidget turns it on.
    auto* scroll = strip.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->widget()->autoFillBackground());
    EXPECT_FALSE(scroll->viewport()->autoFillBackground());
}

TEST_F(SuiteStrip, outcomesOfBackgroundFeatures) {
    Strip::Chip offload{"", "", {}, false, "", Kind::memrookSmartOffload, ZarnSuiteApp::memrook, true,
                        "Sent Smart RAM Offload to Memrook", "Memrook Akıllı RAM Açma tetiklendi"};
    ZarnSuiteCommandResult result;
    // Success without a summary falls back to the chip's own message in the chosen language.
    result.succeeded = true;
    EXPECT_EQ(Strip::executeOutcome(result, offload, ZarnLanguage::tr), "Memrook Akıllı RAM Açma tetiklendi");
    // A summary in the result takes precedence over the chip's message.
    result.summary = "offload: 3 item(s)";
    EXPECT_EQ(Strip::executeOutcome(result, offload, ZarnLanguage::en), "offload: 3 item(s)");
    // A default result is a failure without a summary. The message then says that the CLI of the
    // chip's target was not available.
    result = {};
    EXPECT_EQ(Strip::executeOutcome(result, offload, ZarnLanguage::en), "Memrook CLI is unavailable");
    EXPECT_EQ(Strip::executeOutcome(result, offload, ZarnLanguage::tr), "Memrook CLI bulunamadı");
}

TEST_F(SuiteStrip, windowChipsWriteTheMailboxAndReportTheRealCause) {
    install(ZarnSuiteApp::haltwick);
    installTool("kelvane-cli");
    std::vector<std::string> feedback;
    Strip strip(ZarnSuiteApp::sorvik, {}, {}, ZarnLanguage::en, false,
                [&feedback](const std::string& text) { feedback.push_back(text); }, &bus);
    strip.show();

    // Installed, not running: the command waits in the mailbox and the sibling opens unraised.
    QTest::mouseClick(chip(strip, Kind::haltwickOpenCrosshair), Qt::LeftButton);
    ASSERT_EQ(feedback.back(), "Haltwick window targeter activated");
    const auto envelope = mail(ZarnSuiteApp::haltwick);
    EXPECT_EQ(envelope["kind"], "haltwickOpenCrosshair");
    EXPECT_EQ(envelope["sourceApp"], "Sorvik");
    EXPECT_EQ(envelope["targetApp"], "Haltwick");
    // Haltwick is not running, so there is no process for the envelope to name.
    EXPECT_FALSE(envelope.contains("targetPID"));
    ASSERT_EQ(fake->openRequests().size(), 1u);
    EXPECT_FALSE(fake->openRequests()[0].activates);

    // A tool but no application: nothing to deliver a window to.
    QTest::mouseClick(chip(strip, Kind::kelvaneOpenThermalsPower), Qt::LeftButton);
    EXPECT_EQ(feedback.back(), "Kelvane is not installed");
    EXPECT_FALSE(fs::exists(bus.mailboxFile(ZarnSuiteApp::kelvane)));

    // An installed sibling whose mailbox cannot be written is not called "not installed".
    fs::permissions(bus.commandsDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
    // The commands directory is read-only for this one click, so the envelope can't be written
    // there.
    QTest::mouseClick(chip(strip, Kind::haltwickToggleQuickHUD), Qt::LeftButton);
    // Restored before the check, so that the directory can be written to again whatever the
    // outcome.
    fs::permissions(bus.commandsDirectory(), fs::perms::owner_all);
    // Root is not held back by permission bits, so the write fails only for other users.
    if (::geteuid() != 0) EXPECT_EQ(feedback.back(), "Could not deliver the command to Haltwick");
}

TEST_F(SuiteStripOnSessionBus, aRunningSiblingReceivesTheEnvelope) {
    // When this is false the test ends here, and nothing below is checked in this process.
    if (!sorvik::test::insidePrivateSessionBus()) return;
    install(ZarnSuiteApp::memrook);
    run(ZarnSuiteApp::memrook);
    std::vector<ZarnSuiteCommandEnvelope> received;
    const auto listening = bus.startListening(ZarnSuiteApp::memrook, [&received](const ZarnSuiteCommandEnvelope& envelope) {
        received.push_back(envelope);
    });
    // Events are handled both before and after the pause, because sleeping runs no event loop.
    sorvik::test::processUIEvents();
    std::this_thread::sleep_for(400ms);  // past the listener's start-up look
    sorvik::test::processUIEvents();

    std::vector<std::string> feedback;
    Strip strip(ZarnSuiteApp::kelvane, {}, {}, ZarnLanguage::en, false,
                [&feedback](const std::string& text) { feedback.push_back(text); }, &bus);
    QTest::mouseClick(chip(strip, Kind::memrookOpenDiskLab), Qt::LeftButton);
    EXPECT_EQ(feedback.back(), "Opening Memrook Virtual Disk Lab");
    EXPECT_EQ(fake->activations().size(), 1u) << "a window kind raises its target";
    // Waits for at least 300 times 10 ms, about three seconds, but stops at the first envelope.
    // Events are processed in each round so that the listener can be called.
    for (int wait = 0; wait < 300 && received.empty(); ++wait) {
        sorvik::test::processUIEvents();
        std::this_thread::sleep_for(10ms);
    }
    // Removed before the assertions: ASSERT_EQ leaves the test on failure, and the listener holds
    // a reference to the local `received`.
    ZarnSuiteCommandBus::removeObserver(listening);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, Kind::memrookOpenDiskLab);
    EXPECT_EQ(received[0].sourceApp, ZarnSuiteApp::kelvane);
    EXPECT_EQ(received[0].targetApp, ZarnSuiteApp::memrook);
}
