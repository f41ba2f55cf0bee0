/*
 * Drives ZarnAtomicFile against real files in fresh temporary folders. One call takes finished
 * contents, while the other hands a callback a temporary path to fill and puts the result in place
 * once the callback returns. The tests then look at the target's contents, at its mode where that
 * matters, and at the folder's entries, where a leftover temporary file would show. The switch for
 * unnamed temporary files is static and outlives a test, so tests that turn it off in this process
 * turn it on again. Process death and file size limits are tried in forked children.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;

namespace {
// Only the target itself: no temporary file stays behind.
std::size_t entryCount(const fs::path& folder) {
    // The iterator leaves out "." and ".." but does return dot files, so a hidden temporary file
    // beside the target raises the count.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(ZarnAtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "project.json";
    ZarnAtomicFile::write(target, "first");
    EXPECT_EQ(readFile(target), "first");

    // The mode is set to 0600 by hand because a new file under a common umask such as 022 would
    // get 0644, and a lost mode would then show.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The length is given because a string built from the bare literal would stop at the NUL: 6
    // bytes for "second", 1 for the NUL and 8 for "with nul" make 15.
    ZarnAtomicFile::write(target, std::string("second\0with nul", 15));
    EXPECT_EQ(readFile(target), std::string("second\0with nul", 15));
    struct stat status{};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(ZarnAtomicFile, AnExplicitModeAppliesToNewAndReplacedFiles) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const auto modeOf = [](const fs::path& path) {
        struct stat status{};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        // The wider mask keeps the set-user-ID, set-group-ID and sticky bits too, so a stray one
        // fails the comparison with 0600.
        return status.st_mode & 07777;
    };
    ZarnAtomicFile::write(folder / "token.json", "{}", 0600);
    EXPECT_EQ(modeOf(folder / "token.json"), 0600u);
    writeFile(folder / "shared.json", "old");
    // The old file starts with a mode other than the one asked for; otherwise a kept mode and an
    // applied mode would look alike.
    ASSERT_EQ(::chmod((folder / "shared.json").c_str(), 0644), 0);
    ZarnAtomicFile::write(folder / "shared.json", "new", 0600);
    EXPECT_EQ(modeOf(folder / "shared.json"), 0600u);
    EXPECT_EQ(readFile(folder / "shared.json"), "new");
}

TEST(ZarnAtomicFile, ReplaceHandsTheWriterAFileInTheTargetsFolderThatHasNoNameUntilItIsDone) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "mix.wav";
    writeFile(target, "old");
    struct stat folderStatus{};
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    // The checks in the callback run while the replacement is still pending, so they see the state
    // another process would see halfway through. A failing ASSERT in there leaves only the lambda,
    // not the test.
    ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
        EXPECT_NE(temporary, target);
        // The path can be opened like an ordinary one although the folder lists no entry for it;
        // the count of 1 below is the old target alone.
        writeFile(temporary, "new");
        // Nothing named appears beside the target while it is written, and the file lies on the
        // target's file system, so the rename cannot turn into a copy.
        EXPECT_EQ(entryCount(folder), 1u);
        struct stat status{};
        ASSERT_EQ(::stat(temporary.c_str(), &status), 0);
        EXPECT_EQ(status.st_dev, folderStatus.st_dev);
        EXPECT_EQ(readFile(target), "old");
    });
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(ZarnAtomicFile, WhereUnnamedFilesAreRefusedTheTemporaryFileIsNamedBesideTheTarget) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "mix.wav";
    writeFile(target, "old");
    // From here to the call that allows unnamed files again, everything takes the named route.
    // Only EXPECT checks lie between, and a failed one carries on, so it cannot skip the reset.
    ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(false);
    ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
        EXPECT_EQ(temporary.parent_path(), folder);
        EXPECT_TRUE(ZarnAtomicFile::isTemporaryFileName(temporary.filename().string())) << temporary;
        writeFile(temporary, "new");
    });
    ZarnAtomicFile::write(folder / "settings.json", "{}", 0600);
    // The callback's runtime_error comes out as a ZarnFileError. The half-written file had a name
    // this time, so it has to be deleted explicitly, which the entry count at the end confirms.
    EXPECT_THROW(ZarnAtomicFile::replace(target, [](const fs::path& temporary) {
                     writeFile(temporary, "half");
                     throw std::runtime_error("encoder gave up");
                 }),
                 ZarnFileError);
    ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(true);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(folder / "settings.json"), "{}");
    // The two entries are mix.wav and settings.json; a temporary file left by any of the three
    // calls would make it three.
    EXPECT_EQ(entryCount(folder), 2u);
}

// Each case forks a child that stops inside the writer callback with its data written but not yet
// in place. The parent waits for a byte on a pipe, sends the signal, and then inspects the folder
// the child left behind.
TEST(ZarnAtomicFile, AProcessEndedMidWriteLeavesThePreviousFileAndNoTemporary) {
    struct Case {
        const char* name;
        bool unnamed;
        int signalNumber;
        // Decides whether the child calls removeHeldTemporaryFilesOnTermination before it starts
        // writing.
        bool cleanupHandlers;
        bool litterExpected; // only a named file killed outright can stay behind
    };
    // An unnamed file needs no handlers, since the kernel frees it once its last descriptor
    // closes. A named one depends on them, and SIGKILL cannot be caught, so the last case expects
    // a leftover even though handlers are installed.
    const Case cases[] = {
        {"unnamed, SIGKILL", true, SIGKILL, false, false},
        {"unnamed, SIGTERM", true, SIGTERM, false, false},
        {"named, SIGTERM with handlers", false, SIGTERM, true, false},
        {"named, SIGINT with handlers", false, SIGINT, true, false},
        {"named, SIGKILL", false, SIGKILL, true, true},
    };
    for (const Case& item : cases) {
        const fs::path folder = makeTemporaryDirectory("atomic-killed");
        const fs::path target = folder / "out.wav";
        writeFile(target, "previous");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child changes its own copy of the static switch and its own signal handlers; the
            // parent's stay as they were.
            ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(item.unnamed);
            if (item.cleanupHandlers) ZarnAtomicFile::removeHeldTemporaryFilesOnTermination();
            ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
                // The full 1 MiB is written before the ready byte is sent, so the signal arrives
                // when there is real data to lose.
                writeFile(temporary, std::string(1 << 20, 'x'));
                (void)!::write(ready[1], "w", 1);
                // pause returns after a handled signal, so the loop keeps the callback from
                // returning and the new contents from being put in place.
                for (;;) ::pause();
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child is inside its callback. The parent has closed its own write end,
        // so a child that dies early gives end of file and a failed check instead of a hang.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << item.name;
        ::close(ready[0]);
        ::kill(child, item.signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Even with cleanup handlers the child has to die from the signal itself rather than exit,
        // so that whoever waits for it learns the true cause.
        ASSERT_TRUE(WIFSIGNALED(status)) << item.name;
        EXPECT_EQ(WTERMSIG(status), item.signalNumber) << item.name;
        EXPECT_EQ(readFile(target), "previous") << item.name;
        // Two entries mean the old target plus the named temporary file that SIGKILL left behind.
        EXPECT_EQ(entryCount(folder), item.litterExpected ? 2u : 1u) << item.name;
    }
}

// The accepted shape is a dot, at least one character of the target's name, a dot, an upper-case
// hyphenated UUID and ".tmp". Each refused name breaks one part of it: nothing before the UUID, no
// leading dot, lower-case digits, no ".tmp", no hyphens, no UUID, or another character where the
// second dot belongs.
TEST(ZarnAtomicFile, TemporaryFileNames) {
    const std::pair<std::string, bool> cases[] = {
        {".out.wav.0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B.tmp", true},
        {".a.0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B.tmp", true},
        {"..0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B.tmp", false},
        {"out.wav.0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B.tmp", false},
        {".out.wav.0f8e5b1c-3d2a-4e6f-9a7b-1c2d3e4f5a6b.tmp", false},
        {".out.wav.0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B", false},
        {".out.wav.0F8E5B1C3D2A4E6F9A7B1C2D3E4F5A6B.tmp", false},
        {".out.wav.tmp", false},
        {".out.wavX0F8E5B1C-3D2A-4E6F-9A7B-1C2D3E4F5A6B.tmp", false},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ZarnAtomicFile::isTemporaryFileName(name), expected) << name;
    }
}

TEST(ZarnAtomicFile, AnyNameTheFolderTakesCanBeWrittenAndItsTemporaryNameFits) {
    const long longest = ::pathconf(makeTemporaryDirectory("atomic-names").c_str(), _PC_NAME_MAX);
    // The lengths below are unsigned subtractions from this limit, up to 42 + 4 = 46, so a tiny
    // limit would wrap round to a huge size.
    ASSERT_GT(longest, 60);
    const std::size_t limit = static_cast<std::size_t>(longest);
    // "ş" is two bytes: cut anywhere, the name would end in half a character.
    std::string turkish;
    while (turkish.size() + 2 + 4 <= limit) turkish += "\xC5\x9F";
    // A temporary name adds 42 bytes: two dots, a 36-byte UUID and ".tmp". With a limit of 255 the
    // names are 5, 213, 214, 255 and 254 bytes long, so the second just fits with its additions
    // and the later three have to be shortened.
    const std::string names[] = {
        "a.wav",
        std::string(limit - 42 - 4, 'a') + ".wav", // the longest whose temporary name fitted before
        std::string(limit - 42 - 3, 'b') + ".wav",
        std::string(limit - 4, 'c') + ".wav",
        turkish + ".wav",
    };
    // Both routes are tried because a long name can fail in different places: as the target's own
    // entry or as the temporary entry beside it.
    for (const bool unnamed : {true, false}) {
        ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(unnamed);
        for (const std::string& name : names) {
            SCOPED_TRACE((unnamed ? "unnamed, " : "named, ") + std::to_string(name.size()) + " bytes");
            const fs::path folder = makeTemporaryDirectory("atomic-names");
            const fs::path target = folder / name;
            ZarnAtomicFile::write(target, "first");
            EXPECT_EQ(readFile(target), "first");
            ZarnAtomicFile::replace(target, [&](const fs::path& temporary) { writeFile(temporary, "second"); });
            EXPECT_EQ(readFile(target), "second");
            // Comparing the names, not just their number, also shows that the target was created
            // under its full, unshortened name.
            EXPECT_EQ(sorvik::test::folderEntries(folder), std::vector<std::string>{name});
        }
    }
    ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(true);

    for (const std::string& name : names) {
        const fs::path folder = makeTemporaryDirectory("atomic-names");
        const std::string hidden = ZarnAtomicFile::hiddenPathBeside(folder / name, ".tmp").filename().string();
        SCOPED_TRACE(hidden);
        EXPECT_EQ(ZarnAtomicFile::hiddenPathBeside(folder / name, ".tmp").parent_path(), folder);
        EXPECT_LE(hidden.size(), limit);
        EXPECT_TRUE(ZarnAtomicFile::isTemporaryFileName(hidden));
        // Cuts out what is left of the target's name by removing the leading dot in front and the
        // dot, UUID and ".tmp" behind. For "a.wav" the hidden name has 47 bytes, and 47 - 1 - 1 -
        // 36 - 4 gives back the 5.
        const std::string kept = hidden.substr(1, hidden.size() - 1 - 1 - 36 - 4);
        EXPECT_TRUE(name.starts_with(kept));
        // Short names are kept whole and long ones cut to the room left, 255 - 42 = 213 bytes. The
        // Turkish name may keep only 212, because byte 213 would be the first half of a two-byte
        // character.
        EXPECT_EQ(kept.size(), std::min(name.size(), limit - 42 - (name == names[4] ? 1 : 0)));
        // A second call for the same target gives another name, so two writers of one target do
        // not share a temporary file.
        EXPECT_NE(ZarnAtomicFile::hiddenPathBeside(folder / name, ".tmp").filename().string(), hidden);
        // ".part" is one byte longer than ".tmp". Keeping 213 bytes here would give 1 + 213 + 1 +
        // 36 + 5 = 256, one over the limit, so the cut has to take the suffix's length into
        // account.
        const std::string part = ZarnAtomicFile::hiddenPathBeside(folder / name, ".part").filename().string();
        EXPECT_LE(part.size(), limit);
        EXPECT_TRUE(part.ends_with(".part"));
    }
}

TEST(ZarnAtomicFile, AFailingWriterLeavesThePreviousFileAndNoTemporary) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "settings.json";
    writeFile(target, "previous");
    const auto partialThenThrow = [](const fs::path& temporary) {
        writeFile(temporary, "half");
        throw std::runtime_error("encoder gave up");
    };
    // Written out as try and catch because the message is checked as well: the writer's own reason
    // must survive the change of exception type.
    try {
        ZarnAtomicFile::replace(target, partialThenThrow);
        ADD_FAILURE() << "no error";
    } catch (const ZarnFileError& error) {
        EXPECT_NE(error.description().find("encoder gave up"), std::string::npos) << error.description();
    }
    // An error type derived from ZarnError must reach the caller unchanged, unlike the
    // runtime_error above, so callers can still catch their own types.
    class EncoderError : public ZarnError {
        using ZarnError::ZarnError;
    };
    EXPECT_THROW(ZarnAtomicFile::replace(target, [](const fs::path& temporary) {
                     writeFile(temporary, "half");
                     throw EncoderError("typed");
                 }),
                 EncoderError);
    // A writer that produces nothing is a failure too, not an empty file.
    EXPECT_THROW(ZarnAtomicFile::replace(target, [](const fs::path&) {}), ZarnFileError);
    // One check covers all three failed attempts, since none of them may touch the target or leave
    // an entry.
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(ZarnAtomicFile, AShortWriteLeavesThePreviousFile) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "big.bin";
    writeFile(target, "small previous contents");
    // In a child limited to 4 KiB per file, a 64 KiB write fails part-way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which by default kills the process. Ignored, it
        // lets the write call fail with an error that the code under test has to notice.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to the whole process, and the hard limit is lowered too, which an
        // ordinary process cannot raise again; hence the child.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The data is 16 times the limit, so the first 4096 bytes can go through before an
            // error appears. The child exits with 0 only if that error comes out as a
            // ZarnFileError, and with 1 if write returns.
            ZarnAtomicFile::write(target, std::string(65536, 'x'));
        } catch (const ZarnFileError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(readFile(target), "small previous contents");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(ZarnAtomicFile, RefusesAFolderTargetAndNeverDeletesIt) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "Projects";
    // Writing this file also creates the Projects folder that then serves as the target.
    writeFile(target / "keep.sorvik.json", "precious");
    bool writerRan = false;
    EXPECT_THROW(ZarnAtomicFile::write(target, "x"), ZarnFileError);
    EXPECT_THROW(ZarnAtomicFile::replace(target, [&](const fs::path&) { writerRan = true; }), ZarnFileError);
    // The refusal has to come before the callback runs, so no long export is produced only to be
    // thrown away.
    EXPECT_FALSE(writerRan);
    EXPECT_EQ(readFile(target / "keep.sorvik.json"), "precious");
    EXPECT_EQ(entryCount(folder), 1u);
}

TEST(ZarnAtomicFile, ReportsAMissingFolder) {
    const fs::path target = makeTemporaryDirectory("atomic") / "missing" / "file.json";
    try {
        ZarnAtomicFile::write(target, "x");
        ADD_FAILURE() << "no error";
    } catch (const ZarnFileError& error) {
        EXPECT_NE(error.description().find(target.string()), std::string::npos) << error.description();
    }
    // The missing parent folder must be reported, not created on the way.
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

// Runs every kind of target through both write and replace. Devices, FIFOs, sockets, folders and
// link loops must be refused and left alone, while a link to a regular file, or to a name not
// taken yet, has the new contents put at its far end.
TEST(ZarnAtomicFile, ReplacesOnlyRegularFilesAndWritesThroughLinks) {
    // Both ends stay open for the whole test, since the link through /proc/self/fd leads somewhere
    // only while the descriptor exists.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto write = [](const fs::path& target) { ZarnAtomicFile::write(target, "new"); };
    const auto replace = [](const fs::path& target) {
        ZarnAtomicFile::replace(target, [](const fs::path& temporary) { writeFile(temporary, "new"); });
    };
    const auto modeOf = [](const fs::path& path) {
        struct stat status{};
        // lstat describes the link itself. With stat, a link that had been replaced by a regular
        // file could not be told from one that was kept.
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode;
    };
    const auto bindSocket = [](const fs::path& path) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a small fixed array, so the copy is bounded and always ends in a NUL.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind creates the socket's entry in the folder, and that entry stays after the descriptor
        // is closed.
        EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(descriptor);
    };
    struct Case {
        const char* name;
        // Makes the target in a fresh folder; answers the file the new contents must reach, or
        // an empty path when the write is refused and the target stays what it was.
        std::function<fs::path(const fs::path& folder, const fs::path& target)> make;
        // Text the error's description must contain, or null where the write has to succeed.
        const char* refusal;
    };
    const Case cases[] = {
        {"a character device",
         [](const fs::path&, const fs::path& target) {
             // Root gets a private copy of /dev/null's node, so a fault can never replace the real one.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             }
             return fs::path();
         },
         "a character device"},
        {"a FIFO",
         [](const fs::path&, const fs::path& target) {
             EXPECT_EQ(::mkfifo(target.c_str(), 0600), 0);
             return fs::path();
         },
         "a FIFO"},
        {"a socket",
         [&](const fs::path&, const fs::path& target) {
             bindSocket(target);
             return fs::path();
         },
         "a socket"},
        {"a link to a file elsewhere",
         [](const fs::path& folder, const fs::path& target) {
             writeFile(folder / "real" / "take.wav", "old");
             // 0640 is unlike the mode a new file usually gets, so the later comparison shows
             // whether the mode was carried over.
             EXPECT_EQ(::chmod((folder / "real" / "take.wav").c_str(), 0640), 0);
             fs::create_symlink(folder / "real" / "take.wav", target);
             return folder / "real" / "take.wav";
         },
         nullptr},
        {"a chain of relative links",
         [](const fs::path& folder, const fs::path& target) {
             writeFile(folder / "real" / "take.wav", "old");
             // Relative links are resolved from the folder that holds them, not from the working
             // directory: out.wav leads to middle.wav, and that to real/take.wav.
             fs::create_symlink("real/take.wav", folder / "middle.wav");
             fs::create_symlink("middle.wav", target);
             return folder / "real" / "take.wav";
         },
         nullptr},
        {"a link to nothing yet",
         [](const fs::path& folder, const fs::path& target) {
             // Only the folder exists, so the write has to create new.wav there instead of
             // replacing the link.
             fs::create_directory(folder / "real");
             fs::create_symlink(folder / "real" / "new.wav", target);
             return folder / "real" / "new.wav";
         },
         nullptr},
        {"a link loop",
         [](const fs::path& folder, const fs::path& target) {
             fs::create_symlink(target, folder / "other.wav");
             fs::create_symlink(folder / "other.wav", target);
             return fs::path();
         },
         "Too many levels of symbolic links"},
        {"a link to a folder",
         [](const fs::path& folder, const fs::path& target) {
             fs::create_directory(folder / "real");
             fs::create_symlink(folder / "real", target);
             return fs::path();
         },
         "it is a folder"},
        // As /dev/stdout in a pipeline: a descriptor's link, which reads as "pipe:[N]".
        {"a link to a pipe's descriptor",
         [&](const fs::path&, const fs::path& target) {
             fs::create_symlink("/proc/self/fd/" + std::to_string(pipeEnds[1]), target);
             return fs::path();
         },
         "it is a FIFO, not a regular file"},
    };
    // Both lambdas are wrapped in std::function so that the two pairs have one type, which the
    // braced list needs.
    for (const auto& [writerName, writer] : {std::pair{"write", std::function<void(const fs::path&)>(write)},
                                             std::pair{"replace", std::function<void(const fs::path&)>(replace)}}) {
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(writerName) + " to " + item.name);
            const fs::path folder = makeTemporaryDirectory("atomic-kind");
            const bool device = std::string_view(item.name) == "a character device" && ::geteuid() != 0;
            // Making a device node needs root, so other users aim at the real /dev/null.
            const fs::path target = device ? fs::path("/dev/null") : folder / "out.wav";
            const fs::path reached = item.make(folder, target);
            const mode_t before = modeOf(target);
            const std::vector<std::string> entries = sorvik::test::folderEntries(folder);
            if (item.refusal) {
                try {
                    writer(target);
                    ADD_FAILURE() << "no error";
                } catch (const ZarnFileError& error) {
                    EXPECT_NE(error.description().find(item.refusal), std::string::npos) << error.description();
                }
                EXPECT_EQ(modeOf(target), before) << "the target is what it was";
                // For /dev/null the target lies outside the test's folder, whose entries would
                // then say nothing.
                if (!device) {
                    EXPECT_EQ(sorvik::test::folderEntries(folder), entries);
                }
                continue;
            }
            // Zero stands for "no file yet" and skips the mode comparison further down.
            const mode_t previousFileMode = fs::exists(reached) ? modeOf(reached) & 07777 : 0;
            writer(target);
            EXPECT_TRUE(S_ISLNK(modeOf(target))) << "the link stays a link";
            EXPECT_EQ(readFile(target), "new");
            EXPECT_TRUE(S_ISREG(modeOf(reached)));
            if (previousFileMode != 0) {
                EXPECT_EQ(modeOf(reached) & 07777, previousFileMode);
            }
            EXPECT_EQ(sorvik::test::folderEntries(folder), entries) << "nothing left beside the link";
            // The temporary file may have been made beside the real file rather than beside the
            // link, so that folder must hold nothing else either.
            EXPECT_EQ(sorvik::test::folderEntries(reached.parent_path()),
                      std::vector<std::string>{reached.filename().string()});
        }
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// In a world-writable sticky folder such as /tmp, a link is followed only if it belongs to the
// caller or to the folder's owner. The same link is tried twice, with only its owner changed in
// between.
TEST(ZarnAtomicFile, DoesNotFollowAnotherUsersLinkInASharedStickyFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a link owned by another user needs root";
    const fs::path shared = makeTemporaryDirectory("atomic-sticky");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path victim = makeTemporaryDirectory("atomic-victim") / "profile";
    writeFile(victim, "mine");
    const fs::path planted = shared / "out.wav";
    fs::create_symlink(victim, planted);
    // lchown changes the owner of the link, not of the file it leads to. 4242 is neither the
    // caller nor the folder's owner, which are both root here.
    ASSERT_EQ(::lchown(planted.c_str(), 4242, 4242), 0);
    EXPECT_THROW(ZarnAtomicFile::write(planted, "new"), ZarnFileError);
    EXPECT_EQ(readFile(victim), "mine");
    // The folder's owner's own link is followed.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    ZarnAtomicFile::write(planted, "new");
    EXPECT_EQ(readFile(victim), "new");
}
