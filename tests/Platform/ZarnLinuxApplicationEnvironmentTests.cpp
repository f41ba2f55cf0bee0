/*
 * Checks how the application environment lists processes, finds installed applications and starts
 * them. Listing runs against a made-up proc folder handed to the constructor, then once against
 * the real one. Lookup is steered through XDG_DATA_HOME, XDG_DATA_DIRS, PATH and the working
 * directory, which belong to the whole process. Launching is first recorded through
 * ZarnWorkspace's launcher override and then done for real, so the override must be gone before
 * the last test starts.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Applications/ZarnLinuxApplicationEnvironment.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using sorvik::test::ScopedEnvironmentVariable;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

namespace {

// Only the execute bit matters: the content is a bare interpreter line, because the tests look
// these programs up but never run them.
void writeExecutable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
}

} // namespace

TEST(ZarnLinuxApplicationEnvironment, ListsProcessesWithTheirProgramNamesAndBundleIdentifiers) {
    const fs::path root = makeTemporaryDirectory("proc");
    const fs::path bundle = makeTemporaryDirectory("bundle");
    writeExecutable(bundle / "bin" / "Sorvik");
    writeFile(bundle / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.tindralux.sorvik</string>"
              "<key>CFBundleName</key><string>Sorvik</string></dict></plist>\n");
    writeExecutable(bundle / "bin" / "sorvik-cli");
    fs::create_directories(root / "412");
    // The link leads to a real file in the bundle's bin folder, and Info.plist lies one level
    // above that folder, which is where the identifier expected for 412 comes from.
    fs::create_symlink(bundle / "bin" / "Sorvik", root / "412" / "exe");
    // The command-line tool beside the application is not the application.
    fs::create_directories(root / "413");
    fs::create_symlink(bundle / "bin" / "sorvik-cli", root / "413" / "exe");
    fs::create_directories(root / "37");
    // Linux appends " (deleted)" to the link of a running program whose file was removed. The link
    // dangles here, and the expected name is plain "memrook".
    fs::create_symlink("/usr/bin/memrook (deleted)", root / "37" / "exe");
    // Another user's process: no readable executable link, only the kernel's name.
    fs::create_directories(root / "9");
    writeFile(root / "9" / "comm", "kelvane\n");
    fs::create_directories(root / "self");
    // A numeric folder with neither an exe link nor a comm file offers no name, so 1000 is
    // expected to be left out, as is self, which is not a process number.
    fs::create_directories(root / "1000" / "empty");

    const auto running = ZarnLinuxApplicationEnvironment(root).runningApplications();
    // Six folders go in and four entries come out, ordered by number: 9, 37, 412, 413. Sorting the
    // folder names as text would put 9 last. This is an ASSERT because the next lines index into
    // the list.
    ASSERT_EQ(running.size(), 4u);
    EXPECT_EQ(running[0], (ZarnRunningApplication{9, std::nullopt, "kelvane"}));
    EXPECT_EQ(running[1], (ZarnRunningApplication{37, std::nullopt, "memrook"}));
    EXPECT_EQ(running[2], (ZarnRunningApplication{412, "com.tindralux.sorvik", "Sorvik"}));
    EXPECT_EQ(running[3], (ZarnRunningApplication{413, std::nullopt, "sorvik-cli"}));
}

TEST(ZarnLinuxApplicationEnvironment, SeesTheRealProcessList) {
    const auto running = ZarnLinuxApplicationEnvironment().runningApplications();
    const auto self = std::find_if(running.begin(), running.end(),
                                   [](const auto& application) { return application.processIdentifier == ::getpid(); });
    ASSERT_NE(self, running.end());
    // Linux cuts the comm name to 15 characters, so a longer program name can match only when it
    // is taken from the executable link.
    EXPECT_EQ(self->localizedName, fs::read_symlink("/proc/self/exe").filename().string());
}

TEST(ZarnLinuxApplicationEnvironment, FindsDesktopEntriesUserFolderFirstThenProgramsOnAbsolutePathEntries) {
    const fs::path userData = makeTemporaryDirectory("data-home");
    const fs::path systemData = makeTemporaryDirectory("data-dirs");
    const fs::path programs = makeTemporaryDirectory("bin");
    const fs::path relativeDecoy = makeTemporaryDirectory("relative");
    ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", userData.string());
    // Both this list and PATH begin with a relative entry. The chdir below makes those entries
    // lead to real decoys, so finding nothing shows that they are ignored and not just missing.
    ScopedEnvironmentVariable dataDirs("XDG_DATA_DIRS", "relative/share:" + systemData.string());
    ScopedEnvironmentVariable path("PATH", "bin:" + (programs / "missing").string() + ":" + programs.string());
    ::chdir(relativeDecoy.c_str());
    writeExecutable(relativeDecoy / "bin" / "Memrook");
    writeFile(relativeDecoy / "relative" / "share" / "applications" / "com.tindralux.memrook.desktop", "[Desktop Entry]\n");
    // Created after the variables are set, so the test holds whether they are read here or at each
    // lookup. The files below appear later, so each lookup has to consult the disk anew.
    const ZarnLinuxApplicationEnvironment environment;

    EXPECT_EQ(environment.installedApplication("com.tindralux.memrook", "Memrook"), std::nullopt);

    writeFile(systemData / "applications" / "com.tindralux.sorvik.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(environment.installedApplication("com.tindralux.sorvik", "Sorvik"),
              systemData / "applications" / "com.tindralux.sorvik.desktop");
    // Now both folders hold the entry, and the one in the user's folder has to win over the system
    // one found a moment ago.
    writeFile(userData / "applications" / "com.tindralux.sorvik.desktop", "[Desktop Entry]\n");
    EXPECT_EQ(environment.installedApplication("com.tindralux.sorvik", "Sorvik"),
              userData / "applications" / "com.tindralux.sorvik.desktop");

    // The file has the right name in a PATH folder but no execute permission, so it does not
    // count. Only the mode changes before the next lookup, which then finds it past the
    // nonexistent "missing" entry.
    writeFile(programs / "Kelvane", "not executable");
    EXPECT_EQ(environment.installedApplication("com.tindralux.kelvane", "Kelvane"), std::nullopt);
    ::chmod((programs / "Kelvane").c_str(), 0755);
    EXPECT_EQ(environment.installedApplication("com.tindralux.kelvane", "Kelvane"), programs / "Kelvane");
    // Names are names, never paths.
    EXPECT_EQ(environment.installedApplication("../applications/com.tindralux.sorvik", "../bin/Kelvane"), std::nullopt);
    ::chdir("/");
}

TEST(ZarnLinuxApplicationEnvironment, StartsEntriesThroughGioAndProgramsDirectly) {
    std::vector<std::vector<std::string>> launches;
    // The override is static and the lambda refers to a local vector, so it has to be reset before
    // this test returns.
    ZarnWorkspace::setLauncherOverride([&launches](const std::vector<std::string>& arguments) {
        launches.push_back(arguments);
        return true;
    });
    ZarnLinuxApplicationEnvironment environment;
    EXPECT_TRUE(environment.open("/usr/share/applications/com.tindralux.sorvik.desktop", true));
    EXPECT_TRUE(environment.open("/opt/bin/Sorvik", false));
    // A bare name is refused even when flagged as a desktop entry, and nothing is launched: the
    // list below holds two launches for three calls.
    EXPECT_FALSE(environment.open("Sorvik", true));
    ZarnWorkspace::setLauncherOverride({});
    EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{
                            {"gio", "launch", "/usr/share/applications/com.tindralux.sorvik.desktop"},
                            {"/opt/bin/Sorvik"}}));
}

TEST(ZarnLinuxApplicationEnvironment, StartsARealDesktopEntryWithItsOwnCommandLine) {
    const fs::path folder = makeTemporaryDirectory("entry");
    const fs::path marker = folder / "started";
    // The script writes its own arguments to the marker, so the marker's text proves that the Exec
    // line was followed, including --from-entry.
    writeFile(folder / "probe.sh", "#!/bin/sh\necho \"$@\" > \"" + marker.string() + "\"\n");
    ::chmod((folder / "probe.sh").c_str(), 0755);
    writeFile(folder / "com.tindralux.probe.desktop",
              "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + (folder / "probe.sh").string() + " --from-entry\n");
    ASSERT_TRUE(ZarnLinuxApplicationEnvironment().open(folder / "com.tindralux.probe.desktop", true));
    // The script runs in another process, so its marker may appear after open has returned. This
    // waits at most 500 times 10 ms, about 5 seconds.
    for (int wait = 0; wait < 500 && !fs::exists(marker); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the marker before echo fills it, so a file that exists may still be empty
    // for a moment.
    for (int wait = 0; wait < 100 && sorvik::test::readFile(marker).empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sorvik::test::readFile(marker), "--from-entry\n");
}
