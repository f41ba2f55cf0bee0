/*
 * Translates suite commands into command-line calls, runs the tools and condenses their output
 * into a result. runCLI and runRawCLI find the executable and both end in runExecutable, which
 * ties a process run to a watchdog through a shared cancellation object. When the run returns, its
 * trimmed output passes through extractSummary to get one readable line. Process errors and other
 * standard exceptions thrown by the run become failed results there. The last functions name and
 * post the notification that an application's data has changed.
 */
#include "ZarnKit/System/ZarnSuiteCLIBridge.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessError.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

namespace ZarnSuiteCLIBridge {
namespace {

// Wakes when the run is over, or cancels it when the limit passes first.
class Watchdog {
public:
    // The thread starts in the initializer and sleeps until done_ is set or the limit passes. It
    // holds its own reference to the cancellation object. The predicate covers both a spurious
    // wake and a done_ set before the wait began.
    Watchdog(std::shared_ptr<ZarnProcessCancellation> cancellation, double seconds)
        : thread_([this, cancellation = std::move(cancellation), seconds] {
              std::unique_lock lock(mutex_);
              const bool finished = wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
              lock.unlock();
              if (!finished) cancellation->cancel();
          }) {}
    // Setting done_ under the mutex keeps the wake from falling between the thread's test and its
    // sleep. The join is needed because the thread uses this object's members; after it, no cancel
    // can come from this watchdog.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    // Must stay the last member: members are constructed in declaration order, and the thread uses
    // the three above as soon as it starts.
    std::thread thread_;
};

// Blanks and tabs only, as the summary's line rule asks.
std::string_view trimmedBlanks(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

std::optional<std::string> firstLine(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further line break the search gives npos, which min turns into the text's end;
        // start then becomes size + 1 and ends the loop. A "\r\n" pair yields an empty line
        // between its two characters, which is skipped.
        const std::size_t end = std::min(text.find_first_of("\n\r", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (!trimmedBlanks(line).empty()) return ZarnUnicodeText::trimmed(line);
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

double clampedTimeout(double timeoutSeconds) {
    // Tested first because clamp compares, and each comparison with NaN is false, so NaN would
    // pass through into the watchdog's wait. Other values are bounded: 0.2 becomes 1, 7200 and
    // infinity become 3600.
    if (std::isnan(timeoutSeconds)) return defaultTimeoutSeconds;
    return std::clamp(timeoutSeconds, 1.0, 3600.0);
}

std::optional<ZarnSuiteCLIInvocation> invocation(const ZarnSuiteCommandEnvelope& envelope) {
    // Only the headless commands that this system's features send have a command-line form.
    if (envelope.kind == ZarnSuiteCommandKind::memrookSmartOffload)
        return ZarnSuiteCLIInvocation{ZarnSuiteApp::memrook, {"offload", "--mode", "gentle", "--json"}};
    if (envelope.kind == ZarnSuiteCommandKind::memrookThawAll)
        return ZarnSuiteCLIInvocation{ZarnSuiteApp::memrook, {"thaw", "--all", "--json"}};
    if (envelope.kind == ZarnSuiteCommandKind::haltwickAllFrozen)
        return ZarnSuiteCLIInvocation{ZarnSuiteApp::haltwick, {"kill-frozen", "--json"}};
    return std::nullopt;
}

std::optional<ZarnSuiteCommandResult> runCLI(const ZarnSuiteCommandEnvelope& envelope,
                                             const std::vector<std::string>& extraSearchDirectories,
                                             double timeoutSeconds) {
    const auto call = invocation(envelope);
    if (!call) return std::nullopt;
    const auto executable = call->targetApp.cliExecutableURL(extraSearchDirectories);
    // An empty result means that nothing was run, which a caller can tell apart from a tool that
    // ran and failed.
    if (!executable) return std::nullopt;
    return runExecutable(*executable, call->arguments, timeoutSeconds);
}

ZarnSuiteCommandResult runRawCLI(ZarnSuiteApp app, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraSearchDirectories, double timeoutSeconds) {
    const auto executable = app.cliExecutableURL(extraSearchDirectories);
    if (!executable) {
        const std::string name(app.rawValue());
        // 127 is the code shells use for a command that was not found. The error text stays
        // English, while the summary is given in two languages.
        return {false, 127, {}, name + " CLI binary not found.", ZarnSuiteCommandTransport::unavailable(),
                zarnText(name + " CLI is not installed.", name + " CLI aracı kurulu değil.")};
    }
    return runExecutable(*executable, arguments, timeoutSeconds);
}

ZarnSuiteCommandResult runExecutable(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                     double timeoutSeconds) {
    const std::string binaryName = executable.filename().string();
    // Shared by the watchdog and the runner: the watchdog cancels it, and the runner is given the
    // same object to watch.
    const auto cancellation = std::make_shared<ZarnProcessCancellation>(terminationGrace);
    ZarnSuiteCommandResult result;
    result.transport = ZarnSuiteCommandTransport::cli(binaryName);
    try {
        // Declared outside the inner block so that it outlives the watchdog. The block's end joins
        // the watchdog thread before the output is read, also when run throws.
        ZarnProcessResult run;
        {
            // Created before the run, so the time needed to start the process counts toward the
            // limit.
            Watchdog watchdog(cancellation, clampedTimeout(timeoutSeconds));
            run = ZarnProcessRunner::run(executable, arguments, std::nullopt, std::nullopt, false, cancellation);
        }
        result.succeeded = run.exitCode == 0;
        result.exitCode = run.exitCode;
        result.stdout = ZarnUnicodeText::trimmed(run.stdoutString());
        result.stderr = ZarnUnicodeText::trimmed(run.stderrString());
        result.summary = extractSummary(result.stdout, result.stderr, binaryName, run.exitCode);
    } catch (const ZarnProcessError& error) {
        // -1 marks a run that threw and so has no exit code of its own. The transport set before
        // the try still names the tool.
        result.exitCode = -1;
        result.stderr = result.summary = error.errorDescription();
    } catch (const std::exception& error) {
        result.exitCode = -1;
        result.stderr = result.summary = error.what();
    }
    return result;
}

std::string extractSummary(std::string_view stdout, std::string_view stderr, std::string_view binaryName,
                           std::int32_t exitCode) {
    try {
        // Tried whatever the exit code: output of {"error":"locked"} with code 2 gives "locked",
        // even if there is error output too.
        const nlohmann::json value = ZarnJSON::parse(stdout);
        if (value.is_object()) {
            for (const char* key : {"summary", "message", "error"}) {
                const auto found = value.find(key);
                // An empty or non-text value passes the turn to the next key, so
                // {"summary":"","message":"Done"} gives "Done".
                if (found != value.end() && found->is_string() && !found->get_ref<const std::string&>().empty())
                    return found->get<std::string>();
            }
        } else if (value.is_array()) {
            return std::string(binaryName) + ": " + std::to_string(value.size()) + " item(s)";
        }
    } catch (const ZarnJSONError&) {
    }
    // Reached by text that is not JSON, by other JSON values and by objects without a usable key.
    // A failure with no error output still falls back to the standard output.
    const std::string_view text = (exitCode != 0 && !stderr.empty()) ? stderr : stdout;
    if (auto line = firstLine(text)) return *line;
    if (exitCode != 0) return std::string(binaryName) + " exited with code " + std::to_string(exitCode) + ".";
    return std::string(binaryName) + " completed.";
}

std::string dataChangedNotificationName(ZarnSuiteApp app) {
    // ZarnSuiteCommandBus::observeDataChanged builds the same name by itself; a change here must
    // be made there too, or its observers hear nothing.
    return "com.tindralux.suite.datachanged." + app.lowercasedName();
}

void postDataChanged(ZarnSuiteApp app) { ZarnDistributedNotificationCenter::shared().post(dataChangedNotificationName(app)); }

} // namespace ZarnSuiteCLIBridge
