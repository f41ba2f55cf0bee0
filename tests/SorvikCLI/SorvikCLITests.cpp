/*
 * Runs the built command-line program as a child process and checks its standard output, standard
 * error and exit status, mostly word for word. A test makes a CLICase, puts audio files or a saved
 * project in that case's own folder, then calls run and inspects the ToolRun it gets back and the
 * files left on disk. Inputs have to be in place before the run, because the folder is the only
 * thing the test and the child share. Expected loudness is computed here with the engine linked
 * into the tests or, where it is available, with libebur128. Two tests call the argument parsing
 * functions directly, without a child.
 */
#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "CLIProcess.hpp"
#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCLI/SorvikCLI.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "Support/TestSupport.hpp"

#if SORVIK_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace {

namespace fs = std::filesystem;
using sorvik::test::OutputSink;
using sorvik::test::ToolRun;
using sorvik::test::readFile;
using sorvik::test::writeFile;
using Words = std::vector<std::string>;

// The path comes from a macro that the build has to define; it names the executable that every
// ordinary run starts and that the bundle test links to and copies.
const fs::path program = SORVIK_CLI_PROGRAM;

// The help text is compared as a whole, so a changed space, dash or line break in the program
// needs the same change here. The final newline is part of the expected output.
const std::string usage =
    "Sorvik CLI (sorvik) \u2014 Headless ITU-R BS.1770-4 Loudness, Mastering & Chapter CLI\n\nUSAGE:\n"
    "  sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]\n"
    "  sorvik normalize <input-audio> <output-wav> [--target-lufs -16] [--ceiling -1.0] [--json]\n"
    "  sorvik doctor [--standard apple|spotify|ebu|acx|mono] [--json]\n"
    "  sorvik chapters-export [--format ffmeta|audacity|vtt|text|json]\n"
    "  sorvik --version [--json]\n";

// One run of the tool in a home folder of its own: the autosave, the demo and the
// defaults are whatever the case puts there.
class CLICase {
public:
    CLICase() : folder_(sorvik::test::makeTemporaryDirectory("cli")) {}

    const fs::path& folder() const { return folder_; }
    // The child learns this folder through XDG_DATA_HOME in environment(), while store() builds on
    // it directly. Both must keep using this one method, or a project saved by a test would land
    // where the child does not look.
    fs::path dataHome() const { return folder_ / "data"; }
    // The two subfolders have to match the ones the program adds to its data folder. A store is
    // built anew on each call and shares state with earlier ones only through the files on disk.
    SorvikProjectStore store() const { return SorvikProjectStore(dataHome() / "Tindralux" / "Sorvik"); }

    // This is the child's entire environment, since runProgram passes nothing on from the test
    // process. Every base folder points inside the case, so a developer's own autosave or settings
    // cannot change a result. Tests that need more variables take this list and append to it.
    std::vector<std::string> environment() const {
        return {"HOME=" + folder_.string(),
                "XDG_DATA_HOME=" + dataHome().string(),
                "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                "XDG_CACHE_HOME=" + (folder_ / "cache").string(),
                "PATH=/usr/bin:/bin",
                // Numbers must keep their point whatever the user's locale.
                "LC_ALL=de_DE.UTF-8"};
    }

    ToolRun run(const Words& arguments, OutputSink sink = OutputSink::file) const {
        return runAs(program, "sorvik", arguments, sink);
    }
    // Separates the file that is executed from the name it is told in argv[0], which lets the
    // bundle test run a copy under a different file name. The case folder is the working
    // directory, so a relative operand such as "tone.wav" means the file that writeTone made
    // there.
    ToolRun runAs(const fs::path& executable, const std::string& argv0, const Words& arguments,
                  OutputSink sink = OutputSink::file) const {
        Words argv{argv0};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return sorvik::test::runProgram(executable, argv, folder_, environment(), sink);
    }

    // A tone with a slow loudness swing (so gating has work to do) and a little noise.
    fs::path writeTone(const std::string& name, int channels, double seconds, double amplitude,
                       int sampleRate = 48000) const {
        // The cast drops any fraction of a frame. A 1 second tone at 48000 Hz gives 48000 frames,
        // and a 20 second one at 44100 Hz gives 882000, which tests rely on when they check
        // lengths.
        const auto frames = static_cast<std::size_t>(seconds * sampleRate);
        std::vector<float> samples;
        samples.reserve(frames * channels);
        std::uint32_t noise = 12345;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const double time = static_cast<double>(frame) / sampleRate;
            // The factor moves between 0.10 and 1.00 at 0.3 Hz, one full swing in about 3.3
            // seconds. Tones much shorter than that hold only part of a swing, so the loudness
            // comparisons use longer ones.
            const double swing = 0.55 + 0.45 * std::sin(2 * M_PI * 0.3 * time);
            // The unsigned multiplication wraps modulo 2^32, which is well defined, and the start
            // value is fixed. The same arguments therefore give the same samples on each run, and
            // measured values do not drift between runs.
            noise = noise * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits, the division by 2^24 maps them to 0 up to just
            // below 1, and the rest centres and scales them to about -0.025 to 0.025.
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
            // Amplitude multiplies the noise as well as the sine, so an amplitude of 0 gives true
            // digital silence. The largest possible value is about 1.025 times the amplitude, for
            // example 0.3075 for 0.3, well inside the full scale of the 16-bit file.
            const double value = amplitude * swing * (std::sin(2 * M_PI * 220 * time) + hiss);
            for (int channel = 0; channel < channels; ++channel) {
                // The second channel is 0.8 times the first, about 1.9 dB lower, so a stereo file
                // is not just a mono signal twice. The samples are pushed channel by channel
                // within a frame because writePCM16WAV expects them interleaved.
                samples.push_back(static_cast<float>(channel == 1 ? value * 0.8 : value));
            }
        }
        const fs::path path = folder_ / name;
        sorvik::test::writePCM16WAV(path, samples, channels, sampleRate);
        return path;
    }

private:
    fs::path folder_;
};

// Checks the closing newline separately because a JSON parser does not care about it. Malformed
// text makes parse throw, which GoogleTest reports as a failure of the running test. The checks
// are EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
nlohmann::json parsedJSON(const std::string& text) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    return nlohmann::json::parse(text);
}

// This is the form of an error in text mode, on standard error. With --json most commands put the
// message in a record on standard output instead and leave standard error empty, so those rows
// spell the record out.
std::string errorLine(const std::string& message) { return "Error: " + message + "\n"; }

// The expected version is read from the built bundle and not written as a literal, so raising the
// version there needs no edit in the tests.
std::string bundleValue(const char* key) { return ZarnBundle(sorvik::test::bundleDirectory()).infoValue(key).value(); }

std::string versionLine(const std::string& version, const std::string& build) {
    return "Sorvik v" + version + " (build " + build + ") \u2014 Headless Audio Mastering & Loudness CLI\n";
}

// normalize's options, the target and ceiling they make and the warning they give.
// The record echoes the option values as given; the chain works with them clamped.
struct NormalizeOptionsCase {
    Words options;
    // target and ceiling are what the written file has to measure at, after clamping. The two
    // echoed fields are what the JSON record has to say. For "--target-lufs 1000" the file must
    // come out at -8 while the record reads 1000.
    double target;
    double ceiling;
    double echoedTarget;
    double echoedCeiling;
};

// ---- The frame: dispatch, usage, version, errors ----

struct FrameCase {
    // One row of a failure or dispatch table. Both output texts are compared in full, so an empty
    // string means that the stream must stay empty, not that it is ignored.
    Words arguments;
    std::string standardOutput;
    std::string standardError;
    int status;
};

TEST(SorvikCLIFrame, DispatchesOnTheFirstWordInAnyCase) {
    const std::string version = versionLine(bundleValue("CFBundleShortVersionString"), bundleValue("CFBundleVersion"));
    // The rows fix three rules. The command word is lowered before it is matched and quoted, so
    // FOO is reported as 'foo'. Help and version succeed whatever words follow. A --json anywhere,
    // even in the place of the command, turns an error into a record on standard output, while the
    // status stays 2.
    const std::vector<FrameCase> cases = {
        {{}, usage, "", 0},
        {{"HELP"}, usage, "", 0},
        {{"-H"}, usage, "", 0},
        {{"Help", "--json"}, usage, "", 0},
        {{"--help", "analyze"}, usage, "", 0},
        {{"-V"}, version, "", 0},
        {{"VERSION"}, version, "", 0},
        {{"--version", "analyze", "x.wav"}, version, "", 0},
        {{"FOO"}, "", errorLine("Unknown command 'foo'. Run `sorvik --help`."), 2},
        {{"--json"}, "{\n  \"error\" : \"Unknown command '--json'. Run `sorvik --help`.\",\n  \"ok\" : false\n}\n", "", 2},
        {{"--json", "analyze", "x.wav"},
         "{\n  \"error\" : \"Unknown command '--json'. Run `sorvik --help`.\",\n  \"ok\" : false\n}\n", "", 2},
        {{"Analyze"}, "", errorLine("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]"), 2},
    };
    const CLICase tool;
    for (const FrameCase& expected : cases) {
        const std::string label = ::testing::PrintToString(expected.arguments);
        const ToolRun run = tool.run(expected.arguments);
        EXPECT_EQ(run.standardOutput, expected.standardOutput) << label;
        EXPECT_EQ(run.standardError, expected.standardError) << label;
        EXPECT_EQ(run.status, expected.status) << label;
    }
}

TEST(SorvikCLIFrame, VersionRecordWithTheJSONSwitchAnywhereAfterTheCommand) {
    const CLICase tool;
    // The second row puts a word the command has no use for before the switch, which must be
    // neither an error nor a reason to miss --json. The record is compared as raw text, which also
    // fixes the key order and the space before each colon.
    for (const Words& arguments : {Words{"version", "--json"}, Words{"-v", "extra", "--json"}}) {
        const ToolRun run = tool.run(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardOutput, "{\n  \"app\" : \"Sorvik\",\n  \"build\" : \"" + bundleValue("CFBundleVersion") +
                                          "\",\n  \"version\" : \"" + bundleValue("CFBundleShortVersionString") +
                                          "\"\n}\n");
        EXPECT_EQ(run.standardError, "");
    }
}

TEST(SorvikCLIFrame, VersionComesFromTheBundleOfTheRunningExecutable) {
    const CLICase tool;
    // Started by a bare name found on the search path: argv[0] names no folder at all.
    const fs::path searchFolder = tool.folder() / "path-bin";
    fs::create_directories(searchFolder);
    // The link sits in a folder without an Info.plist beside or above it in the case, so the
    // expected version can be reached only by following the link to the real executable.
    fs::create_symlink(program, searchFolder / "sorvik");
    Words environment = tool.environment();
    // env replaces PATH with the search folder and then looks up "sorvik" there, so the program is
    // started under its bare name. env itself is given by its full path because the new PATH no
    // longer leads to it.
    const ToolRun bare = sorvik::test::runProgram(
        "/usr/bin/env", {"env", "PATH=" + searchFolder.string(), "sorvik", "--version"}, tool.folder(), environment);
    EXPECT_EQ(bare.standardOutput,
              versionLine(bundleValue("CFBundleShortVersionString"), bundleValue("CFBundleVersion")));
    EXPECT_EQ(bare.status, 0);

    // A bundle of its own: a missing key falls back alone; no list at all gives both fallbacks.
    const fs::path bundle = tool.folder() / "OtherBundle";
    fs::create_directories(bundle / "bin");
    // A copy is needed here and not a link, since a link would lead back to the built bundle. The
    // Info.plist belongs one level above bin, and the copy's different file name shows that the
    // lookup does not depend on it.
    fs::copy_file(program, bundle / "bin" / "sorvik-cli");
    writeFile(bundle / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleVersion</key><string>777</string>"
              "<key>CFBundleShortVersionString</key><integer>3</integer></dict></plist>\n");
    // The build number 777 is a string and is used. The short version is an integer element, not a
    // string, so it counts as missing and only that half falls back, to 1.1.0.
    EXPECT_EQ(tool.runAs(bundle / "bin" / "sorvik-cli", "sorvik", {"-v"}).standardOutput, versionLine("1.1.0", "777"));
    fs::remove(bundle / "Info.plist");
    // With the list gone both values fall back, giving 1.1.0 and 105. The same copy is run again,
    // so the removed file is the only difference from the run before.
    EXPECT_EQ(tool.runAs(bundle / "bin" / "sorvik-cli", "sorvik", {"-v"}).standardOutput, versionLine("1.1.0", "105"));
}

TEST(SorvikCLIFrame, FailedWritesToStandardOutputEndInStatusOne) {
    const CLICase tool;
    const struct {
        OutputSink sink;
        std::string reason;
    } cases[] = {{OutputSink::fullDisk, "No space left on device"}, {OutputSink::closedPipe, "Broken pipe"}};
    // Each sink is tried with a plain text, a JSON and an export command, as all of them must
    // notice a failed write. On the closed pipe the program has to outlive SIGPIPE and report the
    // error itself, because a process ended by that signal could not give status 1. The message
    // goes to standard error even with --json, as standard output is the stream that failed.
    for (const auto& expected : cases) {
        for (const Words& arguments : {Words{"--help"}, Words{"doctor", "--json"}, Words{"chapters-export"}}) {
            const ToolRun run = tool.run(arguments, expected.sink);
            EXPECT_EQ(run.status, 1) << arguments.front();
            EXPECT_EQ(run.standardError, errorLine("Could not write to standard output: " + expected.reason))
                << arguments.front();
        }
    }
}

// In the first list --target-lufs takes -14, --json stands alone and --ceiling takes the word
// --standard as its value, which leaves in.wav and out.wav. The scan has to know which options
// take a value, otherwise -14 would be dropped only by luck of its dash and a value without one
// would be taken for a file.
TEST(SorvikCLIFrame, OperandScanSkipsOptionValuesAndFlags) {
    using SorvikCLI::allPositionals;
    using SorvikCLI::parseOption;
    // A value option takes the next word whatever it is; other dashed words stand alone.
    EXPECT_EQ(allPositionals({"in.wav", "--target-lufs", "-14", "out.wav", "--json", "--ceiling", "--standard"}),
              (Words{"in.wav", "out.wav"}));
    // Option names match in exact case, so --Standard is an unknown dashed word that takes no
    // value, and "ebu" is left as an operand. A file whose name starts with a dash is skipped as
    // well; writing it as "./-take.wav" is the way to name it.
    EXPECT_EQ(allPositionals({"--Standard", "ebu", "-take.wav", "./-take.wav"}), (Words{"ebu", "./-take.wav"}));
    EXPECT_EQ(allPositionals({"--standard"}), Words{});

    // The first occurrence wins, and the value is simply the following word, even when that looks
    // like another option. An option at the very end has no value and counts as absent, so the
    // caller's default applies.
    EXPECT_EQ(parseOption("--standard", {"--standard", "ebu", "--standard", "acx"}), "ebu");
    EXPECT_EQ(parseOption("--standard", {"a", "--standard"}), std::nullopt);
    EXPECT_EQ(parseOption("--standard", {"--standard", "--json"}), "--json");
    EXPECT_EQ(parseOption("--standard", {"--STANDARD", "ebu"}), std::nullopt);
}

TEST(SorvikCLIFrame, NumbersAreWholeFiniteWordsInTheCSyntax) {
    const struct {
        const char* word;
        std::optional<double> value;
    } cases[] = {
        {"-14", -14.0}, {"+2.5", 2.5}, {"-1e1", -10.0}, {"0x10", 16.0}, {".5", 0.5},
        {"", std::nullopt}, {" -14", std::nullopt}, {"-14 ", std::nullopt}, {"-1dB", std::nullopt},
        {"nan", std::nullopt}, {"-inf", std::nullopt}, {"INFINITY", std::nullopt}, {"1e999", std::nullopt},
        {"-14,5", std::nullopt},
    };
    // The comparison is exact, as each accepted word has an exact binary value. The refused words
    // cover what the C function strtod would let through: leading blanks, trailing text such as
    // "dB", nan, infinity, and 1e999, which overflows to infinity. "-14,5" must be refused even
    // where the user's locale writes a decimal comma.
    for (const auto& expected : cases) EXPECT_EQ(SorvikCLI::parseNumber(expected.word), expected.value) << expected.word;
}

// ---- analyze ----

TEST(SorvikCLIAnalyze, ReportsFailuresInTheirOrderWithTheirStatuses) {
    const CLICase tool;
    // This file has to exist so that the rows with a bad standard get past the check for the file
    // and reach the check for the standard.
    tool.writeTone("tone.wav", 2, 1, 0.2);
    fs::create_directories(tool.folder() / "folder.wav");
    writeFile(tool.folder() / "empty.wav", "");
    // The blank and the capital letter are kept in the message, although matching ignores both: "
    // Spotify\n" is accepted in another test. The message thus shows the word as the user gave it.
    const std::string unknownStandard = "Unknown standard ' Bogus'. Expected: apple, spotify, ebu, acx, mono.";
    const std::vector<FrameCase> cases = {
        {{"analyze"}, "", errorLine("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]"), 2},
        {{"analyze", "--standard", "ebu"}, "", errorLine("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]"), 2},
        // A missing file is reported before a bad standard.
        {{"analyze", "missing.wav", "--standard", "bogus"}, "", errorLine("Audio file not found: missing.wav"), 1},
        // A misspelt option is a flag, so its value becomes the operand.
        {{"analyze", "--Standard", "ebu", "tone.wav"}, "", errorLine("Audio file not found: ebu"), 1},
        {{"analyze", "-tone.wav"}, "", errorLine("Usage: sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]"), 2},
        {{"analyze", "tone.wav", "--standard", " Bogus"}, "", errorLine(unknownStandard), 2},
        {{"analyze", "tone.wav", "--json", "--standard", " Bogus"},
         "{\n  \"error\" : \"" + unknownStandard + "\",\n  \"ok\" : false\n}\n", "", 2},
        {{"analyze", "missing.wav", "--json"},
         "{\n  \"error\" : \"Audio file not found: missing.wav\",\n  \"ok\" : false\n}\n", "", 1},
    };
    // Statuses tell two kinds of failure apart: 2 for a command line that cannot be understood, 1
    // for a file that cannot be used. Both kinds appear with and without --json, and the switch
    // must not change the status.
    for (const FrameCase& expected : cases) {
        const std::string label = ::testing::PrintToString(expected.arguments);
        const ToolRun run = tool.run(expected.arguments);
        EXPECT_EQ(run.standardOutput, expected.standardOutput) << label;
        EXPECT_EQ(run.standardError, expected.standardError) << label;
        EXPECT_EQ(run.status, expected.status) << label;
    }
    // Inputs that exist but are no audio: the decoder's own reason follows the operand.
    for (const std::string operand : {"folder.wav", "empty.wav", "./folder.wav/"}) {
        const ToolRun run = tool.run({"analyze", operand});
        EXPECT_EQ(run.status, 1) << operand;
        EXPECT_EQ(run.standardOutput, "") << operand;
        EXPECT_TRUE(run.standardError.starts_with("Error: Failed to analyze '" + operand + "': ")) << run.standardError;
        // The reason itself is not fixed, as it comes from the decoder. A text longer than the
        // bare prefix with its newline proves that some reason is there.
        EXPECT_GT(run.standardError.size(), ("Error: Failed to analyze '" + operand + "': \n").size()) << operand;
    }
}

TEST(SorvikCLIAnalyze, ReadsVorbisOpusAndMP3AtTheLengthOfTheirAudioAndNamesAFormatItDoesNotRead) {
    const CLICase tool;
    // Exactly 20 s: 882,000 frames.
    tool.writeTone("source.wav", 2, 20, 0.2, 44100);
    // An ASSERT inside a lambda leaves only the lambda, not the test. That is why each call is
    // wrapped in ASSERT_NO_FATAL_FAILURE, which stops the test when ffmpeg could not make the
    // file.
    const auto encode = [&](const std::string& codec, const std::string& name) {
        const ToolRun run = sorvik::test::runProgram(
            "/usr/bin/ffmpeg", {"ffmpeg", "-nostdin", "-v", "error", "-i", "source.wav", "-c:a", codec, name},
            tool.folder(), tool.environment());
        ASSERT_EQ(run.status, 0) << name << run.standardError;
    };
    const struct {
        std::string name;
        std::string codec;
        double sampleRate;
    } read[] = {
        {"take.mp3", "libmp3lame", 44100}, {"guest.ogg", "libvorbis", 44100}, {"guest.opus", "libopus", 48000}};
    // The reference is the uncompressed source, measured by the same engine, so the later
    // difference comes from the codec and its decoding alone.
    const double sourceLoudness =
        AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(tool.folder() / "source.wav")).integratedLUFS;
    for (const auto& example : read) {
        ASSERT_NO_FATAL_FAILURE(encode(example.codec, example.name));
        const ToolRun run = tool.run({"analyze", example.name, "--json"});
        ASSERT_EQ(run.status, 0) << example.name << run.standardError;
        const auto record = parsedJSON(run.standardOutput);
        // Exact equality is intended. MP3 and Opus encoders add samples around the audio, and
        // counting these would make the duration longer than 20 seconds. The Opus file also runs
        // at 48000 Hz, so the same 20 seconds are 960000 frames there against 882000 at 44100 Hz.
        EXPECT_EQ(record["duration"].get<double>(), 20.0) << example.name;
        EXPECT_EQ(record["sampleRate"].get<double>(), example.sampleRate) << example.name;
        // Lossy coding changes the signal, so a whole unit of difference is allowed. It is still
        // tight enough to catch a lost channel, which would lower the reading by more than that.
        EXPECT_NEAR(record["loudness"]["integratedLUFS"].get<double>(), sourceLoudness, 1.0) << example.name;
    }
    // WavPack is encoded by the same ffmpeg call, so the file is valid and the refusal is about
    // the format. The message has to name the format found and list those that are read.
    ASSERT_NO_FATAL_FAILURE(encode("wavpack", "take.wv"));
    const ToolRun refused = tool.run({"analyze", "take.wv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.standardError, errorLine("Failed to analyze 'take.wv': WavPack files are not read; the formats read "
                                               "are WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis and Opus."));
}

TEST(SorvikCLIAnalyze, PrintsTheTextReportWithTheFileFormatAndFindings) {
    const CLICase tool;
    tool.writeTone("mono take.wav", 1, 4, 0.05, 44100);
    const ToolRun run = tool.run({"analyze", "mono take.wav", "--standard", "ebu"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");

    const auto buffer = AudioDSPEngine::loadStereoBuffer(tool.folder() / "mono take.wav");
    const auto loudness = AudioDSPEngine::measureLoudness(buffer);
    char loudnessLine[256];
    // The line is built from the engine's own readings, so a change in the measurement moves both
    // sides together and this test checks only the wording and the rounding. The child runs with a
    // German locale, where a decimal comma would break the match.
    std::snprintf(loudnessLine, sizeof loudnessLine,
                  "  Loudness: %.2f LUFS (Short-Term %.2f \u00b7 Momentary %.2f) \u00b7 True Peak: %.2f dBTP \u00b7 RMS: %.2f dB\n",
                  loudness.integratedLUFS, loudness.shortTermLUFS, loudness.momentaryLUFS, loudness.truePeakDBTP,
                  loudness.rmsDB);
    // Far too quiet for EBU R128: it needs mastering, and the status stays 0.
    const std::string head = "Sorvik Loudness Analysis \u2014 mono take.wav\n"
                             "  Format: 44100 Hz \u00b7 1 ch \u00b7 4.00s\n" +
                             std::string(loudnessLine) + "  Standard: EBU R128 Broadcast (-23 LUFS) \u2014 Score ";
    // The comparison stops before the score, whose value is deliberately not fixed here. The
    // operand's blank also checks that a file name with a space is printed unquoted and whole.
    EXPECT_TRUE(run.standardOutput.starts_with(head)) << run.standardOutput;
    EXPECT_NE(run.standardOutput.find("/100 [NEEDS MASTERING]\n  [WARNING] "), std::string::npos) << run.standardOutput;
    EXPECT_NE(run.standardOutput.find("\n      -> "), std::string::npos);
}

TEST(SorvikCLIAnalyze, PrintsTheJSONRecordWithAbsolutePathAndReport) {
    const CLICase tool;
    tool.writeTone("tone.wav", 2, 3, 0.3);
    // The first of two standards wins; a standard as the last word is no value.
    const ToolRun run = tool.run({"analyze", "--json", "tone.wav", "--standard", "  Spotify\n", "--standard", "x"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    const auto record = parsedJSON(run.standardOutput);
    // The operand was relative, but the record gives the absolute path, so a reader of the record
    // does not need to know the working directory.
    EXPECT_EQ(record["file"], (tool.folder() / "tone.wav").string());
    EXPECT_EQ(record["sampleRate"], 48000.0);
    EXPECT_EQ(record["channelCount"], 2);
    EXPECT_NEAR(record["duration"].get<double>(), 3.0, 1e-9);
    // The blanks and the newline around "Spotify" and its capital letter do not matter for the
    // match. The record uses the identifier of the standard, not the word from the command line.
    EXPECT_EQ(record["compliance"]["standard"], "spotifyYouTube");
    EXPECT_EQ(record["compliance"]["missingClipPaths"], nlohmann::json::array());
    // The number of keys is fixed here and for the loudness object, so adding or dropping a field
    // in either makes the test fail and has to be a deliberate change for readers of the record.
    EXPECT_EQ(record["compliance"].size(), 12u);
    EXPECT_EQ(record["loudness"].size(), 7u);
    // This looks at the raw output, because parsing turns an escaped slash back into a plain one
    // and the difference would be lost.
    EXPECT_NE(run.standardOutput.find("\"file\" : \"\\/"), std::string::npos);  // slashes escaped

    // With nothing after --standard the option counts as not given, and the default standard
    // applies instead of an error.
    const auto lastWord = parsedJSON(tool.run({"analyze", "tone.wav", "--json", "--standard"}).standardOutput);
    EXPECT_EQ(lastWord["compliance"]["standard"], "applePodcasts");
}

TEST(SorvikCLIAnalyze, NamesThatAreNotUTF8ReachTheRecordWithReplacementCharacters) {
    const CLICase tool;
    // The byte 0xFF never occurs in valid UTF-8. In a JSON record it has to become U+FFFD, encoded
    // as EF BF BD, since a record with the raw byte would not parse.
    const std::string name = "take-\xff.wav";  // a valid file name, but not UTF-8
    const std::string shown = "take-\xef\xbf\xbd.wav";
    tool.writeTone(name, 2, 1, 0.2);
    const ToolRun run = tool.run({"analyze", name, "--json"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(parsedJSON(run.standardOutput)["file"], (tool.folder() / shown).string());
    const ToolRun text = tool.run({"analyze", name});
    EXPECT_TRUE(text.standardOutput.starts_with("Sorvik Loudness Analysis \u2014 " + name + "\n")) << "text as it is";
    const ToolRun normalized = tool.run({"normalize", name, "out-\xff.wav", "--json"});
    ASSERT_EQ(normalized.status, 0) << normalized.standardError;
    const auto record = parsedJSON(normalized.standardOutput);
    EXPECT_EQ(record["input"], (tool.folder() / shown).string());
    EXPECT_EQ(record["output"], (tool.folder() / "out-\xef\xbf\xbd.wav").string());
    // Only the record shows the replaced character. The file on disk has to keep the raw byte, or
    // the user would not find it under the name that was asked for.
    EXPECT_TRUE(fs::exists(tool.folder() / "out-\xff.wav"));

    // The error record itself still reaches the caller.
    const ToolRun missing = tool.run({"analyze", "gone-\xff.wav", "--json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(parsedJSON(missing.standardOutput)["error"], "Audio file not found: gone-\xef\xbf\xbd.wav");
}

#if SORVIK_HAVE_EBUR128
// libebur128's reading of a WAV file through our decoder's samples: integrated loudness and true peak.
struct OracleReading {
    double integratedLUFS;
    double truePeakDBTP;
};
// Gives an outside opinion on loudness, but takes its samples from the engine's decoder. A
// decoding error would therefore affect both sides and stay unseen here; what is compared is the
// measuring.
OracleReading oracle(const StereoPCMBuffer& buffer) {
    // The sample rate must be the buffer's own, as the library derives its filters from it. The
    // two mode flags are needed for the two readings taken below.
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(buffer.sampleRate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved;
    for (std::size_t frame = 0; frame < buffer.frameCount(); ++frame) {
        interleaved.push_back(buffer.left[frame]);
        interleaved.push_back(buffer.right[frame]);
    }
    // The count is in frames, not single samples: a buffer of 48000 frames has 96000 interleaved
    // values.
    ebur128_add_frames_float(state, interleaved.data(), buffer.frameCount());
    OracleReading reading{};
    ebur128_loudness_global(state, &reading.integratedLUFS);
    double peak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak = 0;
        ebur128_true_peak(state, channel, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    // The library gives the peak as a linear value for each channel. The larger one is turned into
    // decibels, so 1.0 becomes 0 dBTP and 0.5 about -6.02 dBTP.
    reading.truePeakDBTP = 20 * std::log10(peak);
    ebur128_destroy(&state);
    return reading;
}

TEST(SorvikCLIAnalyze, IntegratedLoudnessAgreesWithLibebur128) {
    const CLICase tool;
    // The 12 second tone covers more than three loudness swings, so the gating drops some blocks
    // and keeps others. A mono take is fed to both channels on both sides; measuring it as one
    // channel would read about 3 LU lower and miss the 0.05 tolerance by far.
    for (const int channels : {1, 2}) {
        const std::string name = "take" + std::to_string(channels) + ".wav";
        const fs::path path = tool.writeTone(name, channels, 12, 0.25);
        const ToolRun run = tool.run({"analyze", name, "--json"});
        ASSERT_EQ(run.status, 0) << run.standardError;
        const auto record = parsedJSON(run.standardOutput);
        EXPECT_EQ(record["channelCount"], channels);
        // A mono file is measured as the stereo buffer with the signal in both channels.
        const OracleReading reference = oracle(AudioDSPEngine::loadStereoBuffer(path));
        EXPECT_NEAR(record["loudness"]["integratedLUFS"].get<double>(), reference.integratedLUFS, 0.05) << name;
    }
}

TEST(SorvikCLINormalize, OutputMeasuresAtTheTargetUnderTheCeiling) {
    const CLICase tool;
    tool.writeTone("quiet.wav", 2, 12, 0.03);
    const NormalizeOptionsCase cases[] = {
        {{}, -16, -1.0, -16, -1.0},
        {{"--target-lufs", "-23", "--ceiling", "-2"}, -23, -2.0, -23, -2.0},
        // Out of range: the chain normalises to -30, and the record still reads -50.
        {{"--target-lufs", "-50"}, -30, -1.0, -50, -1.0},
    };
    for (const auto& expected : cases) {
        Words arguments{"normalize", "quiet.wav", "loud.wav", "--json"};
        arguments.insert(arguments.end(), expected.options.begin(), expected.options.end());
        const ToolRun run = tool.run(arguments);
        ASSERT_EQ(run.status, 0) << run.standardError;
        const auto record = parsedJSON(run.standardOutput);
        // The written file is decoded again and measured by libebur128, so the target is checked
        // without trusting the number in the record. The record's own readings are then held to
        // the same target, with slightly less room for the true peak because no second meter is
        // involved.
        const OracleReading written = oracle(AudioDSPEngine::loadStereoBuffer(tool.folder() / "loud.wav"));
        EXPECT_NEAR(written.integratedLUFS, expected.target, 0.15) << expected.target;
        EXPECT_NEAR(record["afterLUFS"].get<double>(), expected.target, 0.15);
        EXPECT_LE(record["afterTruePeakDBTP"].get<double>(), expected.ceiling + 0.05);
        EXPECT_LE(written.truePeakDBTP, expected.ceiling + 0.1);
        EXPECT_EQ(record["targetLUFS"], expected.echoedTarget);
        EXPECT_EQ(record["ceilingDBTP"], expected.echoedCeiling);
        EXPECT_EQ(run.standardError, "") << "clamping is silent";
    }
}
#endif

// ---- normalize ----

TEST(SorvikCLINormalize, ReportsFailuresWithTheirStatuses) {
    const CLICase tool;
    tool.writeTone("in.wav", 2, 1, 0.2);
    const std::string usageMessage =
        "Usage: sorvik normalize <input-audio> <output-wav> [--target-lufs -16] [--ceiling -1.0] [--json]";
    // In the third row --target-lufs takes out.wav as its value, so just one operand is left and
    // the usage message appears. For a missing input normalize names the absolute path, where
    // analyze repeats the operand as typed.
    const std::vector<FrameCase> cases = {
        {{"normalize"}, "", errorLine(usageMessage), 2},
        {{"normalize", "in.wav"}, "", errorLine(usageMessage), 2},
        {{"normalize", "in.wav", "--target-lufs", "out.wav"}, "", errorLine(usageMessage), 2},
        {{"normalize", "sub/missing.wav", "out.wav"}, "",
         errorLine("Input audio file not found: " + (tool.folder() / "sub/missing.wav").string()), 1},
        {{"normalize", "in.wav", "--json"}, "{\n  \"error\" : \"" + usageMessage + "\",\n  \"ok\" : false\n}\n", "", 2},
    };
    for (const FrameCase& expected : cases) {
        const std::string label = ::testing::PrintToString(expected.arguments);
        const ToolRun run = tool.run(expected.arguments);
        EXPECT_EQ(run.standardOutput, expected.standardOutput) << label;
        EXPECT_EQ(run.standardError, expected.standardError) << label;
        EXPECT_EQ(run.status, expected.status) << label;
    }
    // Two rows name out.wav, one as an operand and one as an option's value. Neither failure may
    // leave a file of that name behind.
    EXPECT_FALSE(fs::exists(tool.folder() / "out.wav"));
}

TEST(SorvikCLINormalize, FailedRunsLeaveEveryFileAsItWas) {
    const CLICase tool;
    tool.writeTone("in.wav", 2, 1, 0.2);
    // A folder named as the output is refused, never replaced or emptied.
    fs::create_directories(tool.folder() / "takes");
    writeFile(tool.folder() / "takes" / "keep.txt", "keep");
    const ToolRun folder = tool.run({"normalize", "in.wav", "takes"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(folder.standardError.starts_with("Error: Normalization failed: ")) << folder.standardError;
    EXPECT_EQ(readFile(tool.folder() / "takes" / "keep.txt"), "keep");

    // An input that does not decode, named as its own output, keeps its bytes.
    writeFile(tool.folder() / "broken.wav", "RIFF not really");
    // Input and output are the same file, so opening the output for writing before the input has
    // been decoded would destroy it. The unchanged bytes checked below prove that order.
    const ToolRun broken = tool.run({"normalize", "broken.wav", "broken.wav", "--json"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(parsedJSON(broken.standardOutput)["error"].get<std::string>().starts_with("Normalization failed: "));
    EXPECT_EQ(readFile(tool.folder() / "broken.wav"), "RIFF not really");
    // Goes through the case folder itself and not its subfolders, looking for a temporary file
    // left by either failed run.
    for (const auto& entry : fs::directory_iterator(tool.folder())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(SorvikCLINormalize, WritesAnOutputWhateverTheLengthOfItsName) {
    const CLICase tool;
    tool.writeTone("in.wav", 1, 1, 0.05);
    // The limit on a name's length belongs to the file system, so it is asked for this folder and
    // not assumed. A temporary name made by lengthening the output's name would pass the limit
    // sooner than the output name itself, which is why lengths close to it are tried.
    const long longest = ::pathconf(tool.folder().c_str(), _PC_NAME_MAX);
    for (const std::size_t length : {std::size_t{213}, std::size_t{214}, std::size_t{250}, static_cast<std::size_t>(longest)}) {
        // The four characters of ".wav" are subtracted so that the whole name has the wanted
        // length: 209 letters and the extension for 213.
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const ToolRun run = tool.run({"normalize", "in.wav", name});
        ASSERT_EQ(run.status, 0) << length << ": " << run.standardError;
        EXPECT_EQ(AudioDSPEngine::inspectAudioFile(tool.folder() / name).sampleRate, 48000) << length;
        // The output is removed before the folder is scanned, so the next length starts from the
        // same state. The scan then looks for a leftover hidden file.
        fs::remove(tool.folder() / name);
        for (const auto& entry : fs::directory_iterator(tool.folder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST(SorvikCLINormalize, AnInterruptedRunLeavesThePreviousOutputAndNoTemporaryFile) {
    const CLICase tool;
    // The input lasts four minutes so that writing the output takes long enough for the signal to
    // arrive while it is under way.
    tool.writeTone("long.wav", 2, 240, 0.2);
    struct Case {
        int signalNumber;
        bool namedTemporary; // as where the file system has no unnamed files
    };
    // SIGKILL cannot be caught, so leaving nothing behind is possible there only with an unnamed
    // file, which the kernel drops with the process. With a named temporary file the program has
    // to remove it while it is ending, which can be expected for SIGTERM and SIGINT alone.
    for (const Case& item : {Case{SIGKILL, false}, Case{SIGTERM, false}, Case{SIGTERM, true}, Case{SIGINT, true}}) {
        const std::string label = std::to_string(item.signalNumber) + (item.namedTemporary ? " named" : " unnamed");
        const fs::path outputs = tool.folder() / "outputs";
        // The folder is rebuilt for each case, so that a leftover from one signal is not blamed on
        // the next and the old output is there to be kept.
        fs::remove_all(outputs);
        fs::create_directories(outputs);
        writeFile(outputs / "out.wav", "the previous output");
        std::vector<std::string> environment = tool.environment();
        if (item.namedTemporary) environment.push_back("ZARN_ATOMIC_FILE_NAMED_TEMPORARY=1");
        const pid_t child = sorvik::test::startProgram(program, {"sorvik", "normalize", "long.wav", "outputs/out.wav"},
                                                       tool.folder(), environment);
        // The signal must not be sent before the temporary file is being written. An earlier one
        // would end the run before it touched the output folder, and the checks below would hold
        // without proving anything.
        const bool writing = sorvik::test::waitForTemporaryFileBeingWritten(child, outputs, 1'000'000);
        ::kill(child, item.signalNumber);
        // The child has to be waited for before the folder is examined, as it may still be
        // cleaning up. The check of writing comes after this call, so the child is collected even
        // when the wait for the temporary file failed.
        const ToolRun run = sorvik::test::finishProgram(child, tool.folder());
        EXPECT_TRUE(writing) << label;
        // The status follows the shell's convention of 128 plus the signal number: 137 for
        // SIGKILL, 143 for SIGTERM and 130 for SIGINT.
        EXPECT_EQ(run.status, 128 + item.signalNumber) << label;
        EXPECT_TRUE(sorvik::test::fileHolds(outputs / "out.wav", "the previous output")) << label;
        EXPECT_EQ(sorvik::test::folderEntries(outputs), std::vector<std::string>{"out.wav"}) << label;
    }
}

TEST(SorvikCLINormalize, WritesWAVAndReplacesItsOwnInput) {
    const CLICase tool;
    tool.writeTone("in.wav", 1, 3, 0.05);
    // Option values that are no numbers (or not finite) give the defaults without a message.
    const ToolRun text = tool.run({"normalize", "in.wav", "nested/out", "--ceiling", "-1dB", "--target-lufs", "nan"});
    // Success here also shows that the missing folder "nested" is created and that an output
    // without an extension is accepted.
    ASSERT_EQ(text.status, 0) << text.standardError;
    EXPECT_EQ(text.standardError, "");
    const std::string written = readFile(tool.folder() / "nested" / "out");
    // A plain PCM WAV file has a header of 44 bytes, so anything longer carries audio. The marks
    // are read at bytes 0 and 8, with the size field between them.
    ASSERT_GT(written.size(), 44u);
    EXPECT_EQ(written.substr(0, 4), "RIFF");
    EXPECT_EQ(written.substr(8, 4), "WAVE");
    const auto output = AudioDSPEngine::loadStereoBuffer(tool.folder() / "nested" / "out");
    const auto after = AudioDSPEngine::measureLoudness(output);
    // The input has to be measured now, because the second run below replaces in.wav with its
    // normalised version.
    const auto before = AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(tool.folder() / "in.wav"));
    char line[256];
    // The line shows file names without their folders, so "nested/out" is printed as "out". The
    // before and after values come from measuring both files again, which ties the printed numbers
    // to what is on disk.
    std::snprintf(line, sizeof line, "Normalized in.wav -> out (%.2f LUFS -> %.2f LUFS, True Peak %.2f dBTP)\n",
                  before.integratedLUFS, after.integratedLUFS, after.truePeakDBTP);
    EXPECT_EQ(text.standardOutput, line);
    EXPECT_NEAR(after.integratedLUFS, -16, 0.15);

    const ToolRun json = tool.run({"normalize", "in.wav", "in.wav", "--json", "--target-lufs", "inf", "--ceiling", "nan"});
    ASSERT_EQ(json.status, 0) << json.standardError;
    const auto record = parsedJSON(json.standardOutput);
    // The record shows the defaults and not the words inf and nan, since a value that was refused
    // counts as not given. This differs from a finite value out of range, which is echoed as
    // typed.
    EXPECT_EQ(record["targetLUFS"], -16.0);
    EXPECT_EQ(record["ceilingDBTP"], -1.0);
    EXPECT_EQ(record["ok"], true);
    EXPECT_EQ(record["input"], (tool.folder() / "in.wav").string());
    EXPECT_EQ(record["output"], record["input"]);
    // Reading in.wav once more shows that the file was really replaced, not just reported as
    // written.
    EXPECT_NEAR(AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(tool.folder() / "in.wav")).integratedLUFS,
                -16, 0.15);
}

TEST(SorvikCLINormalize, EchoesTheTargetAndCeilingAsGivenAndClampsThemSilently) {
    const CLICase tool;
    tool.writeTone("in.wav", 1, 2, 0.05);
    // The table shows the limits: a target is held between -30 and -8 and a ceiling between -6 and
    // -0.1. A ceiling of 3 therefore works as -0.1 but is echoed as 3. A word that is no number
    // gives the default in both places, and the order of the two options does not matter.
    const NormalizeOptionsCase cases[] = {
        {{"--target-lufs", "1000"}, -8, -1.0, 1000, -1.0},
        {{"--ceiling", "3", "--target-lufs", "-14"}, -14, -0.1, -14, 3},
        {{"--ceiling", "-20", "--target-lufs", "-50"}, -30, -6, -50, -20},
        {{"--target-lufs", "-23", "--ceiling", "-2"}, -23, -2.0, -23, -2.0},
        {{"--target-lufs", "loud"}, -16, -1.0, -16, -1.0},
    };
    for (const auto& expected : cases) {
        Words arguments{"normalize", "in.wav", "out.wav", "--json"};
        arguments.insert(arguments.end(), expected.options.begin(), expected.options.end());
        const ToolRun run = tool.run(arguments);
        const std::string label = ::testing::PrintToString(expected.options);
        ASSERT_EQ(run.status, 0) << label << run.standardError;
        EXPECT_EQ(run.standardError, "") << label;
        const auto record = parsedJSON(run.standardOutput);
        EXPECT_EQ(record["targetLUFS"], expected.echoedTarget) << label;
        EXPECT_EQ(record["ceilingDBTP"], expected.echoedCeiling) << label;
        // The engine's own meter is used here, so the clamping is checked in builds without
        // libebur128 too. The same out.wav is overwritten by each row and has to be read before
        // the next one runs.
        const auto written = AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(tool.folder() / "out.wav"));
        EXPECT_NEAR(written.integratedLUFS, expected.target, 0.15) << label;
        EXPECT_LE(written.truePeakDBTP, expected.ceiling + 0.1) << label;
    }
}

TEST(SorvikCLINormalize, WritesWAVWhateverTheOutputIsNamed) {
    const CLICase tool;
    tool.writeTone("in.wav", 1, 1, 0.05);
    for (const std::string name : {"out.mp3", "out.M4A", "take.aiff", "nested/out.ogg", "OUT.WAV"}) {
        const ToolRun run = tool.run({"normalize", "in.wav", name});
        ASSERT_EQ(run.status, 0) << name << run.standardError;
        EXPECT_EQ(run.standardError, "") << name;
        const std::string written = readFile(tool.folder() / name);
        ASSERT_GT(written.size(), 44u) << name;
        EXPECT_EQ(written.substr(0, 4), "RIFF") << name;
        EXPECT_EQ(written.substr(8, 4), "WAVE") << name;
        const auto info = AudioDSPEngine::inspectAudioFile(tool.folder() / name);
        // The input has one channel but the output always has two, while its sample rate is kept.
        // The extension changes neither that nor the WAV format.
        EXPECT_EQ(info.channelCount, 2) << name;
        EXPECT_EQ(info.sampleRate, 48000) << name;
    }
}

TEST(SorvikCLINormalize, WritesOnlyRegularFilesAndThroughLinks) {
    const CLICase tool;
    tool.writeTone("in.wav", 1, 1, 0.05);
    const fs::path fifo = tool.folder() / "pipe.wav";
    // Opening a FIFO for writing blocks until someone reads from it, and nobody does here. The
    // program has to look at the type of the target first, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Root gets a private node of /dev/null's device, so a fault can never replace the real one.
    const fs::path device = ::geteuid() == 0 ? tool.folder() / "null.wav" : fs::path("/dev/null");
    if (::geteuid() == 0) {
        // Device 1, 3 is the null device on Linux. Making a node needs root, so other users test
        // against /dev/null itself, which they have no right to replace.
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    for (const auto& [target, kind] : {std::pair{fifo, "a FIFO"}, std::pair{device, "a character device"}}) {
        const ToolRun run = tool.run({"normalize", "in.wav", target.string()});
        EXPECT_EQ(run.status, 1) << target;
        EXPECT_TRUE(run.standardError.starts_with("Error: Normalization failed: ")) << run.standardError;
        EXPECT_NE(run.standardError.find(kind), std::string::npos) << run.standardError;
        // symlink_status looks at the entry itself. If the output had been renamed over the node,
        // its type would now be that of a regular file.
        EXPECT_EQ(fs::symlink_status(target).type(),
                  target == fifo ? fs::file_type::fifo : fs::file_type::character);
    }
    // In a pipeline /dev/stdout is a link to the descriptor, which reads as "pipe:[N]".
    const ToolRun piped = tool.run({"normalize", "in.wav", "/dev/stdout"}, OutputSink::closedPipe);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.standardError,
              "Error: Normalization failed: Could not write \"/dev/stdout\": it is a FIFO, not a regular file\n");

    fs::create_directories(tool.folder() / "masters");
    writeFile(tool.folder() / "masters" / "final.wav", "old");
    // The link's target is relative, so it has to be resolved from the folder that holds the link.
    fs::create_symlink("masters/final.wav", tool.folder() / "latest.wav");
    const ToolRun linked = tool.run({"normalize", "in.wav", "latest.wav"});
    ASSERT_EQ(linked.status, 0) << linked.standardError;
    // Renaming a finished file over "latest.wav" would replace the link and leave the old master
    // as it was. The link must survive and the new audio arrive in the file it points to, with
    // nothing else left beside it.
    EXPECT_TRUE(fs::is_symlink(tool.folder() / "latest.wav"));
    EXPECT_EQ(readFile(tool.folder() / "masters" / "final.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(sorvik::test::folderEntries(tool.folder() / "masters"), Words{"final.wav"});
}

TEST(SorvikCLINormalize, LeavesSilenceUnchanged) {
    const CLICase tool;
    tool.writeTone("silence.wav", 2, 2, 0.0);
    const ToolRun run = tool.run({"normalize", "silence.wav", "out.wav", "--json"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const auto record = parsedJSON(run.standardOutput);
    // No gain can bring silence to a target, so the run succeeds without changing the level and
    // both readings agree.
    EXPECT_EQ(record["beforeLUFS"], record["afterLUFS"]);
    const auto output = AudioDSPEngine::loadStereoBuffer(tool.folder() / "out.wav");
    // 2 seconds at 48000 Hz are 96000 frames, so the length is kept as well. A peak of -120 is the
    // lowest value the meter gives and shows that no noise was added.
    EXPECT_EQ(output.frameCount(), 96000u);
    EXPECT_EQ(AudioDSPEngine::measureLoudness(output).peakDB, -120);
}

// ---- doctor ----

SorvikProject projectWithClips(const fs::path& presentSource, const fs::path& missingSource) {
    // Starts from the starter session and relies on it having at least two tracks, since it
    // indexes the first two. The sources are only stored as text, so a path that does not exist is
    // fine here and is what some tests want.
    SorvikProject project = SorvikProject::starterSession();
    project.name = "Episode 12";
    project.tracks[0].clips.push_back(AudioClip(ZarnUUID::random(), "Host", presentSource.string(), 0, 4, 4, 0, 0, 0,
                                                0, 1, 0));
    project.tracks[1].clips.push_back(AudioClip(ZarnUUID::random(), "Guest", missingSource.string(), 0, 2, 2, 1, 0, 0,
                                                0, 1, 0));
    return project;
}

TEST(SorvikCLIDoctor, ReportsOnTheStarterProjectWithoutAnAutosave) {
    const CLICase tool;
    const ToolRun run = tool.run({"doctor"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_TRUE(run.standardOutput.starts_with(
        "Sorvik Broadcast Compliance Doctor \u2014 Project 'Sorvik Studio Session'\n"
        "  Standard: Apple Podcasts (-16 LUFS) | Score: "))
        << run.standardOutput;
    // Every finding has its title, detail and remediation line.
    EXPECT_NE(run.standardOutput.find("]\n  ["), std::string::npos);
    EXPECT_NE(run.standardOutput.find("\n      -> "), std::string::npos);
    EXPECT_FALSE(fs::exists(tool.dataHome()));  // nothing written, no folder made

    const auto report = parsedJSON(tool.run({"doctor", "--json"}).standardOutput);
    EXPECT_EQ(report["standard"], "applePodcasts");
    // Nothing in the starter project can be heard, so loudness and true peak show their lowest
    // values, -70 and -120, as plain numbers that a reader can compare.
    EXPECT_EQ(report["integratedLUFS"], -70.0);
    EXPECT_EQ(report["truePeakDBTP"], -120.0);
    EXPECT_EQ(report.size(), 12u);
}

TEST(SorvikCLIDoctor, StandardWordsAndUnknownWords) {
    const CLICase tool;
    // Unlike analyze, which ends with status 2, doctor takes an unknown word such as "srt" for the
    // default standard and says nothing. The table also holds an alias, a word in capitals and an
    // option without its value.
    const struct {
        Words options;
        const char* line;
    } cases[] = {
        {{"--standard", "EBU"}, "  Standard: EBU R128 Broadcast (-23 LUFS) | Score: "},
        {{"--standard", "audible"}, "  Standard: ACX / Audible Audiobook (-20 LUFS) | Score: "},
        {{"--standard", "srt"}, "  Standard: Apple Podcasts (-16 LUFS) | Score: "},
        {{"--standard"}, "  Standard: Apple Podcasts (-16 LUFS) | Score: "},
    };
    for (const auto& expected : cases) {
        Words arguments{"doctor"};
        arguments.insert(arguments.end(), expected.options.begin(), expected.options.end());
        const ToolRun run = tool.run(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_NE(run.standardOutput.find(std::string("\n") + expected.line), std::string::npos) << run.standardOutput;
    }
}

TEST(SorvikCLIDoctor, RendersTheAutosavedProjectAndListsMissingSources) {
    const CLICase tool;
    const fs::path present = tool.writeTone("host.wav", 2, 4, 0.2);
    const fs::path missing = tool.folder() / "gone" / "guest.wav";
    SorvikProject project = projectWithClips(present, missing);
    // bypass() replaces the whole settings object, so the preset has to be set after it. In the
    // other order the preset would be overwritten and the report would fall back to another
    // standard.
    project.mastering = MasteringChainSettings::bypass();
    project.mastering.preset = MasteringPreset::broadcastEBU;
    // The project reaches the child only through this file, so later changes to the object here
    // would have no effect on the run.
    tool.store().saveProject(project);

    const ToolRun run = tool.run({"doctor", "--json"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    const auto report = parsedJSON(run.standardOutput);
    EXPECT_EQ(report["standard"], "ebuR128");  // the preset's, with no --standard
    // Only the guest clip is listed. Its missing source does not stop the report or cause a
    // warning, and the mix is measured from the clip that can be read.
    EXPECT_EQ(report["missingClipPaths"], nlohmann::json::array({missing.string()}));
    // The bypassed chain leaves the mix as the one audible clip.
    const auto clip = AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(present));
    EXPECT_NEAR(report["integratedLUFS"].get<double>(), clip.integratedLUFS, 0.1);

    EXPECT_TRUE(tool.run({"doctor"}).standardOutput.starts_with(
        "Sorvik Broadcast Compliance Doctor \u2014 Project 'Episode 12'\n  Standard: EBU R128 Broadcast (-23 LUFS)"));
}

TEST(SorvikCLIDoctor, MeasuresWhatTheRenderHearsAndWarnsWhenItCannotRender) {
    const CLICase tool;
    const fs::path voice = tool.writeTone("voice.wav", 2, 10, 0.2);
    const double voiceLUFS = AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(voice)).integratedLUFS;
    writeFile(tool.folder() / "broken.wav", "RIFF but nothing more");
    // A voice clip on the first track and, on a muted second track, a clip at -0.25 s, as an
    // older or hand-edited file may hold.
    SorvikProject project = projectWithClips(voice, tool.folder() / "unused.wav");
    project.mastering = MasteringChainSettings::bypass();
    // The clip has to cover the whole 10 second file, because the reading is compared with the
    // loudness of that file as a whole.
    project.tracks[0].clips[0].duration = 10;
    project.tracks[1].isMuted = true;
    project.tracks[1].clips[0] = AudioClip::stored(ZarnUUID::random(), "Early", voice.string(), 0, 1, 1, -0.25, 0, 0,
                                                   0, 1, 0);
    struct Case {
        const char* name;
        std::function<void(SorvikProject&)> edit;
        // Either a part of the warning's text that must appear or an empty string, which selects
        // the branch where the render has to succeed without a word.
        const char* cause; // empty: measured, no warning
    };
    const Case cases[] = {
        {"muted clip before zero", [](SorvikProject&) {}, ""},
        {"clip that does not decode",
         [&](SorvikProject& p) { p.tracks[0].clips[0].sourcePath = (tool.folder() / "broken.wav").string(); },
         "Failed to read audio file"},
        {"refused rate", [](SorvikProject& p) { p.sampleRate = 1e12; }, "The sample rate is too large"},
    };
    for (const Case& item : cases) {
        // Each case edits its own copy, so the broken source of one does not carry over into the
        // next. The autosave is overwritten with that copy before the run.
        SorvikProject edited = project;
        item.edit(edited);
        tool.store().saveProject(edited);
        const ToolRun run = tool.run({"doctor", "--json"});
        EXPECT_EQ(run.status, 0) << item.name;
        const auto report = parsedJSON(run.standardOutput);
        if (*item.cause == 0) {
            EXPECT_EQ(run.standardError, "") << item.name;
            // The muted clip uses the same voice file, so if it were heard, the doubled signal in
            // its stretch would raise the reading. Agreement with the single voice shows that
            // neither the mute nor the negative start disturbs the rest.
            EXPECT_NEAR(report["integratedLUFS"].get<double>(), voiceLUFS, 0.1) << item.name;
            continue;
        }
        // Without a render there is nothing to measure, so the loudness shows its lowest value,
        // but the report still appears and the status stays 0. The single newline counted below
        // keeps the warning to one line.
        EXPECT_EQ(report["integratedLUFS"], -70.0) << item.name;
        EXPECT_TRUE(run.standardError.starts_with("Warning: The project could not be rendered (")) << run.standardError;
        EXPECT_NE(run.standardError.find(item.cause), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << item.name;
    }
}

TEST(SorvikCLIDoctor, UnreadableAutosaveFallsBackToTheStarterWithAWarning) {
    const CLICase tool;
    // This run has to come before the autosave is written, as it gives the starter project's
    // report that the later ones must equal.
    const ToolRun clean = tool.run({"doctor", "--json"});
    writeFile(tool.store().defaultAutosaveURL(), "{ not a project");
    for (const bool json : {false, true}) {
        const ToolRun run = tool.run(json ? Words{"doctor", "--json"} : Words{"doctor"});
        EXPECT_EQ(run.status, 0);
        // One line on standard error; standard output is the starter project's report.
        EXPECT_TRUE(run.standardError.starts_with("Warning: The autosaved project could not be read (")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
        if (json) {
            auto report = parsedJSON(run.standardOutput);
            auto expected = parsedJSON(clean.standardOutput);
            // The time of the report differs between two runs, so it is taken out of both before
            // they are compared.
            report.erase("generatedAt");
            expected.erase("generatedAt");
            EXPECT_EQ(report, expected);
        } else {
            EXPECT_NE(run.standardOutput.find("Sorvik Studio Session"), std::string::npos);
        }
    }
    // The unreadable file must stay as it is. Falling back to the starter project must not save
    // that project over something the user may still repair.
    EXPECT_EQ(readFile(tool.store().defaultAutosaveURL()), "{ not a project");
    const ToolRun chapters = tool.run({"chapters-export", "--format", "text"});
    EXPECT_EQ(chapters.standardOutput, "00:00 Intro\n");
    EXPECT_TRUE(chapters.standardError.starts_with("Warning: ")) << chapters.standardError;
}

// However large or strange the autosave, the warning is one short line: it quotes an excerpt of
// what it read, and a FIFO in the autosave's place is refused unopened.
TEST(SorvikCLIDoctor, AnUnreadableAutosaveOfAnySizeOrKindGivesOneShortWarning) {
    const CLICase tool;
    nlohmann::json longIdentifier = SorvikProject::starterSession().toJSON();
    // 4 << 20 is 4 MiB of the same letter. The document is valid JSON, so reading fails only when
    // the identifier is checked, and the warning must not quote the value in full.
    longIdentifier["tracks"][0]["id"] = std::string(4 << 20, 'F');
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* cause;
    } cases[] = {
        {"an unterminated string", [](const fs::path& path) { writeFile(path, "{\"name\": \"" + std::string(20 << 20, 'a')); },
         "missing closing quote"},
        {"a value past an excerpt", [&](const fs::path& path) { writeFile(path, longIdentifier.dump()); },
         "is not a UUID"},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a FIFO"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const fs::path autosave = tool.store().defaultAutosaveURL();
        fs::create_directories(autosave.parent_path());
        // Removes what the case before left, as mkfifo fails when the path already exists. The
        // folder has to be made first for the same reason of setup: mkfifo does not create it.
        fs::remove(autosave);
        item.make(autosave);
        // Reading from a FIFO without a writer would block, so the program has to refuse it by its
        // type for this call to return.
        const ToolRun run = tool.run({"doctor"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.standardError.starts_with("Warning: The autosaved project could not be read (")) << run.standardError;
        // The printed part is cut to 400 characters, so a failure does not fill the log with the
        // megabytes a faulty warning might quote.
        EXPECT_NE(run.standardError.find(item.cause), std::string::npos) << run.standardError.substr(0, 400);
        EXPECT_LT(run.standardError.size(), 500u);
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
    }
}

// ---- chapters-export ----

TEST(SorvikCLIChapters, EveryFormatWordAndAliasInAnyCase) {
    const CLICase tool;
    SorvikProject project = SorvikProject::starterSession();
    project.name = "Show = #1";
    // The last chapter lies after the last clip end: it ends at its own start.
    project.chapters.push_back(ChapterMarker(ZarnUUID::random(), "Talk", 75.5, ""));
    project.tracks[0].clips.push_back(
        AudioClip(ZarnUUID::random(), "Host", (tool.folder() / "none.wav").string(), 0, 30, 30, 0, 0, 0, 0, 1, 0));
    tool.store().saveProject(project);

    namespace Chapters = SorvikBroadcastDoctorAndChapterEngine;
    const std::string audacity = "0.000000\t75.500000\tIntro\n75.500000\t75.500000\tTalk\n";
    // The end time is the later of the last clip end and the last chapter: the clip ends at 30,
    // the chapter starts at 75.5, so 75.5 is used. The literal labels are checked first, so that
    // the exports computed below rest on the right end time.
    ASSERT_EQ(Chapters::exportAudacityLabels(project.chapters, 75.5), audacity);
    const std::string ffmeta = Chapters::exportFFMetadataChapters(project.chapters, 75.5, project.name);
    const std::string vtt = Chapters::exportWebVTTChapters(project.chapters, 75.5);
    // The text and JSON exports come without a final newline and the program adds one. The other
    // formats are printed exactly as the engine returns them.
    const std::string text = SorvikTimelineEngine::exportChaptersAsText(project.chapters) + "\n";
    const std::string json = SorvikTimelineEngine::exportChaptersAsJSON(project.chapters) + "\n";
    // Format words are matched in any case and have aliases. A missing value gives the ffmeta
    // default, and --json does not change the output, since JSON is a format of its own here.
    const struct {
        Words options;
        std::string output;
    } cases[] = {
        {{}, ffmeta},
        {{"--format", "FFMETA"}, ffmeta},
        {{"--format", "ffmpeg"}, ffmeta},
        {{"--format", "audacity"}, audacity},
        {{"--format", "Labels"}, audacity},
        {{"--format", "vtt"}, vtt},
        {{"--format", "WebVTT"}, vtt},
        {{"--format", "text"}, text},
        {{"--format", "TXT", "--json"}, text},
        {{"--format", "json"}, json},
        {{"--format"}, ffmeta},
    };
    for (const auto& expected : cases) {
        Words arguments{"chapters-export"};
        arguments.insert(arguments.end(), expected.options.begin(), expected.options.end());
        const ToolRun run = tool.run(arguments);
        const std::string label = ::testing::PrintToString(expected.options);
        EXPECT_EQ(run.standardOutput, expected.output) << label;
        EXPECT_EQ(run.standardError, "") << label;
        EXPECT_EQ(run.status, 0) << label;
    }
    // In FFmpeg's metadata format "=" and "#" have a meaning, so the project name must have both
    // escaped with a backslash, or the title would be read wrongly.
    EXPECT_TRUE(ffmeta.starts_with(";FFMETADATA1\ntitle=Show \\= \\#1\n")) << ffmeta;
}

TEST(SorvikCLIChapters, RefusesUnsupportedFormatsAsTextEvenWithTheJSONSwitch) {
    const CLICase tool;
    for (const Words& arguments : {Words{"chapters-export", "--format", "SRT"},
                                   Words{"chapters-export", "--json", "--format", "srt"},
                                   Words{"chapters-export", "--format", " vtt"}}) {
        const ToolRun run = tool.run(arguments);
        // The message quotes the word after lowering it, so SRT appears as 'srt'. Blanks are not
        // trimmed: " vtt" is refused with its blank, whereas the standards of analyze accept
        // blanks around the word.
        const std::string word = arguments.back() == " vtt" ? " vtt" : "srt";
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError,
                  errorLine("Unsupported chapter format '" + word + "'. Expected: audacity, ffmeta, vtt, text, json."));
        EXPECT_EQ(run.status, 2);
    }
}

TEST(SorvikCLIChapters, ProjectWithoutChapters) {
    const CLICase tool;
    SorvikProject project = SorvikProject::starterSession();
    project.chapters.clear();
    tool.store().saveProject(project);
    // Without chapters each format still gives its fixed frame and status 0. The labels have none,
    // so their output is empty, while the text export consists of just the newline the program
    // adds.
    const struct {
        const char* format;
        std::string output;
    } cases[] = {{"audacity", ""}, {"text", "\n"}, {"vtt", "WEBVTT\n"}, {"json", "{\n  \"chapters\" : [],\n  \"version\" : \"1.2.0\"\n}\n"}};
    for (const auto& expected : cases) {
        const ToolRun run = tool.run({"chapters-export", "--format", expected.format});
        EXPECT_EQ(run.status, 0) << expected.format;
        EXPECT_EQ(run.standardOutput, expected.output) << expected.format;
    }
}

} // namespace

// ---- make run without a display ----

TEST(SorvikCLIMainJob, TheHeadlessMainJobAuditsTheDemoAndNeverAnotherAutosave) {
    const CLICase tool;
    std::vector<std::string> environment = tool.environment();
    fs::create_directories(tool.folder() / "runtime");
    environment.push_back("XDG_RUNTIME_DIR=" + (tool.folder() / "runtime").string()); // no sound server there
    // The lambda reads environment by reference and runs in the same case folder each time, so the
    // second call finds the autosave that is there at that moment.
    const auto mainJob = [&] {
        return sorvik::test::runProgram(
            "/bin/bash",
            {"bash", (sorvik::test::sourceDirectory() / "scripts" / "run-main").string(),
             sorvik::test::buildDirectory().string()},
            tool.folder(), environment);
    };
    const ToolRun first = mainJob();
    ASSERT_EQ(first.status, 0) << first.standardError;
    EXPECT_NE(first.standardOutput.find("$ sorvik doctor\nSorvik Broadcast Compliance Doctor"), std::string::npos)
        << first.standardOutput;
    // This message would mean that the audited project was silent, so its absence shows that the
    // demo audio was there and was rendered.
    EXPECT_EQ(first.standardOutput.find("No measurable audio signal"), std::string::npos) << first.standardOutput;
    // Reads back the project that the job left in the case's data folder. It has to hold one clip
    // that points to the demo file of this very store, and three chapters.
    const SorvikProject audited = tool.store().loadProject();
    ASSERT_EQ(audited.tracks.front().clips.size(), 1u);
    EXPECT_EQ(audited.tracks.front().clips.front().sourcePath, tool.store().demoFileURL().string());
    EXPECT_EQ(audited.chapters.size(), 3u);

    // A project the user has is audited as it is.
    SorvikProject mine = SorvikProject::starterSession();
    mine.name = "Mine";
    // Replaces the demo project, so the job now finds an autosave that is not its own. The bytes
    // are read right after saving, because the final check compares the file itself and would
    // catch even a rewrite with equal content but another layout.
    tool.store().saveProject(mine);
    const std::string saved = readFile(tool.store().defaultAutosaveURL());
    const ToolRun second = mainJob();
    ASSERT_EQ(second.status, 0) << second.standardError;
    EXPECT_NE(second.standardOutput.find("Project 'Mine'"), std::string::npos) << second.standardOutput;
    EXPECT_EQ(readFile(tool.store().defaultAutosaveURL()), saved);
}
