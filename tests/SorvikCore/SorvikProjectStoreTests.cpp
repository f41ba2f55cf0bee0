/*
 * Drives SorvikProjectStore through real files in temporary folders and checks what ends up on
 * disk, not only what the calls return. Most tests build a store on a folder of their own; two
 * stores on one folder act as two studios competing for the autosave. The helpers supply a project
 * with fixed times, turn a failed save into the step that failed, and run work without root's
 * powers. The shared user defaults, the current language and the umask belong to the whole
 * process, so tests that change the umask put it back, while the settings test leaves its record
 * and language behind.
 */
#include <cmath>
#include <functional>
#include <ctime>
#include <regex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;

// Starter project with fixed times that have no fraction of a second, created at 1767000000 and
// updated at 1767000090. The round-trip tests compare whole projects with ==, so the result must
// not depend on how finely a saved file keeps time.
SorvikProject wholeSecondsProject() {
    auto project = SorvikProject::starterSession();
    project.createdAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'767'000'000));
    project.updatedAt = project.createdAt + std::chrono::seconds(90);
    return project;
}

// The last check holds only while nothing has created the default folder, so this test must stay
// free of saves; building the store and asking for its paths must not touch the disk.
TEST(SorvikProjectStore, DefaultFoldersLiveUnderTheMakersApplicationSupportFolder) {
    const SorvikProjectStore store;
    EXPECT_EQ(store.defaultAutosaveURL(), ZarnPaths::applicationSupport() / "Tindralux" / "Sorvik" / "Projects" /
                                              "autosave.sorvik.json");
    EXPECT_EQ(store.demoFileURL(), store.baseDirectory() / "Demo" / "Sorvik_Podcast_Demo.wav");
    EXPECT_FALSE(std::filesystem::exists(store.baseDirectory()));  // nothing created up front
}

TEST(SorvikProjectStore, SavesAndLoadsProjectsAndRefusesBrokenFiles) {
    const SorvikProjectStore store(makeTemporaryDirectory("store"));
    const auto project = wholeSecondsProject();
    EXPECT_EQ(store.saveProject(project), store.defaultAutosaveURL());
    EXPECT_EQ(store.loadProject(), project);
    const auto elsewhere = store.baseDirectory() / "mine" / "show.sorvik.json";
    // Nothing has made the "mine" folder, so this save passes only if the store creates missing
    // parent folders for a path it is given.
    store.saveProject(project, elsewhere);
    EXPECT_EQ(store.loadProject(elsewhere), project);
    EXPECT_ANY_THROW(store.loadProject(store.baseDirectory() / "none.sorvik.json"));
    // Well-formed JSON that lacks the rest of a project must be refused too, not filled up with
    // default values.
    writeFile(elsewhere, R"({"name" : "x"})");
    EXPECT_ANY_THROW(store.loadProject(elsewhere));
}

// Text that cannot be parsed must outlive the next save. The load reports it and hands out the
// starter session; after a save the old bytes are in a renamed file next to a fresh autosave. The
// test looks at the folder only after that save, so it does not fix which of the two calls does
// the renaming.
TEST(SorvikProjectStore, AnUnreadableAutosaveIsSetAsideNotOverwritten) {
    const SorvikProjectStore store(makeTemporaryDirectory("aside"));
    writeFile(store.defaultAutosaveURL(), "{ half a project");
    const auto load = store.loadAutosaveOrStarter();
    EXPECT_EQ(load.state, SorvikProjectStore::AutosaveState::unreadable);
    EXPECT_FALSE(load.reason.empty());
    EXPECT_EQ(load.project.name, SorvikProject::starterSession().name);

    store.saveProject(wholeSecondsProject());
    std::vector<std::filesystem::path> asides;
    // rfind with position 0 matches only at the start of the name, so it finds the set-aside file
    // whatever follows the prefix. Exactly one must exist: a second would mean the same file was
    // set aside twice.
    for (const auto& entry : std::filesystem::directory_iterator(store.projectsDirectory()))
        if (entry.path().filename().string().rfind("autosave.sorvik.json.unreadable-", 0) == 0)
            asides.push_back(entry.path());
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(readFile(asides.front()), "{ half a project");
    EXPECT_EQ(store.loadAutosaveOrStarter().state, SorvikProjectStore::AutosaveState::loaded);

    // A folder without an autosave is an ordinary first start and must be told apart from an
    // unreadable one.
    const SorvikProjectStore fresh(makeTemporaryDirectory("fresh"));
    EXPECT_EQ(fresh.loadAutosaveOrStarter().state, SorvikProjectStore::AutosaveState::missing);
}

// Runs a save that is expected to fail and returns the step its error names. Only the store's own
// error type is caught; any other exception leaves the helper and fails the test. When nothing is
// thrown, the failure is recorded before the placeholder `write` is returned, so a caller
// expecting `write` cannot pass by accident.
SorvikProjectStoreError::Step failedStep(const std::function<void()>& save) {
    try {
        save();
    } catch (const SorvikProjectStoreError& failure) {
        EXPECT_FALSE(failure.description().empty());
        return failure.step();
    }
    ADD_FAILURE() << "the save did not fail";
    return SorvikProjectStoreError::Step::write;
}

// Both stores live in one process, so the lock has to tell store objects apart, not just
// processes.
TEST(SorvikProjectStore, WhileOneStoreHoldsTheAutosaveLockNoOtherWritesTheAutosave) {
    const auto folder = makeTemporaryDirectory("lock");
    // Held by pointer so that the first studio can be destroyed halfway through, which is how its
    // lock is released.
    auto studio = std::make_unique<SorvikProjectStore>(folder);
    SorvikProjectStore second(folder);
    ASSERT_TRUE(studio->lockAutosave());
    EXPECT_TRUE(studio->lockAutosave()) << "taking it again is harmless";
    EXPECT_FALSE(second.lockAutosave());
    EXPECT_FALSE(second.holdsAutosaveLock());

    auto project = wholeSecondsProject();
    studio->saveProject(project);
    // The raw bytes are kept, so the later comparison also catches a refused save that truncated
    // or rewrote the file before failing.
    const std::string saved = readFile(studio->defaultAutosaveURL());
    project.name = "Written by the second studio";
    EXPECT_EQ(failedStep([&] { second.saveProject(project); }), SorvikProjectStoreError::Step::heldElsewhere);
    EXPECT_EQ(readFile(studio->defaultAutosaveURL()), saved);
    EXPECT_NO_THROW(second.saveProject(project, folder / "Elsewhere.sorvik.json")) << "only the autosave is guarded";
    EXPECT_EQ(second.loadProject().name, wholeSecondsProject().name) << "reading needs no lock";

    // The lock goes with the studio that held it.
    studio.reset();
    // The save comes before the second store has taken the lock: holding it is not required to
    // write the autosave, only that no other store holds it.
    EXPECT_NO_THROW(second.saveProject(project));
    EXPECT_TRUE(second.lockAutosave());
}

// The lock is the Projects folder itself: nothing removed inside it lets a second studio in,
// not even a lock file an earlier version kept there.
TEST(SorvikProjectStore, TheAutosaveLockHoldsWhateverIsRemovedFromTheProjectsFolder) {
    namespace fs = std::filesystem;
    const auto folder = makeTemporaryDirectory("lock-removed");
    SorvikProjectStore studio(folder);
    ASSERT_TRUE(studio.lockAutosave());
    studio.saveProject(wholeSecondsProject());
    writeFile(studio.projectsDirectory() / "autosave.sorvik.json.lock", "");
    // Empties the folder but leaves the folder itself, so both the autosave and the planted lock
    // file are gone while the locked object stays in place.
    for (const auto& entry : fs::directory_iterator(studio.projectsDirectory())) fs::remove(entry.path());

    // Built only after the files are gone. If the lock hung on a file inside the folder, this
    // store could create a new one and lock that.
    SorvikProjectStore second(folder);
    EXPECT_FALSE(second.lockAutosave()) << "a second studio is refused";
    auto project = wholeSecondsProject();
    project.name = "Written by the second studio";
    EXPECT_EQ(failedStep([&] { second.saveProject(project); }), SorvikProjectStoreError::Step::heldElsewhere);
    EXPECT_TRUE(studio.holdsAutosaveLock());
    // The autosave was deleted above, so this save has to create it afresh in the same folder,
    // still under the first lock.
    EXPECT_NO_THROW(studio.saveProject(wholeSecondsProject()));
    EXPECT_EQ(studio.loadProject().name, wholeSecondsProject().name);
}

// The local time as the store names files by it.
std::string localTimestamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32] = {};
    // Eight digits, an underscore and six digits make 15 characters, which with the terminator fit
    // easily in the 32 of the buffer.
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

// Removing or replacing the Projects folder is the one way to lose the lock. A folder that is
// gone, or put back empty, is made again and locked, and the autosave goes there.
TEST(SorvikProjectStore, AStudioWhoseProjectsFolderWasRemovedMakesItAgainLocksItAndSavesThere) {
    namespace fs = std::filesystem;
    const auto folder = makeTemporaryDirectory("lock-remade");
    SorvikProjectStore studio(folder);
    ASSERT_TRUE(studio.lockAutosave());
    studio.saveProject(wholeSecondsProject());
    enum class Loss { removed, replacedByAnEmptyFolder };
    // The second round starts from the folder the store remade and locked in the first, so
    // recovery is also shown to work more than once for the same store.
    for (const Loss loss : {Loss::removed, Loss::replacedByAnEmptyFolder}) {
        SCOPED_TRACE(loss == Loss::removed ? "removed" : "replaced by an empty folder");
        fs::remove_all(studio.projectsDirectory());
        // The new folder has the same path but is a different object on disk, so a lock on the old
        // one says nothing about it.
        if (loss == Loss::replacedByAnEmptyFolder) fs::create_directory(studio.projectsDirectory());
        // The answer has to come from what is at the path now. A flag remembered from lockAutosave
        // would still say true here.
        EXPECT_FALSE(studio.holdsAutosaveLock());

        auto project = wholeSecondsProject();
        project.name = "Edited after the folder went";
        // With a umask of 0 nothing is masked out, so the mode checked below is the one the store
        // asked for and not a gift of the environment.
        const mode_t previousUmask = ::umask(0);
        const auto saved = studio.saveProject(project);
        ::umask(previousUmask);
        EXPECT_EQ(saved, studio.defaultAutosaveURL());
        EXPECT_EQ(studio.loadProject().name, project.name);
        EXPECT_TRUE(studio.holdsAutosaveLock());
        // The mode is checked only where the store made the folder itself; in the other round the
        // test made it, with whatever mode the umask allowed.
        if (loss == Loss::removed) {
            EXPECT_EQ(fs::status(studio.projectsDirectory()).permissions(), fs::perms::owner_all);
        }

        SorvikProjectStore second(folder);
        EXPECT_FALSE(second.lockAutosave()) << "the studio holds the new folder";
        EXPECT_EQ(failedStep([&] { second.saveProject(wholeSecondsProject()); }),
                  SorvikProjectStoreError::Step::heldElsewhere);
    }
}

// A folder in the Projects folder's place that another studio holds, or that holds an autosave
// this studio did not write, is not taken over: the studio saves beside that project, in a
// recovery file of its own, and never replaces a file that was there.
TEST(SorvikProjectStore, WhileTheProjectsFolderIsAnothersTheStudioSavesToARecoveryFileBesideIt) {
    namespace fs = std::filesystem;
    // The two reasons not to take the folder over: a live lock on it, or an autosave in it that
    // nobody holds. The second case cannot be recognised by trying the lock, since the lock is
    // free.
    enum class Other { studioHoldsIt, autosavePutBack };
    for (const Other other : {Other::studioHoldsIt, Other::autosavePutBack}) {
        SCOPED_TRACE(other == Other::studioHoldsIt ? "another studio holds it" : "an autosave was put back");
        const auto folder = makeTemporaryDirectory("lock-recovery");
        SorvikProjectStore studio(folder);
        ASSERT_TRUE(studio.lockAutosave());
        studio.saveProject(wholeSecondsProject());
        // Renamed, not deleted: the folder this studio locked lives on under another name, while
        // the Projects path is free for someone else.
        fs::rename(studio.projectsDirectory(), folder / "Projects.moved");

        auto theirs = wholeSecondsProject();
        theirs.name = "The other project";
        // An optional, so that the other studio can be let go at a chosen moment: right after its
        // save in one case, near the end in the other.
        std::optional<SorvikProjectStore> otherStudio(std::in_place, folder);
        if (other == Other::studioHoldsIt) {
            ASSERT_TRUE(otherStudio->lockAutosave());
        }
        otherStudio->saveProject(theirs);
        // Dropping the store releases its lock and leaves only its autosave behind.
        if (other == Other::autosavePutBack) otherStudio.reset();
        const std::string theirAutosave = readFile(studio.defaultAutosaveURL());
        // Files that have the names the store would choose now are left alone.
        const std::time_t now = std::time(nullptr);
        std::vector<fs::path> namesTaken;
        // The recovery name is built from the current second. Taking the names for this second and
        // the next makes a clash likely even if the clock ticks before the save, so the store has
        // to find another name.
        for (const std::time_t second : {now, now + 1}) {
            namesTaken.push_back(studio.projectsDirectory() / ("Recovered_" + localTimestamp(second) + ".sorvik.json"));
            writeFile(namesTaken.back(), "someone else's");
        }

        auto ours = wholeSecondsProject();
        ours.name = "This studio's edits";
        const auto recovery = studio.saveProject(ours);
        EXPECT_EQ(recovery.parent_path(), studio.projectsDirectory());
        const std::string name = recovery.filename().string();
        EXPECT_TRUE(name.starts_with("Recovered_") && name.ends_with(".sorvik.json")) << name;
        EXPECT_EQ(studio.loadProject(recovery).name, ours.name);
        // Recovery files hold the same work as the autosave, so they too must be readable and
        // writable by their owner alone.
        EXPECT_EQ(fs::status(recovery).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        for (const fs::path& taken : namesTaken) EXPECT_EQ(readFile(taken), "someone else's") << taken;
        EXPECT_EQ(readFile(studio.defaultAutosaveURL()), theirAutosave);
        // Saving to a recovery file must not be mistaken for having the lock back.
        EXPECT_FALSE(studio.holdsAutosaveLock());

        // A further save goes to the recovery file already in use; a new name for each save would
        // fill the other studio's folder with copies.
        ours.name = "Later edits";
        EXPECT_EQ(studio.saveProject(ours), recovery) << "one recovery file while the folder is another's";
        EXPECT_EQ(studio.loadProject(recovery).name, ours.name);
        EXPECT_EQ(readFile(studio.defaultAutosaveURL()), theirAutosave);
        // Still set only in the case where the other studio holds the folder.
        if (otherStudio) {
            EXPECT_NO_THROW(otherStudio->saveProject(theirs)) << "the other studio keeps its folder";
        }

        // Once that folder is gone as well, the studio has its own again.
        otherStudio.reset();
        // The other store is released before its folder is removed, so nobody can contest the path
        // and the next save makes, locks and uses Projects again.
        fs::remove_all(studio.projectsDirectory());
        EXPECT_EQ(studio.saveProject(ours), studio.defaultAutosaveURL());
        EXPECT_TRUE(studio.holdsAutosaveLock());
    }
}

// Runs `work` as an ordinary user, whose folders' modes bind it: as root, in a child process
// that has become nobody. Answers what `work` answers.
int asOrdinaryUser(const std::function<int()>& work) {
    // Root ignores folder modes, so only a root run needs the child; otherwise the work runs right
    // here.
    if (::geteuid() != 0) return work();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 125 marks a failed switch, and _exit ends the child without running the test
        // program's own exit handlers or flushing its buffers a second time.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The answer travels as an exit status, so `work` has to keep to 0 to 255. A child ended by a
    // signal gives -1, which no such answer can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Projects folder that cannot be made or opened, at launch or while the studio runs, is
// reported as what is wrong with which path, in English and in Turkish, with no English in
// the Turkish text. Nothing is changed on disk.
TEST(SorvikProjectStore, AProjectsFolderThatCannotBeMadeOrOpenedSaysWhatIsWrongAndWhere) {
    namespace fs = std::filesystem;
    using Cause = SorvikProjectStoreError::Cause;
    // In a folder an ordinary user owns; the store's folder is <data>/Tindralux/Sorvik.
    struct Case {
        // Shown in the trace and in the stderr lines, since output from the child is otherwise
        // hard to tie to a row.
        const char* name;
        // Spoils the store's folders and answers the path at fault.
        std::function<fs::path(const fs::path& data, const fs::path& base)> spoil;
        // The cause the error must carry, along with the path that `spoil` returns.
        Cause cause;
    };
    // Clears whatever is at the path and hands the path back, so that a row can put something else
    // there in the same expression.
    const auto replace = [](const fs::path& path) {
        fs::remove_all(path);
        return path;
    };
    const std::vector<Case> cases = {
        {"a file as Projects",
         [&](const fs::path&, const fs::path& base) {
             writeFile(replace(base / "Projects"), "in the way");
             return base / "Projects";
         },
         Cause::fileInTheWay},
        {"a link to a file as Projects",
         [&](const fs::path&, const fs::path& base) {
             writeFile(base / "notes.txt", "notes");
             // The error must name the link in the Projects place, not the file it leads to.
             fs::create_symlink(base / "notes.txt", replace(base / "Projects"));
             return base / "Projects";
         },
         Cause::fileInTheWay},
        {"a file as the store's folder",
         [&](const fs::path&, const fs::path& base) {
             // Here the obstacle is a level higher, so the expected path is the store's own folder
             // and not the Projects folder below it.
             writeFile(replace(base), "in the way");
             return base;
         },
         Cause::fileInTheWay},
        {"a link to nothing as Projects",
         [&](const fs::path&, const fs::path& base) {
             fs::create_symlink(base / "Gone", replace(base / "Projects"));
             return base / "Projects";
         },
         Cause::brokenLink},
        {"a link to itself as Projects",
         [&](const fs::path&, const fs::path& base) {
             // The relative target is resolved next to the link, so it leads back to itself and
             // opening it can never reach a folder.
             fs::create_symlink("Projects", replace(base / "Projects"));
             return base / "Projects";
         },
         Cause::brokenLink},
        {"a data folder that may not be written",
         [&](const fs::path& data, const fs::path&) {
             replace(data / "Tindralux");
             // Read and search remain but write is gone, so Tindralux cannot be created again. The
             // expected path is that first folder that cannot be made, not the Projects folder two
             // levels further down.
             fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
             return data / "Tindralux";
         },
         Cause::notWritable},
        {"a Projects folder that may not be opened",
         [&](const fs::path&, const fs::path& base) {
             fs::create_directory(replace(base / "Projects"));
             // The folder exists and is a real folder, so creating it is no problem; only opening
             // it fails.
             fs::permissions(base / "Projects", fs::perms::none);
             return base / "Projects";
         },
         Cause::notReadable},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Checks the failure in the child process too: answers 0 when it is what `row` expects.
        const auto matches = [&](const std::function<void()>& work, const fs::path& fault) {
            try {
                work();
            } catch (const SorvikProjectStoreError& failure) {
                const std::string turkish = failure.localizedDescription(ZarnLanguage::tr);
                const std::string quoted = "\"" + fault.string() + "\"";
                // Step, cause and path must all match, and both texts must quote the path. English
                // left in the Turkish text is detected by the word "folder", so no path used here
                // may contain that word.
                const bool right = failure.step() == SorvikProjectStoreError::Step::folder &&
                                   failure.cause() == row.cause && failure.path() == fault &&
                                   failure.description().find(quoted) != std::string::npos &&
                                   turkish.find(quoted) != std::string::npos && turkish.find("folder") == std::string::npos;
                // A gtest failure recorded in the forked child would be lost with it, so the
                // details go to stderr and the verdict goes back as a number: 0 for a match, 1 for
                // a different failure, 2 for none at all.
                if (!right) std::fprintf(stderr, "%s\n%s\n%s\n", row.name, failure.what(), turkish.c_str());
                return right ? 0 : 1;
            }
            std::fprintf(stderr, "%s: nothing failed\n", row.name);
            return 2;
        };
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char scratch[] = "/tmp/sorvik-store-XXXXXX";
        ASSERT_NE(::mkdtemp(scratch), nullptr);
        const fs::path data = fs::path(scratch) / "data";
        const fs::path base = data / "Tindralux" / "Sorvik";
        fs::create_directories(base);
        // The folder from mkdtemp is open to its owner only. Under root every level is handed to
        // the user id the child switches to, or the child could not even reach the store's folder.
        if (::geteuid() == 0)
            for (const fs::path& path : {fs::path(scratch), data, data / "Tindralux", base})
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // The number tells where a row went wrong: 3 means the first lock was refused, 11 or 12
        // that the save of the running studio did not match, 1 or 2 that the lock at the next
        // launch did not.
        EXPECT_EQ(asOrdinaryUser([&] {
                      // While a studio runs, then at the next launch.
                      SorvikProjectStore studio(base);
                      // Taking the lock first creates the Projects folder and puts the studio in
                      // its running state, so the folders must be spoiled only after it.
                      if (!studio.lockAutosave()) return 3;
                      const fs::path fault = row.spoil(data, base);
                      if (const int running = matches([&] { studio.saveProject(wholeSecondsProject()); }, fault))
                          return 10 + running;
                      // A folder that cannot be used must make lockAutosave throw; returning
                      // false, as for a lock held elsewhere, would count as nothing failed.
                      return matches([&] { SorvikProjectStore(base).lockAutosave(); }, fault);
                  }),
                  0);
        // An ordinary user is bound by the modes set above, so they are opened again before
        // remove_all; root needs no such step. symlink_status does not follow links, so a row that
        // left a link in the Projects place is passed over.
        if (::geteuid() != 0) {
            fs::permissions(data, fs::perms::owner_all);
            if (fs::is_directory(fs::symlink_status(base / "Projects"))) fs::permissions(base / "Projects", fs::perms::owner_all);
        }
        fs::remove_all(scratch);
    }
}

// Each failing step of a save is named, with a Turkish reason of its own that carries no
// English detail.
TEST(SorvikProjectStore, SaveFailuresNameTheirStepInBothLanguages) {
    namespace fs = std::filesystem;
    const auto folder = makeTemporaryDirectory("save-steps");
    SorvikProjectStore store(folder);
    // Counterpart of failedStep for the wording: it returns the Turkish text of the error and
    // checks on the way that the English one equals description().
    const auto turkishOf = [](const std::function<void()>& save) {
        try {
            save();
        } catch (const SorvikProjectStoreError& failure) {
            EXPECT_EQ(failure.localizedDescription(ZarnLanguage::en), failure.description());
            return failure.localizedDescription(ZarnLanguage::tr);
        }
        ADD_FAILURE() << "the save did not fail";
        return std::string();
    };
    // A plain file at the Projects path makes the folder step fail. It stays there for the rest of
    // the test, so the later cases save to explicit paths outside Projects; an autosave would stop
    // at the folder step again.
    writeFile(store.projectsDirectory(), "in the way");
    const std::string folderReason = turkishOf([&] { store.saveProject(wholeSecondsProject()); });
    EXPECT_EQ(folderReason, "\"" + store.projectsDirectory().string() + "\" klasörü oluşturulamadı: bu adda bir dosya var.");
    EXPECT_EQ(failedStep([&] { store.saveProject(wholeSecondsProject()); }), SorvikProjectStoreError::Step::folder);

    auto broken = wholeSecondsProject();
    // JSON has no way to write NaN, so the project cannot be encoded. The missing file checked
    // below shows that encoding finishes before anything is created at the target.
    broken.tracks.front().volume = std::nan("");
    EXPECT_EQ(failedStep([&] { store.saveProject(broken, folder / "a.sorvik.json"); }),
              SorvikProjectStoreError::Step::encoding);
    EXPECT_FALSE(fs::exists(folder / "a.sorvik.json"));

    // A folder already has the target's name, so encoding succeeds and only the write can fail.
    fs::create_directory(folder / "taken.sorvik.json");
    EXPECT_EQ(failedStep([&] { store.saveProject(wholeSecondsProject(), folder / "taken.sorvik.json"); }),
              SorvikProjectStoreError::Step::write);
    EXPECT_EQ(turkishOf([&] { store.saveProject(wholeSecondsProject(), folder / "taken.sorvik.json"); }),
              "Dosya yazılamadı: \"" + (folder / "taken.sorvik.json").string() + "\".");
}

TEST(SorvikProjectStore, StartingRemovesOnlyStaleTemporaryFilesOfInterruptedWrites) {
    namespace fs = std::filesystem;
    const fs::path base = makeTemporaryDirectory("store-litter") / "Sorvik";
    const std::string uuid = ZarnUUID::random().string();
    enum class Kind { file, folder, link };
    // One path planted before the store starts, with its kind, its age and whether the start
    // should remove it. The rows vary one condition at a time: age, leading dot, UUID, exact
    // ending, depth below the base folder, kind and owner.
    struct Entry {
        fs::path path;
        Kind kind;
        int ageHours;
        bool otherOwner;
        bool removed;
    };
    // Its own name looks like a stale temporary file, so if the cleaning followed the planted
    // link, nothing about the name would spare this target.
    const fs::path outside = base.parent_path() / (".outside." + uuid + ".tmp");
    // The ages of 2 and 25 hours put the limit somewhere between them. Keep the order: the last
    // check refers to the 2-hour Demo file as entries[3].
    std::vector<Entry> entries = {
        {base / "Projects" / (".autosave.sorvik.json." + uuid + ".tmp"), Kind::file, 48, false, true},
        {base / "Recordings" / (".take.wav." + uuid + ".tmp"), Kind::file, 25, false, true},
        {base / (".settings." + uuid + ".tmp"), Kind::file, 48, false, true},
        {base / "Demo" / (".Sorvik_Podcast_Demo.wav." + uuid + ".tmp"), Kind::file, 2, false, false},
        {base / "Projects" / ".notes.tmp", Kind::file, 48, false, false},
        {base / "Projects" / ("notes." + uuid + ".tmp"), Kind::file, 48, false, false},
        {base / "Projects" / (".notes." + ZarnUUID::random().string() + ".TMP"), Kind::file, 48, false, false},
        {base / "Projects" / "Old" / (".a.wav." + uuid + ".tmp"), Kind::file, 48, false, false},
        {base / "Projects" / (".folder." + uuid + ".tmp"), Kind::folder, 48, false, false},
        {base / "Projects" / (".link." + uuid + ".tmp"), Kind::link, 48, false, false},
    };
    // Only root can give a file to another user, so the row for a foreign owner exists only in a
    // root run.
    if (::geteuid() == 0) {
        entries.push_back({base / "Projects" / (".shared.wav." + uuid + ".tmp"), Kind::file, 48, true, false});
    }
    writeFile(outside, "not the store's");
    for (const Entry& entry : entries) {
        fs::create_directories(entry.path.parent_path());
        switch (entry.kind) {
        case Kind::file: writeFile(entry.path, "half a file"); break;
        case Kind::folder: fs::create_directory(entry.path); break;
        case Kind::link: fs::create_symlink(outside, entry.path); break;
        }
        if (entry.otherOwner) ASSERT_EQ(::lchown(entry.path.c_str(), 65534, 65534), 0);
        // Times are set after the content is written, since writing would make the file new again.
        // AT_SYMLINK_NOFOLLOW dates the link itself, and the link's target is dated separately.
        const std::time_t then = std::time(nullptr) - entry.ageHours * 3600;
        const timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, outside.c_str(), times, 0), 0);
    }

    // Constructing the store is what runs the cleaning; no other call is needed before the checks.
    const SorvikProjectStore store(base);
    for (const Entry& entry : entries) {
        // symlink_status looks at the link itself, so a removed link and a removed target are not
        // confused.
        EXPECT_EQ(!fs::exists(fs::symlink_status(entry.path)), entry.removed) << entry.path;
    }
    EXPECT_TRUE(fs::exists(outside));
    // A later start removes what has become stale since.
    const auto removed = store.removeStaleTemporaryFiles(std::chrono::system_clock::now() + std::chrono::hours(24));
    // Seen from 24 hours later the Demo file is 26 hours old and goes. The other survivors are
    // still kept, since age was not what had spared them.
    EXPECT_EQ(removed, std::vector<fs::path>{entries[3].path});
}

TEST(SorvikProjectStore, RecordingNamesCarryTimeAndRateAndNeverCollide) {
    const SorvikProjectStore store(makeTemporaryDirectory("takes"));
    const auto first = store.nextRecordingURL(22050.7);
    EXPECT_EQ(first.parent_path(), store.recordingsDirectory());
    // The rate is cut, not rounded: 22050.7 becomes 22050 in the name.
    EXPECT_TRUE(std::regex_match(first.filename().string(), std::regex(R"(MicTake_\d{8}_\d{6}_22050Hz\.wav)")))
        << first;
    // Creating the file is what makes the name taken; the next call must then avoid it.
    writeFile(first, "take one");
    const auto second = store.nextRecordingURL(22050.7);
    // "MicTake_" and the time with its trailing underscore are 8 + 8 + 1 + 6 + 1 = 24 characters.
    // Only when both calls fell in the same second do the names clash and the "_2" appear;
    // otherwise the time already differs.
    if (second.filename().string().substr(0, 24) == first.filename().string().substr(0, 24)) {
        EXPECT_EQ(second.stem().string(), first.stem().string() + "_2");
    }
    EXPECT_NE(second, first);
    EXPECT_ANY_THROW(store.nextRecordingURL(std::nan("")));
}

TEST(SorvikProjectStore, SettingsDefaultAndSavingMakesTheirLanguageCurrent) {
    const SorvikProjectStore store(makeTemporaryDirectory("settings"));
    // Settings are kept in the shared user defaults, not in the store's folder, so a record left
    // by another test has to be removed before defaults can be seen.
    ZarnUserDefaults::shared().remove(SorvikProjectStore::settingsKey);
    const auto defaults = store.loadSettings();
    EXPECT_EQ(defaults.defaultSampleRate, 48000);
    EXPECT_EQ(defaults.defaultExportFormat, SorvikExportFormat::wav24);
    EXPECT_FALSE(defaults.startInMenuBarOnly);
    EXPECT_FALSE(defaults.hideDockIcon);
    EXPECT_EQ(defaults.language, ZarnLanguage::current());

    SorvikAppSettings turkish(44100, SorvikExportFormat::m4aAAC320, true, false, ZarnLanguage::tr);
    store.saveSettings(turkish);
    EXPECT_EQ(ZarnLanguage::current(), ZarnLanguage::tr);
    EXPECT_EQ(store.loadSettings(), turkish);

    // Not encodable: nothing stored, the language applies all the same.
    SorvikAppSettings broken(std::nan(""), SorvikExportFormat::wav24, false, false, ZarnLanguage::en);
    store.saveSettings(broken);
    EXPECT_EQ(ZarnLanguage::current(), ZarnLanguage::en);
    EXPECT_EQ(store.loadSettings(), turkish);

    // A plain string under the key is not a settings record, and loading falls back to the
    // defaults instead of throwing.
    ZarnUserDefaults::shared().set(SorvikProjectStore::settingsKey, std::string("not data"));
    EXPECT_EQ(store.loadSettings().defaultSampleRate, 48000);
}

TEST(SorvikProjectStore, ChapterFilesTakeTheSanitisedBaseName) {
    const SorvikProjectStore store(makeTemporaryDirectory("chapters"));
    const std::vector<ChapterMarker> chapters{ChapterMarker(ZarnUUID::random(), "Intro", 0, "")};
    const auto folder = store.baseDirectory() / "out";
    // Surrounding spaces are dropped and the slash becomes a dash, so "  a/b " gives "a-b" and the
    // name cannot point into a subfolder. A name with nothing but white space falls back to
    // "Sorvik".
    const auto urls = store.exportChapters(chapters, folder, "  a/b ");
    EXPECT_EQ(urls.textURL, folder / "a-b.chapters.txt");
    EXPECT_EQ(urls.jsonURL, folder / "a-b.chapters.json");
    EXPECT_FALSE(readFile(urls.textURL).empty());
    EXPECT_EQ(store.exportChapters(chapters, folder, " \n").textURL.filename(), "Sorvik.chapters.txt");
}

TEST(SorvikProjectStore, DemoSignalHasItsShapeAndIsWrittenAsWav) {
    const auto demo = SorvikProjectStore::generatePodcastDemoBuffer(48000);
    // 8.4 seconds at 48000 frames per second are 403200 frames.
    ASSERT_EQ(demo.frameCount(), 403200u);
    // These are the pauses before, between and after the phrases. The bounds stop 0.0001 s short
    // of each edge, about five frames, so rounding cannot pull in a sounding frame: 0.2499 s ends
    // at frame 11995, while the sound starts at 12000.
    for (const auto& [from, to] : {std::pair{0.0, 0.2499}, {2.3501, 3.4499}, {5.5501, 6.6499}, {8.1501, 8.4}})
        for (auto i = static_cast<std::size_t>(from * 48000); i < static_cast<std::size_t>(to * 48000) && i < demo.frameCount(); ++i)
            ASSERT_EQ(demo.left[i], 0.0f) << i;
    EXPECT_EQ(demo.left[12000], 0.0f);  // t = 0.25 s, the envelope starts at 0
    // The checks for silence would also pass on an empty signal, so the phrases must be shown to
    // be audible.
    float loudest = 0;
    for (std::size_t i = 0; i < demo.frameCount(); ++i) loudest = std::max(loudest, std::abs(demo.left[i]));
    EXPECT_GT(loudest, 0.1f);

    // A duration of zero still gives one frame, so callers never get an empty buffer from it.
    const auto sine = SorvikProjectStore::generateSineWaveBuffer(1000, 0.5, 0, 48000);
    ASSERT_EQ(sine.frameCount(), 1u);
    EXPECT_EQ(sine.left[0], 0.0f);
    // 0.01 s at 48000 is 480 frames. A phase of a quarter turn starts the right channel at its
    // peak, so its first sample is 0.25 where a plain sine would start at 0.
    const auto stereo = SorvikProjectStore::generateSineWaveBuffer(1000, 0.5, 0.01, 48000, 0.25, M_PI / 2);
    EXPECT_EQ(stereo.frameCount(), 480u);
    EXPECT_NEAR(stereo.right[0], 0.25f, 1e-7);

    const SorvikProjectStore store(makeTemporaryDirectory("demo"));
    const auto [url, duration] = store.createPodcastDemoWAV(48000);
    EXPECT_EQ(url, store.demoFileURL());
    EXPECT_DOUBLE_EQ(duration, 8.4);
    const auto decoded = AudioDSPEngine::loadStereoBuffer(url);
    EXPECT_EQ(decoded.frameCount(), 403200u);
    // The tolerance is one step of 24-bit audio, 1 / 2^23. Frame 60000 lies at 1.25 s, inside the
    // first phrase, so a real sample is compared and not silence.
    EXPECT_NEAR(decoded.left[60000], demo.left[60000], 1.0 / 8388608.0);
}

} // namespace

TEST(SorvikProjectStore, ItsOwnFoldersAndFilesAreTheUsersAloneWhateverTheUmask) {
    namespace fs = std::filesystem;
    // The mask drops the file type and keeps the permission and special bits, so the result
    // compares directly with an octal mode.
    const auto modeOf = [](const fs::path& path) {
        struct stat status{};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    };
    const fs::path home = makeTemporaryDirectory("modes");
    // A folder the user made, and the store's folders and autosave as an earlier version left them.
    const fs::path userFolder = home / "Shows";
    fs::create_directory(userFolder);
    // Set with chmod because create_directory is subject to the umask of the run.
    ASSERT_EQ(::chmod(userFolder.c_str(), 0755), 0);
    const SorvikProjectStore store(home / "Tindralux" / "Sorvik");
    ZarnPaths::ensureDirectory(store.projectsDirectory(), 0755);
    writeFile(store.defaultAutosaveURL(), "{}");
    // Starts out readable by everyone, so the 0600 expected at the end shows that saving over an
    // existing autosave tightens its mode.
    ASSERT_EQ(::chmod(store.defaultAutosaveURL().c_str(), 0644), 0);

    // From here to the restoring call every file is made under a umask of 0, so a place where no
    // mode is asked for would show up as 0666 or 0777.
    const mode_t previousUmask = ::umask(0);
    store.saveProject(wholeSecondsProject());
    const auto [demo, seconds] = store.createPodcastDemoWAV(8000);
    auto project = wholeSecondsProject();
    // The demo file becomes a clip on the first track, so the stem export has real audio to read.
    project.tracks.front().clips.push_back(AudioClip(ZarnUUID::random(), "Demo", demo.string(), 0, seconds, seconds, 0,
                                                     0, 0, 0, 1, 0));
    const auto stems = SorvikExportEngine::exportMidSideStems(project, store.recordingsDirectory() / "Stems", "Show",
                                                              SorvikExportFormat::wav24, {},
                                                              SorvikExportEngine::OutputAccess::ownerOnly);
    std::optional<SorvikRecordingTake> take;
    {
        const std::shared_ptr<NullAudioDevice> device =
            NullAudioDevice::manual({{48000, 2}, {48000, 1}, 1024}, std::make_shared<ManualAudioClock>());
        // The order matters: recording starts, the device is fed 4800 frames by hand, which is a
        // tenth of a second at 48000, and only then is it stopped. The engine is gone before the
        // modes are checked.
        SorvikAudioEngine engine(device);
        engine.startMicrophoneRecording(store);
        device->capture(4800);
        take = engine.stopMicrophoneRecording();
    }
    store.saveProject(project, userFolder / "show.sorvik.json");
    // The take's placement file and the settings record are private too.
    SorvikTakeSidecar{ZarnUUID::random(), 2.5, 48000}.write(take->url);
    // The defaults are changed and saved so that the settings document is written while the umask
    // is 0.
    auto settings = SorvikAppSettings::defaults();
    settings.defaultSampleRate = 44100;
    store.saveSettings(settings);
    ::umask(previousUmask);

    for (const fs::path& folder : {store.demoDirectory(), store.recordingsDirectory(), store.recordingsDirectory() / "Stems"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    ASSERT_TRUE(take);
    // Files of every origin are checked together: autosave, demo, stems, take, its sidecar and the
    // settings document.
    for (const fs::path& file : {store.defaultAutosaveURL(), demo, stems.vocalURL, stems.instrumentalURL, take->url,
                                 SorvikTakeSidecar::url(take->url), ZarnUserDefaults::shared().documentPath()})
        EXPECT_EQ(modeOf(file), 0600u) << file;
    // Folders that were there stay as they are; what the user made, and saves in it, follows their settings.
    EXPECT_EQ(modeOf(store.baseDirectory()), 0755u);
    EXPECT_EQ(modeOf(store.projectsDirectory()), 0755u);
    EXPECT_EQ(modeOf(userFolder), 0755u);
    // Outside the store's own folders no private mode is imposed, so a new file gets 0666 less the
    // umask, which was 0.
    EXPECT_EQ(modeOf(userFolder / "show.sorvik.json"), 0666u);
}

// The studio's first act on a fresh home is to take the autosave lock: the folders that makes are
// private too.
TEST(SorvikProjectStore, TheAutosaveLockMakesItsFoldersPrivateOnAFreshHome) {
    namespace fs = std::filesystem;
    const fs::path home = makeTemporaryDirectory("lockmodes");
    SorvikProjectStore store(home / "Tindralux" / "Sorvik");
    const mode_t previousUmask = ::umask(0);
    // The result is kept and checked only after the umask is restored, because a failing ASSERT
    // returns from the test at once and would leave the umask at 0 for the tests that follow.
    const bool locked = store.lockAutosave();
    ::umask(previousUmask);
    ASSERT_TRUE(locked);
    // Both levels are checked, since a private Projects folder inside an open parent would still
    // show that the parent was made with a looser mode.
    for (const fs::path& folder : {store.baseDirectory(), store.projectsDirectory()}) {
        struct stat status{};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
}
