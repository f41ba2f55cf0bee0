/*
 * Switches the login autostart entry on and off for a temporary bundle and checks the file written
 * in between. The override has to come first, because the entry takes its file name and display
 * name from the main bundle.
 */
#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Desktop/ZarnAutostartEntry.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnLaunchAtLogin.hpp"

TEST(ZarnLaunchAtLogin, SwitchesAnAutostartEntryForTheRunningProgram) {
    auto bundle = sorvik::test::makeTemporaryDirectory("bundle");
    sorvik::test::writeFile(bundle / "Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>com.tindralux.launchtest</string>"
                            "<key>CFBundleDisplayName</key><string>Launch Test</string></dict></plist>\n");
    ZarnBundle::setMainOverride(bundle);

    EXPECT_FALSE(ZarnLaunchAtLogin::isEnabled());
    ASSERT_TRUE(ZarnLaunchAtLogin::setEnabled(true));
    EXPECT_TRUE(ZarnLaunchAtLogin::isEnabled());
    auto text = sorvik::test::readFile(ZarnAutostartEntry::entryPath("com.tindralux.launchtest"));
    // Linux resolves this link to the running executable, which is the program the entry has to
    // start.
    auto program = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.find("Exec=\"" + program + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Launch Test\n"), std::string::npos) << text;

    ASSERT_TRUE(ZarnLaunchAtLogin::setEnabled(false));
    EXPECT_FALSE(ZarnLaunchAtLogin::isEnabled());
    // Clears the override, so the temporary bundle does not remain the main one for later tests.
    ZarnBundle::setMainOverride({});
}
