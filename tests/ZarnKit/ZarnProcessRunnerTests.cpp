/*
 * Runs real programs and shell scripts through ZarnProcessRunner and checks what comes back: exit
 * codes, kept output, live chunks, and the exceptions for a failed start or a cancelled run.
 * Cancellation is tried before a run, during one, and between preparing and launching a child, the
 * last directly on a ZarnChildProcess. The closing tests start nothing and check error texts and
 * UTF-8 decoding on plain values.
 */
#include <chrono>
#include <csignal>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

// The script travels as one argument after -c, so pipes, traps and redirections in it work. With
// the defaults a run keeps only output tails, cannot be cancelled and reports nothing while it
// runs.
ZarnProcessResult runShell(const std::string& script, bool captureFullStdout = false,
                           const std::shared_ptr<ZarnProcessCancellation>& cancellation = nullptr,
                           const ZarnProcessRunner::OutputCallback& onOutput = nullptr) {
    return ZarnProcessRunner::run("/bin/sh", {"-c", script}, std::nullopt, std::nullopt, captureFullStdout,
                                  cancellation, onOutput);
}

// The steady clock never jumps when the system time is set, so the time limits below measure real
// waiting.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// U+FFFD takes three bytes in UTF-8, which is why a test below compares substr(0, 3) with it.
const std::string replacement = "\xEF\xBF\xBD";

} // namespace

TEST(ZarnProcessRunner, KeepsTheLast32KiBOfEachStreamUnlessFullOutputIsAsked) {
    // Numbered lines, so a tail that kept the wrong end would show.
    const std::string script = "seq 1 20000; seq 1 20000 >&2";
    std::string fullOutput;
    for (int line = 1; line <= 20000; ++line) fullOutput += std::to_string(line) + "\n";
    // The numbers give 88894 digits and 20000 line breaks, 108894 bytes per stream. That is more
    // than three times the tail, so a stream that was not cut would fail the comparison.
    ASSERT_GT(fullOutput.size(), 100000u);
    // The last lines take six bytes each, so a tail of 32768 bytes holds 5461 whole lines and two
    // bytes more: it begins "9\n14540\n". The cut counts bytes and pays no heed to line starts.
    const auto tail = fullOutput.substr(fullOutput.size() - ZarnProcessRunner::tailLimit);

    for (bool captureFullStdout : {false, true}) {
        auto result = runShell(script, captureFullStdout);
        EXPECT_EQ(result.stdout, captureFullStdout ? fullOutput : tail) << captureFullStdout;
        // Asking for full output lifts the limit for stdout alone; stderr stays a tail in both
        // rounds.
        EXPECT_EQ(result.stderr, tail) << captureFullStdout;
        EXPECT_EQ(result.exitCode, 0);
    }
}

// A child ended by a signal reports the bare signal number, 15 for SIGTERM, and not the 128 + 15 a
// shell would show. $$ is the shell's own process id, so the script kills the very child being
// run.
TEST(ZarnProcessRunner, ReturnsExitCodesAndSignalNumbersWithoutThrowing) {
    struct Case { const char* script; int32_t exitCode; };
    for (auto [script, exitCode] : {Case{"exit 3", 3}, Case{"true", 0}, Case{"kill -TERM $$", SIGTERM},
                                    Case{"kill -KILL $$", SIGKILL}}) {
        EXPECT_EQ(runShell(script).exitCode, exitCode) << script;
    }
}

// With an input already at its end, cat copies nothing and returns, then read fails and the echo
// runs. If the child waited on an open input instead, the test would hang at cat.
TEST(ZarnProcessRunner, AToolReadingItsInputSeesEndOfFileAtOnce) {
    auto result = runShell("cat; read line || echo eof");
    EXPECT_EQ(result.stdoutString(), "eof\n");
}

TEST(ZarnProcessRunner, PassesArgumentsUnchangedWithoutAShell) {
    // printf reuses its format for each further argument, so every one comes back in its own
    // brackets. A shell in between would have split "a b", expanded $HOME and *, and acted on the
    // semicolon.
    auto result = ZarnProcessRunner::run("/usr/bin/printf", {"[%s]", "a b", "$HOME", "*", "; rm -rf /"});
    EXPECT_EQ(result.stdoutString(), "[a b][$HOME][*][; rm -rf /]");
}

// A program that cannot be started is no exit code: run throws std::system_error carrying ENOENT,
// a different type from the ZarnProcessError of a cancelled run.
TEST(ZarnProcessRunner, AMissingExecutableThrowsTheSystemError) {
    try {
        ZarnProcessRunner::run("/nonexistent/zarn-tool", {});
        FAIL() << "ran";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST(ZarnProcessRunner, LiveChunksNeverSplitAUTF8Sequence) {
    // "ç" and "€" written byte by byte with pauses, so they arrive in pieces.
    std::vector<std::string> chunks;
    // The first write is only the lead byte \303, so it has to be held back until \247 arrives and
    // completes "ç". In the same way \342\202 waits for \254.
    auto result = runShell("printf '\\303'; sleep 0.1; printf '\\247ok'; sleep 0.1; printf '\\342\\202'; "
                           "sleep 0.1; printf '\\254\\n'; printf 'err\\n' >&2",
                           false, nullptr, [&](std::string_view text) { chunks.emplace_back(text); });
    std::string joined;
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(ZarnProcessText::isValidUTF8(chunk)) << chunk;
        joined += chunk;
    }
    // The callback gets both streams, so "err" shows up in the joined chunks, while stdoutString
    // leaves it out. Where "err" lands among the chunks is not fixed, hence the search instead of
    // an exact match.
    EXPECT_NE(joined.find("çok€\n"), std::string::npos) << joined;
    EXPECT_NE(joined.find("err\n"), std::string::npos) << joined;
    EXPECT_EQ(result.stdoutString(), "çok€\n");
}

TEST(ZarnProcessRunner, ReportsInvalidBytesLiveAsReplacementCharacters) {
    std::string joined;
    // Octal 377 is the byte 0xFF, which can neither begin nor continue a UTF-8 sequence. Waiting
    // for more input could not complete it, so it is replaced and the text around it kept.
    runShell("printf 'a\\377b'", false, nullptr, [&](std::string_view text) { joined += text; });
    EXPECT_EQ(joined, "a" + replacement + "b");
}

TEST(ZarnProcessRunner, ATailCutInsideACharacterDecodesWithAReplacementFirst) {
    // 20000 two-byte characters and a line break: the last 32768 bytes start on a continuation byte.
    auto result = runShell("i=0; s=''; while [ $i -lt 100 ]; do s=\"$s\\303\\247\"; i=$((i+1)); done; "
                           "j=0; while [ $j -lt 200 ]; do printf \"$s\"; j=$((j+1)); done; printf '\\n'");
    ASSERT_EQ(result.stdout.size(), ZarnProcessRunner::tailLimit);
    auto text = result.stdoutString();
    EXPECT_EQ(text.substr(0, 3), replacement);
    EXPECT_EQ(text.substr(3, 2), "ç");
}

// The marker file is the proof: throwing alone would not show whether the script had already run.
TEST(ZarnProcessRunner, ACancellationSetBeforehandStartsNothing) {
    auto marker = sorvik::test::makeTemporaryDirectory("runner") / "started";
    auto cancellation = std::make_shared<ZarnProcessCancellation>();
    cancellation->cancel();
    EXPECT_THROW(runShell("touch '" + marker.string() + "'", false, cancellation), ZarnProcessError);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ZarnProcessRunner, CancelDuringARunEndsTheChildAndThrowsCancelled) {
    auto cancellation = std::make_shared<ZarnProcessCancellation>();
    auto start = std::chrono::steady_clock::now();
    try {
        // The first output tells that the child is up, so the cancel surely hits a running
        // process. The detached thread holds its own copy of the shared pointer, because it may
        // still be busy when this test has returned.
        runShell("echo started; exec sleep 30", false, cancellation, [&](std::string_view) {
            std::thread([cancellation] { cancellation->cancel(); }).detach();
        });
        FAIL() << "not cancelled";
    } catch (const ZarnProcessError& error) {
        EXPECT_EQ(error.kind(), ZarnProcessError::Kind::cancelled);
    }
    // Ten seconds is generous for a busy machine yet far below the 30 seconds of the sleep, so
    // passing means the child was ended early.
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(ZarnProcessRunner, AChildIgnoringTerminateIsKilledAfterTheGracePeriod) {
    auto cancellation = std::make_shared<ZarnProcessCancellation>(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either. Here
    // cancel is called within the output callback itself, which must not block the run.
    EXPECT_THROW(runShell("trap '' TERM; echo started; exec sleep 30", false, cancellation,
                          [&](std::string_view) { cancellation->cancel(); }),
                 ZarnProcessError);
    // An earlier return would mean that the child was killed before its 300 ms of grace were over.
    EXPECT_GE(secondsSince(start), 0.3);
    EXPECT_LT(secondsSince(start), 10.0);
}

// The cancel comes while there is no process to signal yet. The prepared child has to remember it,
// so that the later launch returns false and runs nothing.
TEST(ZarnProcessCancellation, ACancelBetweenAttachingAndLaunchingStillStopsTheChild) {
    auto marker = sorvik::test::makeTemporaryDirectory("runner") / "started";
    auto process = ZarnChildProcess::prepare({"/bin/sh", {"-c", "touch '" + marker.string() + "'"},
                                              std::nullopt, std::nullopt});
    ZarnProcessCancellation cancellation;
    cancellation.attach(process);
    cancellation.cancel();
    EXPECT_FALSE(process->launch());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The cancellation must not keep a child alive: once the block drops the only strong pointer, the
// weak one expires. Cancelling afterwards still has to work and be remembered, although there is
// nothing left to stop.
TEST(ZarnProcessCancellation, HoldsTheAttachedChildWeakly) {
    ZarnProcessCancellation cancellation;
    std::weak_ptr<ZarnChildProcess> watched;
    {
        auto process = ZarnChildProcess::prepare({"/bin/true", {}, std::nullopt, std::nullopt});
        watched = process;
        cancellation.attach(process);
    }
    EXPECT_TRUE(watched.expired());
    cancellation.cancel();
    EXPECT_TRUE(cancellation.isCancelled());
}

TEST(ZarnProcessError, DescribesItselfInTheInterfaceLanguage) {
    struct Case { ZarnProcessError error; ZarnLanguage language; std::string text; };
    // A failed tool's own error text is trimmed and wins over the general message. Text of nothing
    // but whitespace counts as none, and the exit code message then used is English for Turkish
    // too.
    std::vector<Case> cases = {
        {ZarnProcessError::binaryNotFound("ffmpeg"), ZarnLanguage::en, "Required executable 'ffmpeg' was not found."},
        {ZarnProcessError::binaryNotFound("ffmpeg"), ZarnLanguage::tr, "Gerekli 'ffmpeg' aracı bulunamadı."},
        {ZarnProcessError::cancelled(), ZarnLanguage::en, "Operation cancelled."},
        {ZarnProcessError::cancelled(), ZarnLanguage::tr, "İşlem iptal edildi."},
        {ZarnProcessError::nonZeroExit(2, "  no such file\n"), ZarnLanguage::tr, "no such file"},
        {ZarnProcessError::nonZeroExit(7, " \n\t\n"), ZarnLanguage::en, "Process exited with code 7."},
        {ZarnProcessError::nonZeroExit(7, ""), ZarnLanguage::tr, "Process exited with code 7."},
    };
    for (const auto& [error, language, text] : cases) {
        EXPECT_EQ(error.errorDescription(language), text);
    }
}

TEST(ZarnProcessText, DecodesLossilyAndFindsWhereAnUnfinishedSequenceBegins) {
    struct Case { std::string bytes; std::string decoded; size_t completePrefix; };
    // completePrefix counts the bytes that need no more input. "a\xC3" gives 1, as a next byte
    // could finish the sequence, while broken bytes count as complete: "\xE2\x82" followed by "a"
    // gives 3. The literals are split before "a" because it would be read as one more hex digit of
    // the escape.
    std::vector<Case> cases = {
        {"plain", "plain", 5},
        {"\xC3\xA7", "ç", 2},
        {"a\xC3", "a" + replacement, 1},
        {"a\xE2\x82", "a" + replacement, 1},
        {"\xF0\x9F\x8E", replacement, 0},
        {"\xF0\x9F\x8E\xA7", "\xF0\x9F\x8E\xA7", 4},
        {"\xFF" "a", replacement + "a", 2},
        {"\xC0\xAF", replacement + replacement, 2},        // overlong
        {"\xED\xA0\x80", replacement + replacement + replacement, 3},  // surrogate
        {"\xE2\x82" "a", replacement + "a", 3},
    };
    for (const auto& [bytes, decoded, completePrefix] : cases) {
        EXPECT_EQ(ZarnProcessText::decodedLossy(bytes), decoded) << bytes;
        EXPECT_EQ(ZarnProcessText::completePrefixLength(bytes), completePrefix) << bytes;
    }
}
