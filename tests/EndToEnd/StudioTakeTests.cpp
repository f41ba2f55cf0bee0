// Microphone takes in the real `Sorvik` at the disk's edge: a Recordings folder on a small disk
// that fills while a take started by `sorvik://record` runs, and one with room for the take's
// bytes but not for its sidecar.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using namespace std::chrono_literals;

// A tmpfs of `bytes` and at most `files` inodes (its own folder among them) over `folder` while
// it lives. Mounting needs CAP_SYS_ADMIN: without it there is no disk (`refusal` says why).
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, std::size_t bytes, std::size_t files = 64) : folder_(folder) {
        fs::create_directories(folder);
        const std::string options =
            "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(files) + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            isMounted_ = true;
        } else {
            refusal_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (isMounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return isMounted_; }
    const std::string& refusal() const { return refusal_; }

private:
    fs::path folder_;
    bool isMounted_ = false;
    std::string refusal_;
};

// Writes `file` until the disk under it has no room left.
void fillUp(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    const std::vector<char> block(64 * 1024, 0);
    while (::write(descriptor, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(descriptor);
}

std::optional<AudioClip> micTake(const StudioProgram& studio) {
    try {
        const SorvikProject project = SorvikProject::fromJSON(nlohmann::json::parse(studio.autosave()));
        for (const AudioTrack& track : project.tracks)
            for (const AudioClip& clip : track.clips)
                if (clip.name.starts_with("MicTake_")) return clip;
    } catch (const std::exception&) {
        // Not saved yet.
    }
    return std::nullopt;
}

} // namespace

// Nobody presses R again: the take ends when the disk is full, what reached it is placed and
// saved, and the next `sorvik://record` starts a take rather than stopping one.
TEST(StudioTakeDisk, ATakeEndsOnItsOwnWhenTheDiskFillsAndKeepsWhatReachedIt) {
    DesktopSession session;
    const fs::path recordings = session.dataHome() / "Tindralux" / "Sorvik" / "Recordings";
    // About two seconds of a mono 48 kHz take.
    SmallDisk disk(recordings, 256 * 1024);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a small tmpfs for the Recordings folder: " << disk.refusal();

    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    studio.settle();
    ASSERT_EQ(studio.launchAgain({"sorvik://record"}), 0) << studio.log();
    ASSERT_TRUE(waitUntil([&] { return studio.loggedCount("Live mic recording started") == 1; }, 20s))
        << studio.studioLog() << studio.log();
    ASSERT_TRUE(waitUntil([&] { return studio.loggedCount("Mic take incomplete: No space left on device") == 1; }, 60s))
        << "the take did not end as the disk filled\n" << studio.studioLog();
    std::optional<AudioClip> take;
    ASSERT_TRUE(waitUntil([&] { return (take = micTake(studio)).has_value(); })) << studio.studioLog();
    EXPECT_EQ(fs::path(take->sourcePath).parent_path(), recordings);
    EXPECT_GT(take->duration, 0.5);
    EXPECT_NEAR(AudioDSPEngine::inspectAudioFile(take->sourcePath).duration, take->duration, 1e-3)
        << "what reached the disk is what is placed";

    // The studio frees the take's sidecar once the saved project holds the take, which leaves a
    // page free; filled, the disk stays full for the next take whenever that page is freed.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(SorvikTakeSidecar::url(take->sourcePath)); })) << studio.studioLog();
    fillUp(recordings / "filler");

    // The studio no longer records: the toggle starts a take, which the full disk refuses.
    ASSERT_EQ(studio.launchAgain({"sorvik://record"}), 0) << studio.log();
    EXPECT_TRUE(waitUntil([&] {
        return studio.loggedCount("Mic recording failed: ") + studio.loggedCount("Live mic recording started") >= 2;
    })) << studio.studioLog();
    EXPECT_EQ(studio.loggedCount("Mic take incomplete: "), 1) << studio.studioLog();
    EXPECT_TRUE(studio.quit());
}

// Room for the take's bytes but for no file beside it: the take records on without its sidecar,
// the studio says so once (the log line goes with the toast), and R places the take.
TEST(StudioTakeDisk, ATakeWhoseSidecarCannotBeWrittenRecordsOnAndIsPlacedByR) {
    DesktopSession session;
    const fs::path recordings = session.dataHome() / "Tindralux" / "Sorvik" / "Recordings";
    SmallDisk disk(recordings, 16 * 1024 * 1024, 2);
    if (!disk.isMounted()) GTEST_SKIP() << "cannot mount a small tmpfs for the Recordings folder: " << disk.refusal();

    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    studio.settle();
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    ASSERT_TRUE(studio.shortcut("r"));
    const std::string told = "Mic take placement not saved beside it: ";
    ASSERT_TRUE(waitUntil([&] { return studio.loggedCount(told) == 1; }, 20s)) << studio.studioLog() << studio.log();
    EXPECT_EQ(studio.loggedCount("Live mic recording started"), 1) << studio.studioLog();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(studio.shortcut("r"));
    std::optional<AudioClip> take;
    ASSERT_TRUE(waitUntil([&] { return (take = micTake(studio)).has_value(); })) << studio.studioLog();
    EXPECT_GT(take->duration, 0.5);
    EXPECT_EQ(studio.loggedCount(told), 1) << "once per take\n" << studio.studioLog();
    EXPECT_EQ(studio.loggedCount("Mic take incomplete: "), 0) << studio.studioLog();
    EXPECT_TRUE(studio.quit());
}
