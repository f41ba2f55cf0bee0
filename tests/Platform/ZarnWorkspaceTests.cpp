/*
 * Checks what ZarnWorkspace hands to the desktop opener. The fixture's tests replace the launcher
 * with one that records argument lists, so nothing is started and refusals show as missing
 * entries. The last test leaves the launcher alone and puts its own opener script first on PATH,
 * to see what a real process receives.
 */
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "Support/TestSupport.hpp"

namespace {

using Arguments = std::vector<std::string>;

class ZarnWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder captures this fixture, so TearDown has to clear it; a later launch would
        // otherwise write into a destroyed object.
        ZarnWorkspace::setLauncherOverride([this](const Arguments& arguments) {
            launches.push_back(arguments);
            return true;
        });
    }
    void TearDown() override { ZarnWorkspace::setLauncherOverride({}); }

    std::vector<Arguments> launches;
};

TEST_F(ZarnWorkspaceTest, OpensOnlyAbsoluteURLs)
{
    EXPECT_TRUE(ZarnWorkspace::openURL("https://example.com/a?b=c d"));
    EXPECT_TRUE(ZarnWorkspace::openURL("mailto:someone@example.com"));
    // These are empty, look like options, lack a scheme, have an empty one, start it with a digit,
    // or hold a space in it.
    for (const char* refused : {"", "-help", "--manual", "example.com", ":nothing", "1http://x", "ht tp://x"})
        EXPECT_FALSE(ZarnWorkspace::openURL(refused)) << refused;
    // Comparing the whole list also proves that no refused text reached the launcher, and that the
    // blank did not split the first URL.
    EXPECT_EQ(launches, (std::vector<Arguments>{{"xdg-open", "https://example.com/a?b=c d"},
                                                 {"xdg-open", "mailto:someone@example.com"}}));
}

TEST_F(ZarnWorkspaceTest, PathsGoAsAbsoluteArgumentsAndRevealOpensTheFolder)
{
    const auto folder = sorvik::test::makeTemporaryDirectory("workspace");
    // The "." step is dropped from the path. Being absolute, the argument starts with a slash, so
    // a name with a leading hyphen cannot be taken for an option.
    EXPECT_TRUE(ZarnWorkspace::open(folder / "." / "-name with $(blanks)"));
    EXPECT_TRUE(ZarnWorkspace::revealFile(folder / "take.wav"));
    EXPECT_FALSE(ZarnWorkspace::open(""));
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0], (Arguments{"xdg-open", (folder / "-name with $(blanks)").string()}));
    EXPECT_EQ(launches[1], (Arguments{"xdg-open", folder.string()}));

    const auto relative = std::filesystem::path("-relative");
    EXPECT_TRUE(ZarnWorkspace::open(relative));
    EXPECT_EQ(launches.back().at(1), (std::filesystem::current_path() / relative).string());
}

TEST(ZarnWorkspaceLauncher, RunsTheOpenerWithAnArgumentVectorAndNoShell)
{
    const auto bin = sorvik::test::makeTemporaryDirectory("fake-bin");
    const auto output = bin / "arguments.txt";
    const auto opener = bin / "xdg-open";
    // The script writes the argument count and then one argument per line to a side file, and
    // renames it when done, so the polling below cannot find a half-written result.
    sorvik::test::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + output.string() + ".part'\nmv '" +
                                        output.string() + ".part' '" + output.string() + "'\n");
    ::chmod(opener.c_str(), 0755);

    const std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + previousPath).c_str(), 1);
    const bool started = ZarnWorkspace::openURL("https://example.com/?q=$(touch pwned);x");
    ::setenv("PATH", previousPath.c_str(), 1);
    ASSERT_TRUE(started);

    // The opener runs as a process of its own, so its result is awaited for up to 500 × 10 ms,
    // about 5 s.
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(output); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The leading 1 shows that the URL arrived as a single argument; a shell would have expanded
    // the $(...) and ended the command at the semicolon.
    EXPECT_EQ(sorvik::test::readFile(output), "1\nhttps://example.com/?q=$(touch pwned);x\n");
    EXPECT_FALSE(std::filesystem::exists(bin / "pwned"));
}

} // namespace
