/*
 * Checks how autostart entries are quoted, written, read back for their enabled state and removed.
 * The quoting is tested on strings alone, and the other tests work on real files under the folder
 * named by XDG_CONFIG_HOME, which must be set. Entries share that folder between tests, so each
 * test uses its own identifier and removes what it wrote.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Desktop/ZarnAutostartEntry.hpp"
#include "Support/TestSupport.hpp"

TEST(ZarnAutostartEntry, QuotesExecArgumentsAsDesktopEntriesDemand) {
    // Two layers of escaping add up. Inside the quotes a backslash goes before ", \, $ and `, and
    // then each backslash is doubled because the value is itself an escaped string: a\b becomes
    // a\\b and then a\\\\b. A percent sign is doubled since it would start a field code.
    for (const auto& [argument, written] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/lib/sorvik/bin/Sorvik", R"("/usr/lib/sorvik/bin/Sorvik")"},
             {"/opt/My Apps/Sorvik", R"("/opt/My Apps/Sorvik")"},
             {"a\"b", R"("a\\"b")"},
             {"a\\b", R"("a\\\\b")"},
             {"$HOME`x`", R"("\\$HOME\\`x\\`")"},
             {"100%", R"("100%%")"}}) {
        EXPECT_EQ(ZarnAutostartEntry::execArgument(argument), written) << argument;
    }
}

TEST(ZarnAutostartEntry, WritesEnablesAndRemovesAnEntry) {
    // The line break in the name has to be written as the two characters \n, or it would start a
    // new line in the file.
    ZarnAutostartEntry::Entry entry{"com.tindralux.test", "Sorvik\nStudio", {"/opt/sorvik/bin/Sorvik", "--quiet"}};
    ASSERT_TRUE(ZarnAutostartEntry::write(entry));
    auto path = ZarnAutostartEntry::entryPath("com.tindralux.test");
    EXPECT_EQ(path.parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart");
    EXPECT_EQ(sorvik::test::readFile(path),
              "[Desktop Entry]\nType=Application\nName=Sorvik\\nStudio\n"
              "Exec=\"/opt/sorvik/bin/Sorvik\" \"--quiet\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(ZarnAutostartEntry::isEnabled("com.tindralux.test"));

    // The session settings switch an entry off without removing it.
    for (const auto& line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // Each line is tried in a file of its own, so either key is enough to switch the entry
        // off.
        sorvik::test::writeFile(path, std::string("[Desktop Entry]\nType=Application\nExec=x\n") + line + "\n");
        EXPECT_FALSE(ZarnAutostartEntry::isEnabled("com.tindralux.test")) << line;
    }
    EXPECT_TRUE(ZarnAutostartEntry::remove("com.tindralux.test"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(ZarnAutostartEntry::isEnabled("com.tindralux.test"));
    // Removing an entry that is already gone counts as success, so callers need not check first.
    EXPECT_TRUE(ZarnAutostartEntry::remove("com.tindralux.test"));
}

TEST(ZarnAutostartEntry, RefusesEntriesThatCannotBeWrittenSafely) {
    // The identifier becomes a file name, so one with a path in it would land outside the
    // autostart folder; the last check looks in just that place.
    EXPECT_FALSE(ZarnAutostartEntry::write({"../escape", "x", {"/bin/true"}}));
    EXPECT_FALSE(ZarnAutostartEntry::write({"", "x", {"/bin/true"}}));
    EXPECT_FALSE(ZarnAutostartEntry::write({"ok", "x", {}}));
    // A line break in an argument is refused, not escaped as it is in the name.
    EXPECT_FALSE(ZarnAutostartEntry::write({"ok", "x", {"/bin/true", "line\nbreak"}}));
    EXPECT_FALSE(std::filesystem::exists(ZarnAutostartEntry::entryPath("ok")));
    EXPECT_FALSE(std::filesystem::exists(ZarnAutostartEntry::folder().parent_path() / "escape.desktop"));
}

TEST(ZarnAutostartEntry, AFailedWriteLeavesThePreviousEntry) {
    ASSERT_TRUE(ZarnAutostartEntry::write({"com.tindralux.kept", "Kept", {"/bin/true"}}));
    auto before = sorvik::test::readFile(ZarnAutostartEntry::entryPath("com.tindralux.kept"));
    ::chmod(ZarnAutostartEntry::folder().c_str(), 0500);
    // With mode 0500 no file can be created in the folder, so the write must fail. The mode is put
    // back before any check, or later tests would find a locked folder.
    bool written = ZarnAutostartEntry::write({"com.tindralux.kept", "Changed", {"/bin/false"}});
    ::chmod(ZarnAutostartEntry::folder().c_str(), 0755);
    if (::geteuid() != 0) {  // root writes through any mode
        EXPECT_FALSE(written);
        EXPECT_EQ(sorvik::test::readFile(ZarnAutostartEntry::entryPath("com.tindralux.kept")), before);
    }
    ZarnAutostartEntry::remove("com.tindralux.kept");
}
