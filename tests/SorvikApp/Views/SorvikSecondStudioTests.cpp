// The real program twice on one home under Xvfb: a second launch hands its file to the studio
// that has the project open, and when that studio does not answer it ends instead of writing
// the project itself.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Process/ZarnChildProcess.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "Support/TestSupport.hpp"
#include "Support/VirtualDisplay.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

namespace {

using namespace std::chrono_literals;

// Checks the condition about every 50 ms until it holds or the time is up. The last check after
// the loop catches a condition that came true during the final sleep. The steady clock keeps
// changes of the system time out of the wait.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// A program of the test's running in the background with its output collected.
class Running {
public:
    Running(ZarnSpawnRequest request) : process_(ZarnChildProcess::prepare(std::move(request))) {
        process_->launch();
        // The thread starts in the constructor body because it uses mutex_, output_ and status_,
        // which are declared after pump_ and would not exist yet in the initialiser list. It
        // captures this, so the object must stay where it is.
        pump_ = std::thread([this] {
            const auto status = process_->pump([this](ZarnChildStream, std::span<const char> bytes) {
                // Output arrives on the pump thread while the test thread may be reading it, so
                // both sides take the lock.
                std::lock_guard lock(mutex_);
                output_.append(bytes.begin(), bytes.end());
            });
            std::lock_guard lock(mutex_);
            // The status is stored once pump() has returned. Until then status() gives nullopt,
            // which the test reads as still running.
            status_ = status;
        });
    }
    ~Running() {
        // The child is ended first so that pump() can return, then the thread is joined.
        // Destroying a thread that is still joinable would end the test process.
        process_->terminate(2s);
        pump_.join();
    }
    pid_t pid() const { return process_->pid(); }
    std::optional<ZarnTerminationStatus> status() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::string output() const {
        // A copy is returned, since the pump thread may append as soon as the lock is released.
        std::lock_guard lock(mutex_);
        return output_;
    }

private:
    std::shared_ptr<ZarnChildProcess> process_;
    std::thread pump_;
    mutable std::mutex mutex_;
    std::string output_;
    std::optional<ZarnTerminationStatus> status_;
};

TEST(StudioSecondStudio, HandsOverOrEndsWithoutEverWritingTheOthersProject) {
    const char* buildDir = std::getenv("SORVIK_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "SORVIK_BUILD_DIR not set";
    const std::filesystem::path program = std::filesystem::path(buildDir) / "bundle/bin/Sorvik";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "the Sorvik program is not built";
    if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    // Declared before the studios, so it is destroyed after them and they keep their display to
    // the end.
    sorvik::test::VirtualDisplay display("1280x1024x24");
    if (display.name().empty()) GTEST_SKIP() << "Xvfb could not start";

    // One home for both studios, as one user has.
    const auto root = sorvik::test::makeTemporaryDirectory("second-studio");
    std::map<std::string, std::string> environment{
        {"HOME", (root / "home").string()},           {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_CACHE_HOME", (root / "cache").string()},
        {"XDG_RUNTIME_DIR", (root / "run").string()}, {"DISPLAY", display.name()},
        {"QT_QPA_PLATFORM", "xcb"}};
    // The runtime folder is then limited to its owner, as the XDG rules ask of it.
    for (const char* folder : {"home", "data", "config", "cache", "run"}) std::filesystem::create_directories(root / folder);
    ::chmod((root / "run").c_str(), 0700);
    const auto socket = root / "run" / "sorvik" / "studio.socket";
    // Opens the same data folder the launched programs get through XDG_DATA_HOME, so the test
    // reads the project they save.
    const SorvikProjectStore store(root / "data" / "Tindralux" / "Sorvik");
    const auto tone = [&](const std::string& name) {
        const auto path = root / name;
        SorvikExportEngine::writeStereoBuffer(SorvikProjectStore::generateSineWaveBuffer(440, 0.25, 1, 48000), path,
                                              SorvikExportFormat::wav24);
        return path;
    };
    const auto handedOver = tone("Handed Over.wav");
    const auto refused = tone("Never Imported.wav");
    // True once a clip of the saved project has the file as its source. A missing autosave counts
    // as not yet, which lets waitUntil keep asking.
    const auto autosaveHolds = [&](const std::filesystem::path& file) {
        std::error_code missing;
        if (!std::filesystem::exists(store.defaultAutosaveURL(), missing)) return false;
        for (const AudioTrack& track : store.loadProject().tracks)
            for (const AudioClip& clip : track.clips)
                if (clip.sourcePath == file.string()) return true;
        return false;
    };

    // The socket file is the sign that the first studio is ready. Launching the second earlier
    // would leave it nobody to hand its file to.
    Running first({program, {}, std::nullopt, environment});
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(socket); }, 30s)) << first.output();

    // A second launch hands its file over and ends; the first studio imports and saves it.
    const auto second = ZarnProcessRunner::run(program, {handedOver.string()}, std::nullopt, environment);
    EXPECT_EQ(second.exitCode, 0) << second.stderrString();
    ASSERT_TRUE(waitUntil([&] { return autosaveHolds(handedOver); }, 20s)) << first.output();
    // Taken after the import has been saved, as the state the third launch must leave unchanged.
    const std::string saved = sorvik::test::readFile(store.defaultAutosaveURL());

    // The first studio no longer answers (its socket is gone) and nothing but the autosave is
    // left in the Projects folder: a third launch may not start a studio of its own on the
    // project. It says so and ends.
    std::filesystem::remove(socket);
    for (const auto& entry : std::filesystem::directory_iterator(store.projectsDirectory()))
        if (entry.path() != store.defaultAutosaveURL()) std::filesystem::remove_all(entry.path());
    Running third({program, {refused.string()}, std::nullopt, environment});
    std::string dialog;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The search can list several windows, one id per line, and the first is kept:
            // "123\n456\n" gives "123". An empty or failed result means the dialog is not up yet.
            const auto found = ZarnProcessRunner::run("/usr/bin/xdotool", {"search", "--pid", std::to_string(third.pid())},
                                                      std::nullopt, environment);
            dialog = found.stdoutString().substr(0, found.stdoutString().find('\n'));
            return found.exitCode == 0 && !dialog.empty();
        },
        30s))
        << third.output();
    // A window can be found before it handles keys, so there is a pause before Return is sent.
    std::this_thread::sleep_for(500ms);
    const auto pressed =
        ZarnProcessRunner::run("/usr/bin/xdotool", {"windowfocus", "--sync", dialog, "key", "Return"}, std::nullopt, environment);
    EXPECT_EQ(pressed.exitCode, 0) << pressed.stderrString();
    ASSERT_TRUE(waitUntil([&] { return third.status().has_value(); }, 20s));
    // The program must end by itself with code 1. A crash or a signal would not count as a normal
    // exit.
    EXPECT_TRUE(third.status()->exitedNormally);
    EXPECT_EQ(third.status()->code, 1);
    EXPECT_NE(third.output().find("Another Sorvik studio has this project open"), std::string::npos) << third.output();
    EXPECT_EQ(sorvik::test::readFile(store.defaultAutosaveURL()), saved) << "the third launch wrote nothing";
    EXPECT_FALSE(first.status()) << "the first studio still runs";
}

} // namespace
