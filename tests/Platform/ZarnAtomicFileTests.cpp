#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(ZarnAtomicFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "project.json";
    ZarnAtomicFile::write(target, "first");
    EXPECT_EQ(readFile(target), "first");

    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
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
        return status.st_mode & 07777;
    };
    ZarnAtomicFile::write(folder / "token.json", "{}", 0600);
    EXPECT_EQ(modeOf(folder / "token.json"), 0600u);
    writeFile(folder / "shared.json", "old");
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
    ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
        EXPECT_NE(temporary, target);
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
    ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(false);
    ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
        EXPECT_EQ(temporary.parent_path(), folder);
        EXPECT_TRUE(ZarnAtomicFile::isTemporaryFileName(temporary.filename().string())) << temporary;
        writeFile(temporary, "new");
    });
    ZarnAtomicFile::write(folder / "settings.json", "{}", 0600);
    EXPECT_THROW(ZarnAtomicFile::replace(target, [](const fs::path& temporary) {
                     writeFile(temporary, "half");
                     throw std::runtime_error("encoder gave up");
                 }),
                 ZarnFileError);
    ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(true);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(readFile(folder / "settings.json"), "{}");
    EXPECT_EQ(entryCount(folder), 2u);
}

TEST(ZarnAtomicFile, AProcessEndedMidWriteLeavesThePreviousFileAndNoTemporary) {
    struct Case {
        const char* name;
        bool unnamed;
        int signalNumber;
        bool cleanupHandlers;
        bool litterExpected; // only a named file killed outright can stay behind
    };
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
            ZarnAtomicFile::setUnnamedTemporaryFilesAllowed(item.unnamed);
            if (item.cleanupHandlers) ZarnAtomicFile::removeHeldTemporaryFilesOnTermination();
            ZarnAtomicFile::replace(target, [&](const fs::path& temporary) {
                writeFile(temporary, std::string(1 << 20, 'x'));
                (void)!::write(ready[1], "w", 1);
                for (;;) ::pause();
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << item.name;
        ::close(ready[0]);
        ::kill(child, item.signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << item.name;
        EXPECT_EQ(WTERMSIG(status), item.signalNumber) << item.name;
        EXPECT_EQ(readFile(target), "previous") << item.name;
        EXPECT_EQ(entryCount(folder), item.litterExpected ? 2u : 1u) << item.name;
    }
}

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

TEST(ZarnAtomicFile, AFailingWriterLeavesThePreviousFileAndNoTemporary) {
    const fs::path folder = makeTemporaryDirectory("atomic");
    const fs::path target = folder / "settings.json";
    writeFile(target, "previous");
    const auto partialThenThrow = [](const fs::path& temporary) {
        writeFile(temporary, "half");
        throw std::runtime_error("encoder gave up");
    };
    try {
        ZarnAtomicFile::replace(target, partialThenThrow);
        ADD_FAILURE() << "no error";
    } catch (const ZarnFileError& error) {
        EXPECT_NE(error.description().find("encoder gave up"), std::string::npos) << error.description();
    }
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
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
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
    writeFile(target / "keep.sorvik.json", "precious");
    bool writerRan = false;
    EXPECT_THROW(ZarnAtomicFile::write(target, "x"), ZarnFileError);
    EXPECT_THROW(ZarnAtomicFile::replace(target, [&](const fs::path&) { writerRan = true; }), ZarnFileError);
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
    EXPECT_FALSE(fs::exists(target.parent_path()));
}
