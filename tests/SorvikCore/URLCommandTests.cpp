/*
 * Checks how sorvik: links turn into commands, or into nothing when they are not understood. Small
 * helpers wrap each expected command in the same optional type that parse() returns, so tables of
 * link and result can be compared entry by entry. A separate test switches the process to German
 * number format to show that loudness values are read the same way.
 */
#include "SorvikCore/Models/SorvikURLCommand.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using Command = std::optional<SorvikURLCommand>;

const Command nothing = std::nullopt;

Command openFile(const char* path) {
    return SorvikURLCommand::openFile(path);
}

Command normalize(double target) {
    return SorvikURLCommand::normalize(target);
}

const Command record = SorvikURLCommand::record();
const Command studio = SorvikURLCommand::studio();
const Command playPause = SorvikURLCommand::playPause();

void expectTable(const std::vector<std::pair<std::string, Command>>& table) {
    for (const auto& [url, expected] : table) {
        const Command parsed = SorvikURLCommand::parse(url);
        // Prints kind, path and target on a mismatch, with -1 as the kind when nothing was parsed.
        EXPECT_EQ(parsed, expected) << url << " gave "
                                    << (parsed ? static_cast<int>(parsed->kind) : -1) << " "
                                    << (parsed ? parsed->path : "") << " " << (parsed ? parsed->targetLUFS : 0);
    }
}

} // namespace

TEST(URLCommandTest, HostsQueryItemsAndLoudnessTargets) {
    // Scheme, host and query names ignore case. A path in the query beats the one after the host
    // unless it has no value. A bad escape such as %zz stays as written, but an encoded zero byte
    // voids an open command. The first lufs item decides, even without a value. Numbers are held
    // to -30 through -8, so -40 becomes -30; unreadable text gives -16, while nan ends at -30.
    expectTable({
        {"SORVIK://RECORD", record},
        {"sorvik://rec", record},
        {"sorvik:", studio},
        {"sorvik://window", studio},
        {"sorvik://studio", studio},
        {"sorvik://open", studio},
        {"sorvik://open/", studio},
        {"sorvik://open?path=%2FUsers%2Fa%2Fb.wav", openFile("/Users/a/b.wav")},
        {"sorvik://import/Volumes/Disk/My%20take.wav", openFile("/Volumes/Disk/My take.wav")},
        {"sorvik://open/x.wav?PATH=/y.wav", openFile("/y.wav")},
        {"sorvik://open/x.wav?path=", openFile("/x.wav")},
        {"sorvik://open/x.wav?path", openFile("/x.wav")},
        {"sorvik://open/a+b%zz.wav#frag", openFile("/a+b%zz.wav")},
        {"sorvik://pause", playPause},
        {"sorvik://play", playPause},
        {"sorvik://toggle", playPause},
        {"sorvik://normalize?lufs=-14", normalize(-14)},
        {"sorvik://master?LUFS=-40", normalize(-30)},
        {"sorvik://normalize?lufs=0", normalize(-8)},
        {"sorvik://normalize?lufs=loud", normalize(-16)},
        {"sorvik://normalize?lufs", normalize(-16)},
        {"sorvik://normalize?lufs=", normalize(-16)},
        {"sorvik://normalize", normalize(-16)},
        {"sorvik://normalize?lufs=-20&lufs=-12", normalize(-20)},
        {"sorvik://normalize?lufs&lufs=-12", normalize(-16)},
        {"sorvik://normalize?lufs=nan", normalize(-30)},
        {"sorvik://normalize?lufs=inf", normalize(-8)},
        {"sorvik://normalize?lufs=-infinity", normalize(-30)},
        {"sorvik://normalize?lufs=%20-14", normalize(-16)},
        {"sorvik://normalize?lufs=-14%20", normalize(-16)},
        {"sorvik://normalize?lufs=-14.5e0", normalize(-14.5)},
        {"sorvik://normalize?lufs=-1e400", normalize(-30)},
        {"sorvik://normalize?lufs=-14%00x", normalize(-16)},
        {"sorvik://normalize?x=1&Lufs=-9.5", normalize(-9.5)},
        {"sorvik://export", nothing},
        {"sorvik://recorder", nothing},
        {"sorvik:// record", nothing},
        {"otherapp://open", nothing},
        {"sorvik//open", nothing},
        {"", nothing},
        {"://open", nothing},
        {"sorvik://open?path=%2Fa%00.wav", nothing},
    });
}

TEST(URLCommandTest, LoudnessTargetIgnoresTheProcessLocale) {
    const std::string german = sorvik::test::germanLocaleName();
    if (german.empty()) GTEST_SKIP() << "no German locale and localedef could not make one";
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, german.c_str()), nullptr);
    // Proves that the comma really is the decimal sign now; otherwise the checks below would pass
    // without testing anything.
    EXPECT_EQ(std::strtod("-14,5", nullptr), -14.5) << "the German locale is not in force";
    const Command point = SorvikURLCommand::parse("sorvik://normalize?lufs=-14.5");
    const Command comma = SorvikURLCommand::parse("sorvik://normalize?lufs=-14,5");
    // Put back before the results are compared, so later tests run with the former setting.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(point, normalize(-14.5));
    // The comma makes the whole value unreadable, so the default applies, not -14 or -14.5.
    EXPECT_EQ(comma, normalize(-16));
}
