/*
 * Checks where the application's folders lie, how missing folders are created and which paths can
 * name a file. The first test relies on the XDG variables already pointing at data, cache and
 * config under the test home; the second overrides them for its own scope. The rest work on
 * temporary folders on the real disk.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied before the change, since the
    // pointer from getenv may not outlive it. The name is kept as a bare pointer, so it must
    // outlive this object, as a literal does.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // A variable that was unset before is unset again, not left behind as an empty string.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(ZarnPaths, FollowsTheXDGVariables) {
    const fs::path home = sorvik::test::homeDirectory();
    EXPECT_EQ(ZarnPaths::applicationSupport(), home / "data");
    EXPECT_EQ(ZarnPaths::caches(), home / "cache");
    EXPECT_EQ(ZarnPaths::configuration(), home / "config");
    EXPECT_EQ(ZarnPaths::makerFolder(), home / "data" / "Tindralux");
    EXPECT_EQ(ZarnPaths::makerCachesFolder(), home / "cache" / "Tindralux");
}

TEST(ZarnPaths, FallsBackToTheHomeFolderForUnsetOrRelativeVariables) {
    // One variable each is unset, relative and empty, and all three cases must lead to the default
    // under the home folder.
    const ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    const ScopedEnvironment cache("XDG_CACHE_HOME", "relative/cache");
    const ScopedEnvironment config("XDG_CONFIG_HOME", "");
    const fs::path home = sorvik::test::homeDirectory();
    EXPECT_EQ(ZarnPaths::applicationSupport(), home / ".local/share");
    EXPECT_EQ(ZarnPaths::caches(), home / ".cache");
    EXPECT_EQ(ZarnPaths::configuration(), home / ".config");
}

TEST(ZarnPaths, EnsureDirectoryCreatesParentsWithTheModeAndKeepsExistingFolders) {
    const fs::path base = sorvik::test::makeTemporaryDirectory("paths");
    const fs::path folder = base / "a" / "b" / "private";
    ZarnPaths::ensureDirectory(folder, 0700);
    for (const fs::path& created : {base / "a", base / "a" / "b", folder}) {
        struct stat status{};
        ASSERT_EQ(::stat(created.c_str(), &status), 0) << created;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The mode applies to each folder created on the way, not only to the last one.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << created;
    }
    sorvik::test::writeFile(folder / "record.json", "{}");
    // Appending an empty component gives the path a trailing slash. The call must accept the
    // existing folder in that form and leave its contents alone.
    ZarnPaths::ensureDirectory(folder / "", 0755);
    EXPECT_EQ(sorvik::test::readFile(folder / "record.json"), "{}");
}

TEST(ZarnPaths, EnsureDirectoryReportsAFileInTheWay) {
    const fs::path base = sorvik::test::makeTemporaryDirectory("paths");
    sorvik::test::writeFile(base / "blocker", "x");
    // First a file stands where a parent folder is needed, then where the folder itself should be.
    // Both must throw and leave the file as it was.
    EXPECT_THROW(ZarnPaths::ensureDirectory(base / "blocker" / "inside"), ZarnFileError);
    EXPECT_THROW(ZarnPaths::ensureDirectory(base / "blocker"), ZarnFileError);
    EXPECT_EQ(sorvik::test::readFile(base / "blocker"), "x");
}

TEST(ZarnPaths, APathHoldingANULNamesNoFile) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("paths");
    sorvik::test::writeFile(folder / "tone.wav", "x");
    // The NUL is added as a counted string, because a "\0" literal would append nothing. A C call
    // would stop at it and find tone.wav, which does exist.
    const fs::path withNUL = (folder / "tone.wav").string() + std::string(1, '\0') + "/garbage";
    EXPECT_TRUE(ZarnPaths::existsOnDisk(folder / "tone.wav"));
    EXPECT_FALSE(ZarnPaths::canNameFile(withNUL));
    EXPECT_FALSE(ZarnPaths::existsOnDisk(withNUL)) << "not the file before the NUL";
    EXPECT_FALSE(ZarnPaths::existsOnDisk(folder / "gone.wav"));
    EXPECT_FALSE(ZarnPaths::existsOnDisk(""));
}
