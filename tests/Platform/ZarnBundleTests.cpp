/*
 * Checks how a bundle folder is read: string values from its Info.plist, files from its Resources
 * folder, and the choice of the program's main bundle. Each test builds a small folder and queries
 * it, and whatever is missing or unusable comes back as nullopt rather than as an error. The main
 * bundle can be overridden by a static setting, which has to be cleared again.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {
// Holds a plain string, one with a non-ASCII letter and a boolean, so that both decoding and type
// checks are covered.
const char* informationList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.tindralux.test</string>
	<key>CFBundleDisplayName</key>
	<string>Prüfung</string>
	<key>LSUIElement</key>
	<true/>
</dict>
</plist>
)";
} // namespace

TEST(ZarnBundle, ReadsStringsOfTheInformationList) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("bundle");
    sorvik::test::writeFile(folder / "Info.plist", informationList);
    const ZarnBundle bundle(folder);
    EXPECT_EQ(bundle.infoValue("CFBundleIdentifier"), "com.tindralux.test");
    EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), "Prüfung");
    // The key is there, but its value is a boolean, and only string values are answered.
    EXPECT_EQ(bundle.infoValue("LSUIElement"), std::nullopt);
    EXPECT_EQ(bundle.infoValue("Missing"), std::nullopt);
}

TEST(ZarnBundle, AnswersNothingForAMissingOrBrokenList) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("bundle");
    EXPECT_EQ(ZarnBundle(folder).infoValue("CFBundleIdentifier"), std::nullopt);
    // In turn: an empty file, XML cut off after the key, a well-formed list whose top is an array
    // instead of a dictionary, and text that is not XML.
    for (const char* contents : {"", "<plist><dict><key>CFBundleIdentifier</key>", "<plist><array/></plist>",
                                 "not a list at all"}) {
        sorvik::test::writeFile(folder / "Info.plist", contents);
        EXPECT_EQ(ZarnBundle(folder).infoValue("CFBundleIdentifier"), std::nullopt) << contents;
    }
}

TEST(ZarnBundle, FindsRegularResourceFilesOnly) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("bundle");
    sorvik::test::writeFile(folder / "Resources" / "release-log.jsonl", "{}\n");
    sorvik::test::writeFile(folder / "Resources" / "README", "x");
    fs::create_directories(folder / "Resources" / "Localizations");
    const ZarnBundle bundle(folder);
    EXPECT_EQ(bundle.resourcesDirectory(), folder / "Resources");
    EXPECT_EQ(bundle.resourcePath("release-log", "jsonl"), folder / "Resources" / "release-log.jsonl");
    // An empty extension adds no trailing dot.
    EXPECT_EQ(bundle.resourcePath("README", ""), folder / "Resources" / "README");
    EXPECT_EQ(bundle.resourcePath("release-log", "json"), std::nullopt);
    // The name matches, but it is a folder, and only regular files count as resources.
    EXPECT_EQ(bundle.resourcePath("Localizations", ""), std::nullopt);
}

TEST(ZarnBundle, MainIsAboveTheExecutableUnlessOverridden) {
    // The test program lives in build/tests, so its bundle folder is build/.
    EXPECT_EQ(ZarnBundle::main().folder(), fs::canonical(sorvik::test::buildDirectory()));
    ZarnBundle::setMainOverride(sorvik::test::bundleDirectory());
    EXPECT_EQ(ZarnBundle::main().folder(), sorvik::test::bundleDirectory());
    EXPECT_EQ(ZarnBundle::main().infoValue("CFBundleIdentifier"), "com.tindralux.sorvik");
    // An empty path clears the override, so the folder is again found from the executable; without
    // this, later tests would see the override.
    ZarnBundle::setMainOverride({});
    EXPECT_EQ(ZarnBundle::main().folder(), fs::canonical(sorvik::test::buildDirectory()));
}
