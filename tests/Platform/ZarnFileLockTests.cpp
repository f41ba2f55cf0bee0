/*
 * Checks a lock held through a file or a folder, using real paths in temporary folders. A lock
 * counts as current while its path still leads to the file or folder it locked, so tests remove or
 * rename the path and ask again. Competing attempts come from the same process, mostly without
 * waiting; one test lets a second thread block until the holder lets go.
 */
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Files/ZarnFileLock.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;

TEST(ZarnFileLock, OneHolderAtATimeAndTheLockFileIsPrivate) {
    const fs::path file = makeTemporaryDirectory("file-lock") / "data.json.lock";
    // With no umask bits set, the 0600 checked below has to come from the lock's own file
    // creation. The umask belongs to the whole process, so it is restored right after.
    const mode_t previousUmask = ::umask(0);
    std::optional<ZarnFileLock> first(std::in_place, file, ZarnFileLock::Wait::no);
    ::umask(previousUmask);
    ASSERT_TRUE(first->held());
    EXPECT_TRUE(first->isCurrent());
    struct stat status{};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const ZarnFileLock refused(file, ZarnFileLock::Wait::no);
    EXPECT_FALSE(refused.held());
    EXPECT_TRUE(refused.busy()) << "held by another, not a path that cannot be opened";
    // A missing parent folder means the lock file cannot be opened, which must not be reported as
    // busy.
    EXPECT_FALSE(ZarnFileLock(file.parent_path() / "missing" / "data.json.lock", ZarnFileLock::Wait::no).busy());

    ZarnFileLock moved = std::move(*first);
    // Destroying the moved-from object must not release the lock that now belongs to moved.
    first.reset();
    EXPECT_TRUE(moved.held()) << "a move keeps the lock";
    EXPECT_FALSE(ZarnFileLock(file, ZarnFileLock::Wait::no).held());
}

// A waiter that opened the lock file before its holder removed it locks the file now at the
// path, not the removed one that nobody else can find.
TEST(ZarnFileLock, AWaiterTakesTheFileAtThePathWhenItsFileWasRemoved) {
    const fs::path file = makeTemporaryDirectory("file-lock-removed") / "data.json.lock";
    std::optional<ZarnFileLock> holder(std::in_place, file);
    ASSERT_TRUE(holder->held());
    std::promise<void> locked;
    std::future<void> lockedSoon = locked.get_future();
    std::optional<ZarnFileLock> waiter;
    std::thread waiting([&] {
        waiter.emplace(file);
        // Signalled after the constructor has returned, so a ready future means the wait for the
        // lock is over.
        locked.set_value();
    });
    // Gives the waiter time to open the old file and block on it before that file is removed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fs::remove(file);
    EXPECT_FALSE(holder->isCurrent());
    // Releasing the lock on the removed file wakes the waiter, which then has to notice that the
    // path no longer leads there.
    holder.reset();
    ASSERT_EQ(lockedSoon.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    waiting.join();
    ASSERT_TRUE(waiter->held());
    EXPECT_TRUE(waiter->isCurrent());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(ZarnFileLock(file, ZarnFileLock::Wait::no).held()) << "the waiter holds the file at the path";
}

TEST(ZarnFileLock, AFolderLockHoldsWhateverIsRemovedInsideAndSeesTheFolderGo) {
    const fs::path base = makeTemporaryDirectory("folder-lock");
    const fs::path folder = base / "Projects";
    fs::create_directory(folder);
    writeFile(folder / "autosave.json", "{}");
    ZarnFileLock lock = ZarnFileLock::onFolder(folder, ZarnFileLock::Wait::no);
    ASSERT_TRUE(lock.held());
    fs::remove(folder / "autosave.json");
    EXPECT_FALSE(ZarnFileLock::onFolder(folder, ZarnFileLock::Wait::no).held());
    EXPECT_TRUE(lock.isCurrent());
    EXPECT_FALSE(fs::exists(folder / "autosave.json")) << "nothing is created";

    // The lock follows the renamed folder, not its name: the new folder at the old path is a
    // different one, so the old lock is no longer current and a fresh lock succeeds while the old
    // one is still held.
    fs::rename(folder, base / "Projects.old");
    fs::create_directory(folder);
    EXPECT_FALSE(lock.isCurrent());
    EXPECT_TRUE(ZarnFileLock::onFolder(folder, ZarnFileLock::Wait::no).held());
    EXPECT_FALSE(ZarnFileLock::onFolder(base / "Missing", ZarnFileLock::Wait::no).held());
}
