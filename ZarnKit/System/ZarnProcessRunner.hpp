#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/System/ZarnProcessCancellation.hpp"
#include "ZarnKit/System/ZarnProcessError.hpp"
#include "ZarnKit/System/ZarnProcessResult.hpp"

// Runs a command-line tool as a child and waits for it: no shell, standard input
// from /dev/null, the last 32 KiB of each stream kept (all of standard output on
// request). Blocks the calling thread, so callers run it away from the main thread.
namespace ZarnProcessRunner {

inline constexpr std::size_t tailLimit = 32768;

using OutputCallback = std::function<void(std::string_view text)>;

// `environment` entries are added to or replace the caller's environment.
// `onOutput` gets both streams as they arrive, on the calling thread, each chunk
// ending on a UTF-8 sequence boundary (invalid bytes shown as U+FFFD).
// Throws ZarnProcessError::cancelled() when the cancellation is set before the
// start or by the end of the run, and std::system_error when the tool cannot be
// started. A non-zero exit status is returned, not thrown.
ZarnProcessResult run(const std::filesystem::path& executable,
                      const std::vector<std::string>& arguments,
                      const std::optional<std::filesystem::path>& workingDirectory = std::nullopt,
                      const std::optional<std::map<std::string, std::string>>& environment = std::nullopt,
                      bool captureFullStdout = false,
                      const std::shared_ptr<ZarnProcessCancellation>& cancellation = nullptr,
                      const OutputCallback& onOutput = nullptr);

} // namespace ZarnProcessRunner
