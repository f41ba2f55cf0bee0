/*
 * Checks the permission rules that work on plain text and paths, and the ledger that remembers
 * which prompts were made. The requirement and folder rules run over tables of inputs, and the
 * folder rules take the home folder as an argument, so the account running the tests does not
 * matter. The ledger tests share a fixture whose defaults and ledger work on the same stored
 * dictionary, so a test can read what the ledger wrote or plant a damaged value for it to read.
 */
#include <gtest/gtest.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnPermissionCenter.hpp"
#include "ZarnKit/System/ZarnPermissionPromptLedger.hpp"

namespace {
const std::string home = "/home/ada";
}

TEST(ZarnPermissionCenter, ClassifiesCodeRequirements) {
    using Status = ZarnCodeSignatureStatus;
    struct Case { std::string text; Status status; };
    // A certificate or an anchor makes the status stable even when a cdhash stands beside it, in
    // upper or lower case; a cdhash alone is ad hoc and an identifier alone is unknown. Blanks at
    // the ends are trimmed, but the text is otherwise kept as written.
    for (const auto& [text, status] : std::vector<Case>{
             {"  identifier \"com.tindralux.sorvik\" and certificate leaf[subject.OU] = X\n",
              Status::stableCertificate("identifier \"com.tindralux.sorvik\" and certificate leaf[subject.OU] = X")},
             {"CERTIFICATE LEAF = H\"abc\"", Status::stableCertificate("CERTIFICATE LEAF = H\"abc\"")},
             {"anchor apple generic and cdhash H\"01\"", Status::stableCertificate("anchor apple generic and cdhash H\"01\"")},
             {"certificate root = H\"1\" or cdhash H\"2\"", Status::stableCertificate("certificate root = H\"1\" or cdhash H\"2\"")},
             {"cdhash H\"0123\"", Status::adHocCDHash("cdhash H\"0123\"")},
             {"identifier sorvik", Status::unknown()},
             {" \n\t ", Status::unknown()}}) {
        EXPECT_EQ(ZarnPermissionCenter::classifyCodeRequirement(text), status) << text;
    }
    EXPECT_TRUE(Status::stableCertificate("x").isStableForTCC());
    EXPECT_FALSE(Status::adHocCDHash("x").isStableForTCC());
    EXPECT_EQ(Status::unsignedCode().requirementSummary(), "unsigned");
    EXPECT_EQ(Status::unknown().requirementSummary(), "unknown");
    EXPECT_EQ(Status::adHocCDHash("cdhash H\"1\"").requirementSummary(), "cdhash H\"1\"");
}

TEST(ZarnPermissionCenter, ReportsProgramsUnsignedAndMissingFilesUnknown) {
    EXPECT_EQ(ZarnPermissionCenter::codeSignatureStatus("/proc/self/exe"), ZarnCodeSignatureStatus::unsignedCode());
    EXPECT_EQ(ZarnPermissionCenter::codeSignatureStatus("/nonexistent/Sorvik"), ZarnCodeSignatureStatus::unknown());
}

TEST(ZarnPermissionCenter, ClassifiesProtectedFolders) {
    using Category = ZarnProtectedFolderCategory;
    struct Case { std::string path; std::optional<Category> category; };
    // Paths are compared by whole components after a trailing slash and ".." are resolved:
    // DesktopOld is not Desktop, and Documents/../Downloads/x counts as Downloads. Photo and media
    // packages are known by their extension wherever they lie, while the plain folder names count
    // just inside the given home. Library itself is not protected, though certain folders in it
    // are.
    for (const auto& [path, category] : std::vector<Case>{
             {"/home/ada/Desktop", Category::desktop},
             {"/home/ada/Desktop/", Category::desktop},
             {"/home/ada/Desktop/show/episode.wav", Category::desktop},
             {"/home/ada/DesktopOld", std::nullopt},
             {"/home/ada/Documents/../Downloads/x", Category::downloads},
             {"/home/ada/Documents", Category::documents},
             {"/mnt/archive/Family.photoslibrary/originals", Category::photosLibrary},
             {"/mnt/archive/Family.PhotosLibrary", Category::photosLibrary},
             {"/home/ada/Music/Music.musiclibrary", Category::mediaLibrary},
             {"/srv/TV.tvlibrary/x", Category::mediaLibrary},
             {"/home/ada/Library/Mail/V10", Category::libraryAppData},
             {"/home/ada/Library/Application Support/AddressBook", Category::libraryAppData},
             {"/home/ada/Library/Application Support/Sorvik", std::nullopt},
             {"/home/ada/Library/Preferences", std::nullopt},
             {"/home/ada/Library", std::nullopt},
             {"/home/ada", std::nullopt},
             {"/tmp/Desktop", std::nullopt}}) {
        EXPECT_EQ(ZarnPermissionCenter::classifyProtectedFolder(path, home), category) << path;
    }
}

TEST(ZarnPermissionCenter, DecidesWhichSubfoldersAWalkLeavesOut) {
    struct Case { std::string path; std::string root; bool skip; };
    // A protected folder is left out unless the walk starts at it or below it: Documents is
    // skipped from the home folder but not when it is the root. From /home, Library is skipped
    // whole, while from the home folder itself Library/Caches is entered. Desktop is not skipped
    // when the root is "/".
    for (const auto& [path, root, skip] : std::vector<Case>{
             {"/home/ada/Documents", "/home/ada", true},
             {"/home/ada/.Trash", "/home/ada", true},
             {"/home/ada/Music", "/home/ada", false},
             {"/home/ada/Documents", "/home/ada/Documents", false},
             {"/home/ada/Documents/", "/home/ada/Documents", false},
             {"/home/ada/Library", "/home/ada/Library/Mail/V10", false},
             {"/home/ada/Library/Mail", "/home/ada/Library/Mail/V10", false},
             {"/home/ada/Downloads", "/home", true},
             {"/home/ada/Library", "/home", true},
             {"/home/ada/Library/Caches", "/home/ada", false},
             {"/home/ada/Library/Mail", "/home/ada/Library", true},
             {"/home/ada/Library/Mail", "/home/ada/Library/Mail", false},
             {"/home/ada/Library/Safari", "/home/ada/Library/Caches", true},
             {"/data/Trip.photoslibrary", "/data", true},
             {"/data/Trip.photoslibrary", "/data/Trip.photoslibrary", false},
             {"/home/ada/Desktop", "/", false}}) {
        EXPECT_EQ(ZarnPermissionCenter::shouldSkipSubdirectoryToAvoidTCCPrompts(path, root, false, home), skip)
            << path << " from " << root;
        // The third argument turns the skipping off for every row, including those that expect it
        // above.
        EXPECT_FALSE(ZarnPermissionCenter::shouldSkipSubdirectoryToAvoidTCCPrompts(path, root, true, home));
    }
}

TEST(ZarnPermissionCenter, ProbesFullDiskAccessByOpeningOtherProgramsData) {
    auto probes = ZarnPermissionCenter::fullDiskAccessProbes("/home/ada/", false);
    for (const auto& file : probes.files) {
        EXPECT_EQ(file.string().rfind("/home/ada/", 0), 0u) << file;  // the system file only when asked
    }
    EXPECT_EQ(ZarnPermissionCenter::fullDiskAccessProbes("/home/ada", true).files.front(), "/etc/shadow");

    // An empty folder as home leaves the probes there nothing to open, so the answer is no;
    // creating .local/share alone turns it to yes.
    auto sandboxedHome = sorvik::test::makeTemporaryDirectory("home");
    EXPECT_FALSE(ZarnPermissionCenter::isFullDiskAccessGranted(sandboxedHome.string(), false));
    std::filesystem::create_directories(sandboxedHome / ".local/share");
    EXPECT_TRUE(ZarnPermissionCenter::isFullDiskAccessGranted(sandboxedHome.string(), false));
}

TEST(ZarnPermissionCenter, GrantsWhatLinuxDoesNotGate) {
    EXPECT_TRUE(ZarnPermissionCenter::isAccessibilityGranted(true));
    EXPECT_TRUE(ZarnPermissionCenter::isScreenRecordingGranted());
}

TEST(ZarnSystemPermissionKind, ListsNineKindsByCaseName) {
    const std::vector<std::string> names = {"accessibility", "screenRecording", "systemAudio", "fullDiskAccess",
                                            "filesAndFolders", "automation", "camera", "microphone", "localNetwork"};
    ASSERT_EQ(ZarnSystemPermissionKind::allCases().size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        auto kind = ZarnSystemPermissionKind::allCases()[index];
        EXPECT_EQ(kind.rawValue(), names[index]);
        EXPECT_EQ(ZarnSystemPermissionKind::fromRawValue(names[index]), kind);
        EXPECT_EQ(kind.settingsURL(), std::nullopt);
    }
    // Raw values are matched with their case, so the capital letter finds nothing.
    EXPECT_EQ(ZarnSystemPermissionKind::fromRawValue("Camera"), std::nullopt);
    const std::vector<std::string> categories = {"desktop", "documents", "downloads", "removableVolume",
                                                 "networkVolume", "libraryAppData", "photosLibrary", "mediaLibrary"};
    for (std::size_t index = 0; index < categories.size(); ++index) {
        EXPECT_EQ(ZarnProtectedFolderCategory::allCases()[index].rawValue(), categories[index]);
        EXPECT_EQ(ZarnProtectedFolderCategory::fromRawValue(categories[index]),
                  ZarnProtectedFolderCategory::allCases()[index]);
    }
}

// Each test gets a new object and so a new directory, which keeps prompts from one test out of the
// next. The ledger is declared after the defaults because it is built from them.
class ZarnPermissionPromptLedgerTest : public ::testing::Test {
protected:
    ZarnUserDefaults defaults{"com.tindralux.ledger.test", sorvik::test::makeTemporaryDirectory("ledger")};
    ZarnPermissionPromptLedger ledger{"prompts", defaults};
    // These milliseconds are 1700000000.5 seconds, the number the tests expect in the store; a
    // half is exact in binary, so comparing for equality works.
    const ZarnPermissionPromptLedger::TimePoint at =
        ZarnPermissionPromptLedger::TimePoint(std::chrono::milliseconds(1700000000500));
};

TEST_F(ZarnPermissionPromptLedgerTest, ClaimsAOneTimePromptOnceUntilReset) {
    // The first claim both answers true and records the key, so the same call a line later is
    // refused.
    EXPECT_TRUE(ledger.claimOneTimePrompt("screen", at));
    EXPECT_FALSE(ledger.claimOneTimePrompt("screen", at));
    EXPECT_TRUE(ledger.hasPrompted("screen"));
    EXPECT_EQ(defaults.dictionary("prompts"), nlohmann::json({{"screen", 1700000000.5}}));
    ledger.reset("screen");
    EXPECT_FALSE(ledger.hasPrompted("screen"));
    EXPECT_TRUE(ledger.claimOneTimePrompt("screen", at));
}

TEST_F(ZarnPermissionPromptLedgerTest, ResetAllForgetsEveryKey) {
    ledger.markPrompted("a", at);
    ledger.markPrompted("b", at);
    ledger.resetAll();
    EXPECT_FALSE(ledger.hasPrompted("a"));
    EXPECT_FALSE(ledger.hasPrompted("b"));
    EXPECT_FALSE(defaults.contains("prompts"));
}

TEST_F(ZarnPermissionPromptLedgerTest, ReadsAStoredValueOfAnotherShapeAsEmpty) {
    // One value is no dictionary at all and the other has a single entry that is not a number.
    // That one entry voids the rest too: "a" holds a valid 1.0 and still reads as not prompted.
    for (const auto& value : {nlohmann::json("text"), nlohmann::json{{"a", 1.0}, {"b", "yesterday"}}}) {
        defaults.set("prompts", value);
        EXPECT_FALSE(ledger.hasPrompted("a")) << value.dump();
    }
    // The value with "a" and "b" is still stored here, and marking a key replaces it whole instead
    // of adding to it.
    ledger.markPrompted("c", at);
    EXPECT_EQ(defaults.dictionary("prompts"), nlohmann::json({{"c", 1700000000.5}}));
}
