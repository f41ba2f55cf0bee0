#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The command-line tool `sorvik`: one command per process, run on the main thread.
// Every command writes its result to standard output and ends the process through
// main()'s return value; emitError() unwinds back to main() with the status.
namespace SorvikCLI {

using Arguments = std::vector<std::string>;

// Runs the command of the process arguments (argv[0] is not read) and returns the exit status.
int main(int argc, const char* const* argv);
// The same over the argument list without the program's path.
int run(const Arguments& arguments);

// The words that are neither option words, option values nor flags, in order.
Arguments allPositionals(const Arguments& arguments);
// The word after the first occurrence of `option`; nothing when it is absent or last.
std::optional<std::string> parseOption(std::string_view option, const Arguments& arguments);
// A whole word in the C library's floating-point syntax (C locale) that is finite.
std::optional<double> parseNumber(const std::string& word);

// Writes the record in the pretty form and a line feed to standard output. A record
// that cannot be encoded ends the process as a failure (status 1, reason on standard error).
void printJSON(const nlohmann::json& record);
// Reports the message (JSON record on standard output, or text on standard error) and
// ends the process with the status. Never returns.
[[noreturn]] void emitError(const std::string& message, bool json, std::int32_t exitCode);
// Writes a line of text to standard output (a line feed is added).
void printLine(std::string_view line);
// Writes text to standard output as it is.
void printText(std::string_view text);
// Writes a line of text to standard error.
void printWarning(std::string_view line);

struct BundleVersion {
    std::string version;
    std::string build;
};
// From the Info.plist of the running executable's bundle, else "1.1.0" and "105".
BundleVersion resolveBundleVersion();
void printVersion(bool json);
std::string usageText();

// A file location made from an operand: relative paths against the working folder.
std::filesystem::path fileLocation(const std::string& operand);
// The last path component as the file manager names it (a trailing "/" ignored).
std::string fileName(const std::filesystem::path& location);

void runAnalyze(const Arguments& arguments, bool json);
void runNormalize(const Arguments& arguments, bool json);
void runDoctor(const Arguments& arguments, bool json);
void runChaptersExport(const Arguments& arguments);

} // namespace SorvikCLI
