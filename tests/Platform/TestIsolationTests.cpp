/*
 * Checks that the test process's home and XDG variables are set and begin with the test home's
 * path.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Support/TestSupport.hpp"

TEST(TestIsolation, HomeAndXdgFoldersPointIntoTheTestHome) {
    const std::string home = sorvik::test::homeDirectory().string();
    ASSERT_FALSE(home.empty());
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(variable);
        ASSERT_NE(value, nullptr) << variable;
        // Searching backwards from position 0 can match only there, making this a prefix test.
        EXPECT_EQ(std::string(value).rfind(home, 0), 0u) << variable << "=" << value;
    }
}
