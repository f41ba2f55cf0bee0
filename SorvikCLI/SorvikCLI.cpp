/*
 * Turns the words of a command line into one command's output and an exit status. run() looks for
 * --json, dispatch() picks the command by the first word, and the command prints through the
 * helpers defined here. A failure leaves as a thrown ProcessExit, so the stack unwinds before
 * run() reads the status from it. Bytes for standard output pass through one writer that keeps the
 * first write error in a shared variable. finishStandardOutput() has to come last, because only
 * its flush shows whether the output arrived.
 */
#include "SorvikCLI/SorvikCLI.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <locale.h>

#include <nlohmann/json.hpp>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace SorvikCLI {

namespace {

// Thrown by emitError() and by failed output; run() turns it into the exit status.
struct ProcessExit {
    // 2 stands for a misused command line, 1 for work that failed. The type does not derive from
    // std::exception, so handlers for that class let it pass up to run().
    int status;
};

// Options that take the next word as their value. An option missing here would have its value
// counted as an operand by allPositionals().
constexpr std::array<std::string_view, 4> valueOptions{"--standard", "--target-lufs", "--ceiling", "--format"};

bool isValueOption(std::string_view word) {
    for (const std::string_view option : valueOptions) {
        if (word == option) return true;
    }
    return false;
}

// The first failure of a write to standard output; reported once the command is done.
int standardOutputError = 0;

void writeStandardOutput(std::string_view bytes) {
    // After the first failure later writes are dropped, so the output never resumes behind a gap
    // and the first error stays the one reported.
    if (bytes.empty() || standardOutputError != 0) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        // Zero means "no error" in this variable, so a failure without an errno is stored as EIO.
        standardOutputError = errno != 0 ? errno : EIO;
    }
}

void writeStandardError(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

[[noreturn]] void failWithText(const std::string& message, int status) {
    writeStandardError("Error: " + message + "\n");
    throw ProcessExit{status};
}

// Standard output is block-buffered into a pipe or file: a full disk or a reader that
// went away shows only at the flush.
int finishStandardOutput(int status) {
    // Cleared so that an errno left by some earlier call is not named as the reason for this flush
    // failing.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (standardOutputError == 0) standardOutputError = errno != 0 ? errno : EIO;
    }
    if (standardOutputError == 0) return status;
    writeStandardError(std::string("Error: Could not write to standard output: ") + std::strerror(standardOutputError) +
                       "\n");
    // A command that had already failed keeps its own status: 2 stays 2, while 0 becomes 1.
    return status == 0 ? 1 : status;
}

void dispatch(const Arguments& arguments, bool json) {
    if (arguments.empty()) {
        printText(usageText());
        return;
    }
    // The command must be the first word and is matched in any letter case; option words are
    // compared exactly.
    const std::string command = ZarnUnicodeText::lowercased(arguments.front());
    const Arguments commandArguments(arguments.begin() + 1, arguments.end());
    if (command == "-h" || command == "--help" || command == "help") {
        printText(usageText());
    } else if (command == "-v" || command == "--version" || command == "version") {
        printVersion(json);
    } else if (command == "analyze") {
        runAnalyze(commandArguments, json);
    } else if (command == "normalize") {
        runNormalize(commandArguments, json);
    } else if (command == "doctor") {
        runDoctor(commandArguments, json);
    } else if (command == "chapters-export") {
        runChaptersExport(commandArguments);
    } else {
        emitError("Unknown command '" + command + "'. Run `sorvik --help`.", json, 2);
    }
}

} // namespace

int main(int argc, const char* const* argv) {
    Arguments arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    return run(arguments);
}

int run(const Arguments& arguments) {
    bool json = false;
    // Searched through the whole list before dispatch, so that even an unknown command can be
    // reported as a JSON record.
    for (const std::string& word : arguments) {
        if (word == "--json") json = true;
    }
    int status = 0;
    try {
        dispatch(arguments, json);
    } catch (const ProcessExit& exit) {
        status = exit.status;
    } catch (const std::exception& error) {
        // Whatever a command did not expect still ends as a reported failure.
        writeStandardError(std::string("Error: ") + error.what() + "\n");
        status = 1;
    }
    // Outside the try block, so failed commands are flushed too, including the JSON error record.
    return finishStandardOutput(status);
}

Arguments allPositionals(const Arguments& arguments) {
    Arguments operands;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        // Skips the option's value: "in.wav --standard ebu out.wav" yields in.wav and out.wav. As
        // the last word it only moves the index past the end. A file whose name starts with '-'
        // has to be given as "./-name".
        if (isValueOption(word)) {
            ++index;
        } else if (!word.starts_with('-')) {
            operands.push_back(word);
        }
    }
    return operands;
}

std::optional<std::string> parseOption(std::string_view option, const Arguments& arguments) {
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (arguments[index] == option) {
            if (index + 1 == arguments.size()) return std::nullopt;
            // Taken whatever it looks like, which is what lets "--target-lufs -14" carry a
            // negative number.
            return arguments[index + 1];
        }
    }
    return std::nullopt;
}

std::optional<double> parseNumber(const std::string& word) {
    // strtod skips leading white space, which would let " -16" through as a whole word.
    if (word.empty() || std::isspace(static_cast<unsigned char>(word.front()))) return std::nullopt;
    // Created once and kept for the process. Under a locale with a decimal comma, "1.5" would stop
    // parsing at the point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double value = strtod_l(word.c_str(), &end, cLocale);
    // Refuses trailing text and words without a number: "-16dB" stops after -16.
    if (end != word.c_str() + word.size()) return std::nullopt;
    // "nan", "inf" and overflowing numbers can be neither a target nor printed in JSON.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

void printText(std::string_view text) { writeStandardOutput(text); }

void printLine(std::string_view line) {
    writeStandardOutput(line);
    writeStandardOutput("\n");
}

void printWarning(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeStandardError(text);
}

void printJSON(const nlohmann::json& record) {
    std::string text;
    try {
        text = ZarnJSON::pretty(record);
    } catch (const std::exception& error) {
        // Not emitError(), which calls this function for its own record. Encoding finishes before
        // the first byte is written, so a failure leaves no half record.
        failWithText(error.what(), 1);
    }
    printLine(text);
}

void emitError(const std::string& message, bool json, std::int32_t exitCode) {
    if (!json) failWithText(message, exitCode);
    // An operand that is not UTF-8 must not cost the caller its error record.
    printJSON(nlohmann::json{{"ok", false}, {"error", ZarnProcessText::decodedLossy(message)}});
    throw ProcessExit{exitCode};
}

BundleVersion resolveBundleVersion() {
    // The running executable, not argv[0]: a bare name from the search path names no folder.
    const ZarnBundle bundle = ZarnBundle::main();
    return {bundle.infoValue("CFBundleShortVersionString").value_or("1.1.0"),
            bundle.infoValue("CFBundleVersion").value_or("105")};
}

void printVersion(bool json) {
    const BundleVersion version = resolveBundleVersion();
    if (json) {
        printJSON(nlohmann::json{{"app", "Sorvik"}, {"version", version.version}, {"build", version.build}});
    } else {
        printLine("Sorvik v" + version.version + " (build " + version.build +
                  ") \u2014 Headless Audio Mastering & Loudness CLI");
    }
}

std::string usageText() {
    return "Sorvik CLI (sorvik) \u2014 Headless ITU-R BS.1770-4 Loudness, Mastering & Chapter CLI\n"
           "\n"
           "USAGE:\n"
           "  sorvik analyze <audio-file> [--standard apple|spotify|ebu|acx|mono] [--json]\n"
           "  sorvik normalize <input-audio> <output-wav> [--target-lufs -16] [--ceiling -1.0] [--json]\n"
           "  sorvik doctor [--standard apple|spotify|ebu|acx|mono] [--json]\n"
           "  sorvik chapters-export [--format ffmeta|audacity|vtt|text|json]\n"
           "  sorvik --version [--json]\n";
}

std::filesystem::path fileLocation(const std::string& operand) {
    std::error_code error;
    std::filesystem::path location = std::filesystem::absolute(operand, error);
    // The lookup is lexical, so the file need not exist; if it fails, the operand is used as
    // typed.
    return error ? std::filesystem::path(operand) : location;
}

std::string fileName(const std::filesystem::path& location) {
    std::filesystem::path trimmed = location;
    while (trimmed.has_relative_path() && !trimmed.has_filename()) trimmed = trimmed.parent_path();
    // "/a/b/" has lost its trailing slash by now and gives "b"; the root itself gives an empty
    // name.
    return trimmed.filename().string();
}

} // namespace SorvikCLI
