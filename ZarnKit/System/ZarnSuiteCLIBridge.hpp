#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCLIInvocation.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/System/ZarnSuiteCommandResult.hpp"

// Runs the siblings' command-line tools for headless suite commands. Stateless; every call
// searches and runs afresh. The run functions block their thread until the tool has ended
// (callers stay off the main thread).
namespace ZarnSuiteCLIBridge {

// Limits are taken into 1 s ... 1 h; a limit that is not a number counts as 45 s.
inline constexpr double defaultTimeoutSeconds = 45;
double clampedTimeout(double timeoutSeconds);
// A tool asked to stop at its limit is killed after this much more.
inline constexpr std::chrono::milliseconds terminationGrace{2000};

// The tool invocation of a command, or none when its kind has no command-line form.
std::optional<ZarnSuiteCLIInvocation> invocation(const ZarnSuiteCommandEnvelope& envelope);

// None when the kind has no invocation or the tool is not found.
std::optional<ZarnSuiteCommandResult> runCLI(const ZarnSuiteCommandEnvelope& envelope,
                                             const std::vector<std::string>& extraSearchDirectories,
                                             double timeoutSeconds);

// Runs an application's tool with the caller's arguments (exit code 127 when there is none).
ZarnSuiteCommandResult runRawCLI(ZarnSuiteApp app, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds);

// Runs the executable under a watchdog that ends it at the limit. Standard output and error
// keep their last 32 KiB each.
ZarnSuiteCommandResult runExecutable(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     double timeoutSeconds);

// A JSON object's "summary", "message" or "error", a JSON array's item count, else the first
// line of the error output (failures) or of the output, else a fixed sentence. English only.
std::string extractSummary(std::string_view stdout, std::string_view stderr, std::string_view binaryName,
                           std::int32_t exitCode);

// "com.tindralux.suite.datachanged." + the lower-cased product name.
std::string dataChangedNotificationName(ZarnSuiteApp app);
void postDataChanged(ZarnSuiteApp app);

} // namespace ZarnSuiteCLIBridge
