/*
 * Checks how a suite command is carried out by another application's command line tool: finding
 * the tool, turning a command kind into arguments, running it under a time limit and boiling its
 * output down to one summary. The tools are small scripts written into temporary folders, so
 * search order and outcomes are under the test's control. Tests that search use a fixture with a
 * fake application environment and an empty PATH. The mapping, summary and time limit rules are
 * tested as plain functions, and the last two tests run a script by its full path.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/System/ZarnBinaryLocator.hpp"
#include "ZarnKit/System/ZarnSuiteCLIBridge.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvik::test::ScopedEnvironmentVariable;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

namespace {

// The mode is set after writing, so the process's umask cannot take the execute bit away. A mode
// such as 0644 makes a file that the search must pass over. The path is returned so that a test
// can compare it with what the search finds.
fs::path writeTool(const fs::path& path, const std::string& body, mode_t mode = 0755) {
    fs::create_directories(path.parent_path());
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), mode);
    return path;
}

// The initializer reads the current language before the constructor body changes it. The
// destructor puts it back even when an ASSERT leaves the test early.
class ScopedLanguage {
public:
    explicit ScopedLanguage(ZarnLanguage language) : previous_(ZarnLanguage::current()) { ZarnLanguage::setCurrent(language); }
    ~ScopedLanguage() { ZarnLanguage::setCurrent(previous_); }

private:
    ZarnLanguage previous_;
};

class ZarnSuiteCLIBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ZarnApplicationEnvironment::setShared(fake); }
    void TearDown() override {
        ZarnApplicationEnvironment::setShared(previous_);
        // One test writes a tool into this folder, which the search prefers to PATH; left there,
        // it would be found by the tests that follow.
        fs::remove_all(fs::path(std::getenv("HOME")) / ".local" / "bin");
    }

    std::shared_ptr<ZarnFakeApplicationEnvironment> fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    // The search must not find tools of the machine running the tests.
    ScopedEnvironmentVariable path{"PATH", "/nonexistent"};

private:
    std::shared_ptr<ZarnApplicationEnvironment> previous_;
};

// Addresses the command to the application that its kind belongs to. A test that wants another
// target changes the field afterwards.
ZarnSuiteCommandEnvelope envelopeOf(ZarnSuiteCommandKind kind, std::optional<std::string> payload = std::nullopt) {
    return ZarnSuiteCommandEnvelope::make(kind, ZarnSuiteApp::sorvik, kind.targetApp(), 4242, "Name", std::move(payload));
}

} // namespace

// The places are filled from the weakest to the strongest. Each new tool has to win while the
// earlier ones are still there, so the order of these steps is the order of the search read
// backwards.
TEST_F(ZarnSuiteCLIBridgeTest, SearchesExtraFoldersTheInstalledProgramLocalBinThenTheSystem) {
    EXPECT_EQ(ZarnSuiteApp::memrook.cliBinaryNames(), (std::vector<std::string>{"memrook-cli", "memrook"}));
    EXPECT_EQ(ZarnSuiteApp::sorvik.cliBinaryNames(), (std::vector<std::string>{"sorvik-cli", "sorvik"}));
    EXPECT_EQ(ZarnSuiteApp::memrook.cliExecutableURL(), std::nullopt);
    EXPECT_FALSE(ZarnSuiteApp::memrook.isCLIAvailable());

    const fs::path root = makeTemporaryDirectory("tools");
    const fs::path onPath = writeTool(root / "path" / "memrook-cli", "");
    // This local variable hides the fixture's member of the same name and ends first, so PATH goes
    // back step by step. The entry "relative" has to be passed over.
    ScopedEnvironmentVariable path("PATH", "relative:" + (root / "path").string());
    EXPECT_EQ(ZarnSuiteApp::memrook.cliExecutableURL(), onPath);

    // Only the second-choice name "memrook" lies here, yet it beats "memrook-cli" on PATH: a
    // folder is tried for all names before the next folder is looked at.
    const fs::path local = writeTool(fs::path(std::getenv("HOME")) / ".local" / "bin" / "memrook", "");
    EXPECT_EQ(ZarnSuiteApp::memrook.cliExecutableURL(), local);

    // The installed program is a link to the real one in its bundle; the tool lies beside that.
    const fs::path bundleProgram = writeTool(root / "lib" / "memrook" / "bin" / "Memrook", "");
    const fs::path bundleTool = writeTool(root / "lib" / "memrook" / "bin" / "memrook-cli", "");
    fs::create_directories(root / "bin");
    // The link's own folder holds no tool, so the link must be followed to its target before
    // looking beside the program.
    fs::create_symlink(bundleProgram, root / "bin" / "Memrook");
    fake->setInstalled("com.tindralux.memrook", root / "bin" / "Memrook");
    EXPECT_EQ(ZarnSuiteApp::memrook.cliExecutableURL(), bundleTool);
    EXPECT_TRUE(ZarnSuiteApp::memrook.isCLIAvailable());

    // Without the execute bit the preferred name is passed over, and the search goes on to
    // "memrook" in the same folder.
    writeTool(root / "extra" / "memrook-cli", "", 0644);
    const fs::path extra = writeTool(root / "extra" / "memrook", "");
    EXPECT_EQ(ZarnSuiteApp::memrook.cliExecutableURL({"extra", "relative/dir", (root / "extra").string()}), extra)
        << "relative folders are skipped, a file that is not executable too";
}

// Built up from the weakest place like the test before, this time for one given name.
// Resources/bin comes first, then Resources, the extra folders and PATH.
TEST_F(ZarnSuiteCLIBridgeTest, LocatorTriesTheBundleResourcesExtraFoldersThenPath) {
    const fs::path root = makeTemporaryDirectory("locator");
    const ZarnBundle bundle(root / "bundle");
    EXPECT_EQ(ZarnBinaryLocator::locate("memrook-cli", bundle, {}), std::nullopt);
    const fs::path onPath = writeTool(root / "path" / "memrook-cli", "");
    // The empty and relative entries stand ahead of the good one and must not end the search or
    // match anything.
    ScopedEnvironmentVariable path("PATH", ":relative::" + (root / "path").string());
    EXPECT_EQ(ZarnBinaryLocator::locate("memrook-cli", bundle, {}), onPath);
    const fs::path extra = writeTool(root / "extra" / "memrook-cli", "");
    EXPECT_EQ(ZarnBinaryLocator::locate("memrook-cli", bundle, {(root / "extra").string()}), extra);
    const fs::path resources = writeTool(root / "bundle" / "Resources" / "memrook-cli", "");
    EXPECT_EQ(ZarnBinaryLocator::locate("memrook-cli", bundle, {(root / "extra").string()}), resources);
    const fs::path resourcesBin = writeTool(root / "bundle" / "Resources" / "bin" / "memrook-cli", "");
    EXPECT_EQ(ZarnBinaryLocator::locate("memrook-cli", bundle, {}), resourcesBin);
    // Joined to the PATH folder, this name would lead to the tool that really lies there. It is
    // refused because a name may not contain a path.
    EXPECT_EQ(ZarnBinaryLocator::locate("../path/memrook-cli", bundle, {}), std::nullopt);
    EXPECT_EQ(ZarnBinaryLocator::locate("", bundle, {}), std::nullopt);
}

TEST(ZarnSuiteCLIBridge, MapsTheSentHeadlessKindsToTheirToolsArguments) {
    const std::tuple<ZarnSuiteCommandKind, ZarnSuiteApp, std::vector<std::string>> rows[] = {
        {ZarnSuiteCommandKind::memrookSmartOffload, ZarnSuiteApp::memrook, {"offload", "--mode", "gentle", "--json"}},
        {ZarnSuiteCommandKind::memrookThawAll, ZarnSuiteApp::memrook, {"thaw", "--all", "--json"}},
        {ZarnSuiteCommandKind::haltwickAllFrozen, ZarnSuiteApp::haltwick, {"kill-frozen", "--json"}},
    };
    for (const auto& [kind, app, arguments] : rows) {
        // The payload looks like arguments, but none of it may appear in the result: the arguments
        // follow from the kind alone.
        auto envelope = envelopeOf(kind, "--all; rm -rf /");
        envelope.targetApp = ZarnSuiteApp::sorvik; // the kind's own application runs it
        EXPECT_EQ(ZarnSuiteCLIBridge::invocation(envelope), (ZarnSuiteCLIInvocation{app, arguments})) << kind.rawValue();
    }
    // These kinds have no command line form, so the caller gets nullopt and has to send them
    // another way.
    for (const auto kind : {ZarnSuiteCommandKind::sorvikOpenAudioFile, ZarnSuiteCommandKind::memrookPurgeCaches,
                            ZarnSuiteCommandKind::kelvaneToggleHUD})
        EXPECT_EQ(ZarnSuiteCLIBridge::invocation(envelopeOf(kind)), std::nullopt) << kind.rawValue();
}

TEST(ZarnSuiteCLIBridge, SummarisesToolOutput) {
    // When the whole output is a JSON object, the first usable text among its summary, message and
    // error is taken as it stands; an empty text or a number is passed over. An array gives its
    // item count. Otherwise the first line that is not blank is used, trimmed: after a failure
    // from stderr and then stdout, after a success from stdout alone. With nothing to quote, a
    // sentence with the tool's name is made up.
    const std::tuple<std::string, std::string, std::int32_t, std::string> cases[] = {
        {R"({"summary":"","message":"Offloaded 2 GB"})", "", 0, "Offloaded 2 GB"},
        {R"({"summary":"  padded  ","message":"m"})", "", 0, "  padded  "},
        {R"({"summary":3,"error":"No pool"})", "", 1, "No pool"},
        {R"([1,2,3])", "", 0, "memrook-cli: 3 item(s)"},
        {R"({"ok":true})", "", 0, R"({"ok":true})"},
        {"\"just text\"", "", 0, "\"just text\""},
        {"first\nsecond", "\n   indented failure\nmore", 2, "indented failure"},
        {"  \t\n  Done.  \r\n", "ignored on success", 0, "Done."},
        {"output", "", 3, "output"},
        {"", "", 0, "memrook-cli completed."},
        {"", " \n\t", 5, "memrook-cli exited with code 5."},
    };
    for (const auto& [out, err, code, summary] : cases)
        EXPECT_EQ(ZarnSuiteCLIBridge::extractSummary(out, err, "memrook-cli", code), summary) << out << " | " << err;
    EXPECT_EQ(ZarnSuiteCLIBridge::dataChangedNotificationName(ZarnSuiteApp::sorvik), "com.tindralux.suite.datachanged.sorvik");
}

TEST(ZarnSuiteCLIBridge, ClampsTheTimeLimit) {
    // The range is 1 to 3600 seconds, so 0.5 becomes 1 and infinity 3600. NaN compares false with
    // both bounds and would slip through a plain clamp, so it needs its own answer, 45.
    const std::pair<double, double> cases[] = {{0, 1}, {0.5, 1}, {-3, 1}, {45, 45}, {1e12, 3600},
                                               {std::numeric_limits<double>::infinity(), 3600}, {std::nan(""), 45}};
    for (const auto& [given, used] : cases) EXPECT_EQ(ZarnSuiteCLIBridge::clampedTimeout(given), used) << given;
}

TEST_F(ZarnSuiteCLIBridgeTest, RunsToolsWithTheirArgumentsAndReportsTheirOutcome) {
    const fs::path folder = makeTemporaryDirectory("run");
    // "$*" joins the arguments with blanks and $# counts them, so the output shows what the tool
    // was given; the bar marks where the last one ends. The scripts in this test keep to commands
    // built into the shell, because the fixture's PATH leads nowhere.
    writeTool(folder / "memrook-cli",
              "printf '  {\"summary\":\"%s|\",\"args\":%d}  \\n' \"$*\" $#\n"
              "echo '  warning on stderr  ' >&2");
    const auto ran = ZarnSuiteCLIBridge::runCLI(envelopeOf(ZarnSuiteCommandKind::memrookThawAll), {folder.string()}, 45);
    ASSERT_TRUE(ran);
    // Both streams are trimmed at the ends, and the summary comes out of the JSON on stdout, not
    // from the warning.
    EXPECT_EQ(*ran, (ZarnSuiteCommandResult{true, 0, R"({"summary":"thaw --all --json|","args":3})", "warning on stderr",
                                            ZarnSuiteCommandTransport::cli("memrook-cli"), "thaw --all --json|"}));
    EXPECT_EQ(ZarnSuiteCLIBridge::runCLI(envelopeOf(ZarnSuiteCommandKind::haltwickAllFrozen), {folder.string()}, 45),
              std::nullopt)
        << "haltwick has no tool here";
    // The Memrook tool is there this time; it is the kind that has no arguments for it. Both
    // reasons give nullopt, which is different from a run that failed.
    EXPECT_EQ(ZarnSuiteCLIBridge::runCLI(envelopeOf(ZarnSuiteCommandKind::memrookOpenDiskLab), {folder.string()}, 45),
              std::nullopt);

    writeTool(folder / "haltwick-cli", "echo 'partial' ; echo '  No frozen processes  ' >&2 ; exit 2");
    const auto failed = ZarnSuiteCLIBridge::runRawCLI(ZarnSuiteApp::haltwick, {"kill-frozen", "--", "-x"}, {folder.string()}, 45);
    // After exit code 2 the line on stderr becomes the summary, although stdout had text too.
    EXPECT_EQ(failed, (ZarnSuiteCommandResult{false, 2, "partial", "No frozen processes",
                                              ZarnSuiteCommandTransport::cli("haltwick-cli"), "No frozen processes"}));

    // The literal is split because "E" would be read as part of the hex escape. The file is
    // executable, so the search accepts it, but the system cannot start it.
    writeFile(folder / "kelvane-cli", std::string("\x7f" "ELF garbage"));
    ::chmod((folder / "kelvane-cli").c_str(), 0755);
    const auto unstartable = ZarnSuiteCLIBridge::runRawCLI(ZarnSuiteApp::kelvane, {}, {folder.string()}, 45);
    // A tool that never started gets the code -1 instead of an exception, with the reason in both
    // stderr and summary.
    EXPECT_EQ(unstartable.exitCode, -1);
    EXPECT_FALSE(unstartable.succeeded);
    EXPECT_FALSE(unstartable.summary.empty());
    EXPECT_EQ(unstartable.summary, unstartable.stderr);
}

// No tool can be found, so the result has the code 127, as shells use for an unknown command, and
// no transport. The first half relies on English being the current language.
TEST_F(ZarnSuiteCLIBridgeTest, ReportsAMissingToolInTheInterfaceLanguage) {
    const auto english = ZarnSuiteCLIBridge::runRawCLI(ZarnSuiteApp::memrook, {"thaw"}, {}, 45);
    EXPECT_EQ(english, (ZarnSuiteCommandResult{false, 127, "", "Memrook CLI binary not found.",
                                               ZarnSuiteCommandTransport::unavailable(), "Memrook CLI is not installed."}));
    ScopedLanguage turkish(ZarnLanguage::tr);
    EXPECT_EQ(ZarnSuiteCLIBridge::runRawCLI(ZarnSuiteApp::memrook, {}, {}, 45).summary, "Memrook CLI aracı kurulu değil.");
}

TEST(ZarnSuiteCLIBridge, EndsAToolThatOutlivesItsLimitEvenIfItIgnoresTerminate) {
    // The shell ignores SIGTERM and loops for ever, so only a kill can end it. This test does
    // without the fixture, since sleep has to be found on the real PATH.
    const fs::path tool = writeTool(makeTemporaryDirectory("hang") / "memrook-cli", "trap '' TERM\nwhile :; do sleep 1; done");
    const auto start = std::chrono::steady_clock::now();
    const auto result = ZarnSuiteCLIBridge::runExecutable(tool, {}, 0.5);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 1s) << "a limit under a second counts as one";
    // One second of limit, the grace after SIGTERM, and two seconds of slack for a busy machine.
    EXPECT_LT(elapsed, 1s + ZarnSuiteCLIBridge::terminationGrace + 2s);
    // Running out of time is reported as a cancellation: code -1 and the same text in stderr and
    // summary.
    EXPECT_EQ(result, (ZarnSuiteCommandResult{false, -1, "", "Operation cancelled.", ZarnSuiteCommandTransport::cli("memrook-cli"),
                                              "Operation cancelled."}));
}

TEST(ZarnSuiteCLIBridge, KeepsOnlyTheTailOfAFloodOfOutput) {
    // Each stream gets 20 million bytes, far more than a pipe holds, so the tool could not finish
    // unless both were read while it runs.
    const fs::path tool = writeTool(makeTemporaryDirectory("flood") / "memrook-cli",
                                    "head -c 20000000 /dev/zero | tr '\\0' 'x'; echo; echo '{\"summary\":\"end\"}'\n"
                                    "head -c 20000000 /dev/zero | tr '\\0' 'y' >&2; exit 1");
    const auto result = ZarnSuiteCLIBridge::runExecutable(tool, {}, 30);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_LE(result.stdout.size(), 32768u);
    EXPECT_LE(result.stderr.size(), 32768u);
    // The tail keeps the end of the stream, where the JSON line is. It is not used as the summary,
    // because the letters before it keep the output as a whole from being JSON.
    EXPECT_TRUE(result.stdout.ends_with("{\"summary\":\"end\"}"));
    // The letters on stderr have no line break, so the kept tail is one single line and the
    // summary equals all of it.
    EXPECT_EQ(result.summary, result.stderr) << "a failure's summary is its first error line";
}
