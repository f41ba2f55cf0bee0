/*
 * Runs real child processes, mostly small shell scripts, and checks what comes back from them. The
 * calls go in a fixed order: prepare takes the command, launch starts it, and pump passes output
 * to a callback until the child is done and then returns its status. terminate may come before
 * launch or from inside the callback. Time limits in the tests lie well below the scripts' sleeps,
 * so a wait that should not happen shows up as a failure.
 */
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/TestSupport.hpp"

namespace {

struct Captured {
    std::string output;
    std::string error;
    ZarnTerminationStatus status;
};

// Launches the script and collects both streams until the child ends. An absent folder or
// environment is passed on as nullopt.
Captured runShell(const std::string& script,
                  std::optional<std::filesystem::path> workingDirectory = std::nullopt,
                  std::optional<std::map<std::string, std::string>> environment = std::nullopt) {
    auto process = ZarnChildProcess::prepare({"/bin/sh", {"-c", script}, workingDirectory, environment});
    EXPECT_TRUE(process->launch());
    Captured captured;
    captured.status = process->pump([&](ZarnChildStream stream, std::span<const char> bytes) {
        (stream == ZarnChildStream::standardOutput ? captured.output : captured.error)
            .append(bytes.data(), bytes.size());
    });
    return captured;
}

// The steady clock is not moved by changes to the system time, so the limits hold.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(ZarnChildProcess, ReadsLargeOutputOnBothStreamsWithoutBlockingTheChild) {
    // Far more than a pipe holds on either stream: a runner that waited first would hang.
    auto captured = runShell("head -c 1000000 /dev/zero; head -c 700000 /dev/zero >&2; "
                             "head -c 300000 /dev/zero; exit 4");
    EXPECT_EQ(captured.output.size(), 1300000u);
    EXPECT_EQ(captured.error.size(), 700000u);
    EXPECT_TRUE(captured.status.exitedNormally);
    EXPECT_EQ(captured.status.code, 4);
}

// cat returns at once only if its input is empty; otherwise it would wait. The variables show the
// merge: one inherited, one overridden and one added.
TEST(ZarnChildProcess, GivesTheChildEmptyInputItsFolderAndTheMergedEnvironment) {
    auto folder = sorvik::test::makeTemporaryDirectory("child");
    ::setenv("ZARN_CHILD_KEPT", "kept", 1);
    ::setenv("ZARN_CHILD_REPLACED", "old", 1);
    auto captured = runShell("cat; pwd; echo \"$ZARN_CHILD_KEPT $ZARN_CHILD_REPLACED $ZARN_CHILD_ADDED\"",
                             folder, std::map<std::string, std::string>{{"ZARN_CHILD_REPLACED", "new"},
                                                                        {"ZARN_CHILD_ADDED", "added"}});
    // The folder is made canonical because pwd may print it with links resolved.
    EXPECT_EQ(captured.output, std::filesystem::canonical(folder).string() + "\nkept new added\n");
}

TEST(ZarnChildProcess, FindsARelativeExecutableFromTheCallersFolderNotTheChilds) {
    auto tools = sorvik::test::makeTemporaryDirectory("tools");
    sorvik::test::writeFile(tools / "tool.sh", "#!/bin/sh\necho tool ran in \"$(pwd)\"\n");
    std::filesystem::permissions(tools / "tool.sh", std::filesystem::perms::owner_all);
    auto elsewhere = sorvik::test::makeTemporaryDirectory("elsewhere");
    // The path is valid from the test's own folder but not from the child's, so starting in the
    // new folder and then looking for the tool would fail.
    auto relative = std::filesystem::relative(tools / "tool.sh", std::filesystem::current_path());
    ASSERT_TRUE(relative.is_relative());

    auto process = ZarnChildProcess::prepare({relative, {}, elsewhere, std::nullopt});
    ASSERT_TRUE(process->launch());
    std::string output;
    process->pump([&](ZarnChildStream, std::span<const char> bytes) { output.append(bytes.data(), bytes.size()); });
    EXPECT_EQ(output, "tool ran in " + std::filesystem::canonical(elsewhere).string() + "\n");
}

TEST(ZarnChildProcess, ReportsTheSignalThatEndedTheChild) {
    auto captured = runShell("kill -USR1 $$");
    EXPECT_FALSE(captured.status.exitedNormally);
    // When the child did not exit normally, code holds the signal's number instead of an exit
    // status.
    EXPECT_EQ(captured.status.code, SIGUSR1);
}

// A failed start is thrown from launch with the system's error number, so a missing file (ENOENT)
// can be told from one without execute permission (EACCES).
TEST(ZarnChildProcess, FailsToLaunchAMissingOrNonExecutableFile) {
    auto notExecutable = sorvik::test::makeTemporaryDirectory("child") / "plain.txt";
    sorvik::test::writeFile(notExecutable, "#!/bin/sh\n");
    for (const auto& [path, expected] : std::vector<std::pair<std::filesystem::path, int>>{
             {"/nonexistent/zarn-tool", ENOENT}, {notExecutable, EACCES}}) {
        auto process = ZarnChildProcess::prepare({path, {}, std::nullopt, std::nullopt});
        try {
            process->launch();
            ADD_FAILURE() << path << " launched";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), expected) << path;
        }
        EXPECT_FALSE(process->wasLaunched());
    }
}

TEST(ZarnChildProcess, TerminationAskedBeforeLaunchKeepsTheChildFromStarting) {
    auto marker = sorvik::test::makeTemporaryDirectory("child") / "started";
    auto process = ZarnChildProcess::prepare({"/bin/sh", {"-c", "touch '" + marker.string() + "'"},
                                              std::nullopt, std::nullopt});
    process->terminate();
    // A launch that was called off answers false and does not throw, unlike one that failed.
    EXPECT_FALSE(process->launch());
    EXPECT_FALSE(process->isRunning());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ZarnChildProcess, KillsAChildThatIgnoresTerminateAfterTheGracePeriod) {
    // An ignored signal stays ignored across exec, so sleep ignores TERM as well. Because exec
    // replaces the shell, SIGKILL hits the process that holds the pipes.
    auto process = ZarnChildProcess::prepare(
        {"/bin/sh", {"-c", "trap '' TERM; echo ready; exec sleep 30"}, std::nullopt, std::nullopt});
    ASSERT_TRUE(process->launch());
    auto start = std::chrono::steady_clock::now();
    bool asked = false;
    // The first output proves that the trap is in place, so terminate is not called too early. The
    // flag keeps later calls of the callback from asking again.
    auto status = process->pump([&](ZarnChildStream, std::span<const char>) {
        if (!asked) {
            asked = true;
            process->terminate(std::chrono::milliseconds(200));
        }
    });
    EXPECT_FALSE(status.exitedNormally);
    EXPECT_EQ(status.code, SIGKILL);
    // Far less than the 30 seconds of sleep, so the child was killed and did not simply finish.
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(ZarnChildProcess, DoesNotWaitForDescendantsThatKeepThePipesOpen) {
    auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the pipes and keeps them open for 20 seconds. Waiting for end
    // of file would take that long, so pump has to stop soon after the shell itself has ended.
    auto captured = runShell("sleep 20 & echo parent done");
    EXPECT_EQ(captured.output, "parent done\n");
    EXPECT_LT(secondsSince(start), 10.0);
}
