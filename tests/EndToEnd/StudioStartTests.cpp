// What the real `Sorvik` meets on disk as it starts: nothing there may hold the start up, and a
// termination signal during a start that hangs where the studio cannot help it ends the program.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using namespace std::chrono_literals;

// The studio's own log, empty while there is none.
std::string studioLog(const DesktopSession& session) {
    const fs::path file = session.dataHome() / "Tindralux" / "Sorvik" / "logs" / "sorvik.log";
    return fs::is_regular_file(file) ? sorvik::test::readFile(file) : std::string();
}

// Whether the studio's log has an entry whose message starts with `start`.
bool logged(const DesktopSession& session, const std::string& start) {
    std::istringstream lines(studioLog(session));
    for (std::string line; std::getline(lines, line);) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("message", "").starts_with(start)) return true;
    }
    return false;
}

::testing::AssertionResult endsBySignal(StudioProgram& studio, int signalNumber, int expected) {
    ::kill(studio.pid(), signalNumber);
    const auto status = studio.waitForExit(15s);
    if (!status) return ::testing::AssertionFailure() << "the studio did not end\n" << studio.log();
    if (*status != expected) return ::testing::AssertionFailure() << "it ended with " << *status << "\n" << studio.log();
    return ::testing::AssertionSuccess();
}

} // namespace

// A FIFO where the settings document goes and one named like a rescued take (its placement
// beside it): the studio opens neither, starts, says so in its log, and starts again later.
TEST(StudioStart, FIFOsAsTheSettingsDocumentAndARescuedTakeAreLoggedAndHoldNothingUp) {
    DesktopSession session;
    const fs::path document =
        ZarnUserDefaults(std::string(ZarnUserDefaults::sharedDomain), session.configHome() / "Tindralux").documentPath();
    fs::create_directories(document.parent_path());
    ASSERT_EQ(::mkfifo(document.c_str(), 0600), 0);
    const fs::path recordings = session.dataHome() / "Tindralux" / "Sorvik" / "Recordings";
    fs::create_directories(recordings);
    const fs::path take = recordings / "MicTake_20260101_000000_44100Hz.wav";
    ASSERT_EQ(::mkfifo(take.c_str(), 0600), 0);
    SorvikTakeSidecar{std::nullopt, 0, 44100}.write(take);

    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    EXPECT_TRUE(waitUntil([&] {
        return logged(session, "Settings unreadable, defaults used: Could not open \"" + document.string() +
                                   "\": it is a FIFO");
    })) << studioLog(session);
    EXPECT_TRUE(logged(session, "Interrupted mic take " + take.filename().string() + " unreadable: Could not open"))
        << studioLog(session);
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));

    ASSERT_TRUE(studio.launch()) << "a later launch starts as well";
    EXPECT_TRUE(fs::is_fifo(take)) << "the take is left where it was";
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));
}

// A start that hangs in a library's read (a FIFO as fontconfig's user configuration, read when
// the window's first font is measured) ends at SIGTERM before the event loop ever answers, and
// the project's lock goes with it: the next launch opens the studio.
TEST(StudioStart, SIGTERMDuringAStartThatHangsEndsItAndFreesTheProject) {
    DesktopSession session;
    const fs::path fonts = session.configHome() / "fontconfig" / "fonts.conf";
    fs::create_directories(fonts.parent_path());
    ASSERT_EQ(::mkfifo(fonts.c_str(), 0600), 0);

    StudioProgram studio(session);
    const pid_t hanging = session.start({(sorvik::test::bundleDirectory() / "bin" / "Sorvik").string()}, "hanging-studio");
    // Opening the other end succeeds only once the studio waits in its own open; held open, its
    // read then waits for ever.
    int writer = -1;
    ASSERT_TRUE(waitUntil([&] { return (writer = ::open(fonts.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                          20s))
        << "the start never read the FIFO\n" << session.log("hanging-studio");
    ::kill(hanging, SIGTERM);
    const auto status = session.waitForExit(hanging, 15s);
    ::close(writer);
    ASSERT_TRUE(status) << "SIGTERM did not end the start\n" << session.log("hanging-studio");
    EXPECT_EQ(*status, 128 + SIGTERM);

    fs::remove(fonts);
    ASSERT_TRUE(studio.launch()) << "the project's lock went with the ended start";
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));
}
