#include "Support/SessionBus.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvik::test {

namespace {
constexpr const char* insideBusVariable = "SORVIK_TEST_INSIDE_SESSION_BUS";
}

bool insidePrivateSessionBus() {
    if (std::getenv(insideBusVariable)) return true;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(insideBusVariable, "1", 1);
        ::execlp("dbus-run-session", "dbus-run-session", "--", program.c_str(), filter.c_str(),
                 static_cast<char*>(nullptr));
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
