/*
 * Checks that only regular files are opened, that a refusal says what the path names instead, and
 * that reading and writing start at the right place. One folder holds a file, a FIFO, a socket, a
 * subfolder and several links, and a table runs them through each access mode. A second test
 * follows the bytes of one ten-byte file through reads, a size cap and two kinds of writing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Files/ZarnRegularFile.hpp"
#include "Support/TestSupport.hpp"

namespace fs = std::filesystem;
using Access = ZarnRegularFile::Access;
using Links = ZarnRegularFile::Links;

namespace {

// What opening answers: "opened", "absent" (openIfPresent's nothing) or the error's text.
std::string outcome(const fs::path& path, Access access, Links links = Links::follow) {
    // Absence comes back as an empty result and refusal as an exception, so both are turned into
    // text that the table can compare. An opened file is dropped at once.
    try {
        return ZarnRegularFile::openIfPresent(path, access, links) ? "opened" : "absent";
    } catch (const ZarnFileError& error) {
        return error.description();
    }
}

} // namespace

// Nothing but a regular file is ever opened, in any access: a FIFO would hold up a reader until
// a writer came (and a writer until a reader came), so each of these answers at once.
TEST(ZarnRegularFile, OpensOnlyRegularFilesAndSaysWhatElseAPathNames) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("regular");
    sorvik::test::writeFile(folder / "file", "contents");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    fs::create_symlink(folder / "file", folder / "link");
    fs::create_symlink(folder / "pipe", folder / "link-to-pipe");
    fs::create_symlink(folder / "gone", folder / "dangling");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket").string();
    // The path must be strictly shorter than the fixed array: copy adds no terminator, so the zero
    // left over from the initialisation ends the string.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding alone creates the socket file; nobody has to listen on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    const std::string fifo = "it is a FIFO, not a regular file";
    const struct {
        const char* name;
        // The same link is opened when links are followed and refused when they are not, while a
        // plain file opens either way.
        Links links;
        std::string expected;  // "opened", "absent" or the reason given
    } cases[] = {
        {"file", Links::follow, "opened"},
        {"link", Links::follow, "opened"},
        {"missing", Links::follow, "absent"},
        {"dangling", Links::follow, "absent"},
        {"pipe", Links::follow, fifo},
        {"link-to-pipe", Links::follow, fifo},
        {"socket", Links::follow, "it is a socket, not a regular file"},
        {"folder", Links::follow, "it is a folder"},
        {"link", Links::refuse, "it is a symbolic link, not a regular file"},
        {"file", Links::refuse, "opened"},
    };
    // Opening for write must not truncate, since the same file is opened again in later rounds and
    // its contents are checked at the end.
    for (const Access access : {Access::read, Access::append, Access::write}) {
        for (const auto& item : cases) {
            const fs::path path = folder / item.name;
            const bool refused = item.expected != "opened" && item.expected != "absent";
            EXPECT_EQ(outcome(path, access, item.links),
                      refused ? "Could not open \"" + path.string() + "\": " + item.expected : item.expected)
                << item.name << ", access " << static_cast<int>(access);
        }
    }
    EXPECT_EQ(outcome("/dev/null", Access::read), "Could not open \"/dev/null\": it is a character device, not a "
                                                   "regular file");
    // For a missing file open throws, where openIfPresent merely reports absence.
    EXPECT_THROW(ZarnRegularFile::open(folder / "missing"), ZarnFileError);
    ::close(listener);
    EXPECT_EQ(sorvik::test::readFile(folder / "file"), "contents");
}

TEST(ZarnRegularFile, ReadsWhatItHoldsUpToTheCapAndWritesInPlaceOrAtTheEnd) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("regular");
    sorvik::test::writeFile(folder / "ten", "0123456789");

    ZarnRegularFile ten = ZarnRegularFile::open(folder / "ten");
    EXPECT_EQ(ten.size(), 10u);
    char start[4] = {};
    EXPECT_EQ(ten.read(start, sizeof start), 4u);
    EXPECT_EQ(std::string(start, 4), "0123");
    // Reading goes on after the four bytes already taken, and the cap applies to what is left: 10
    // - 4 = 6 bytes just fit.
    EXPECT_EQ(ten.readAll(6), "456789");
    // One byte over the cap yields nothing at all, not the first nine bytes; a cap equal to the
    // size passes.
    EXPECT_EQ(ZarnRegularFile::open(folder / "ten").readAll(9), std::nullopt);
    EXPECT_EQ(ZarnRegularFile::open(folder / "ten").readAll(10), "0123456789");

    {
        ZarnRegularFile appended = ZarnRegularFile::open(folder / "ten", Access::append);
        ASSERT_EQ(::write(appended.descriptor(), "ab", 2), 2);
        // Write access starts at offset 0 and keeps the rest, so X replaces only the 0, while "ab"
        // went to the end: 0123456789 becomes X123456789ab.
        ZarnRegularFile inPlace = ZarnRegularFile::open(folder / "ten", Access::write);
        ASSERT_EQ(::write(inPlace.descriptor(), "X", 1), 1);
    }
    EXPECT_EQ(sorvik::test::readFile(folder / "ten"), "X123456789ab");
}
