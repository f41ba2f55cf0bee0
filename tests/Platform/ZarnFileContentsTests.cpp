/*
 * Checks that a regular file is read whole when it fits a byte cap, and that a refusal gives no
 * contents but a reason. Files, a pipe and the folder itself stand in one temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Files/ZarnFileContents.hpp"
#include "Support/TestSupport.hpp"

using ZarnFileContents::ReadFailure;

TEST(ZarnFileContents, ReadsRegularFilesUpToTheCapAndSaysWhyNot) {
    const auto folder = sorvik::test::makeTemporaryDirectory("contents");
    sorvik::test::writeFile(folder / "ten", "0123456789");
    sorvik::test::writeFile(folder / "empty", "");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);

    // The cap is inclusive: ten bytes pass with 10 and fail with 9 below. An empty file gives an
    // empty string, not a refusal.
    EXPECT_EQ(ZarnFileContents::readRegularFile(folder / "ten", 10), "0123456789");
    EXPECT_EQ(ZarnFileContents::readRegularFile(folder / "empty", 0), "");

    const struct {
        const char* name;
        std::size_t cap;
        ReadFailure expected;
    } refused[] = {
        {"ten", 9, ReadFailure::tooLarge},
        {"missing", 100, ReadFailure::unreadable},
        {"pipe", 100, ReadFailure::unreadable},  // opening it would block
        {".", 100, ReadFailure::unreadable},
    };
    for (const auto& item : refused) {
        // Starts as the other reason, so a call that never sets it fails the check.
        ReadFailure failure = item.expected == ReadFailure::tooLarge ? ReadFailure::unreadable : ReadFailure::tooLarge;
        EXPECT_EQ(ZarnFileContents::readRegularFile(folder / item.name, item.cap, &failure), std::nullopt) << item.name;
        EXPECT_EQ(failure, item.expected) << item.name;
    }
}
