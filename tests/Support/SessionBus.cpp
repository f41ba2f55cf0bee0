/*
 * Lets a test run its body under a private session bus by starting the same test program once
 * more, filtered down to that one test. An environment variable marks the inner run, which keeps
 * it from starting another. The outer run waits for the child and turns its exit status into test
 * results, so a caller should leave the test when it gets false.
 */
#include "Support/SessionBus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvik::test {

namespace {
constexpr const char* insideBusVariable = "SORVIK_TEST_INSIDE_SESSION_BUS";
}

bool insidePrivateSessionBus() {
    if (std::getenv(insideBusVariable)) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The link is resolved here because "/proc/self/exe" passed on as it is would name whichever
    // process opens it later.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The child's environment is made before the fork: a child of a threaded program may
    // only call async-signal-safe functions, which setenv is not.
    std::vector<std::string> environment{std::string(insideBusVariable) + "=1"};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    // The pointers are taken once all strings are in place: a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<char*> environmentPointers;
    for (auto& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::vector<std::string> arguments{"dbus-run-session", "--", program, filter};
    std::vector<char*> argumentPointers;
    for (auto& argument : arguments) argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);
    const pid_t child = ::fork();
    // _exit leaves without running the exit handlers or flushing the buffers copied from the
    // parent. Its 127 is how the parent learns that exec failed.
    if (child == 0) {
        ::execvpe("dbus-run-session", argumentPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        ADD_FAILURE() << "dbus-run-session could not be run";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed under dbus-run-session";
    }
    return false;
}

} // namespace sorvik::test
