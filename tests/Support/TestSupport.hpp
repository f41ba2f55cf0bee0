#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sorvik::test {

// The fresh folder that HOME and the XDG folders of this test program point at.
const std::filesystem::path& homeDirectory();

// A new empty folder inside the test home, unique per call.
std::filesystem::path makeTemporaryDirectory(const std::string& prefix = "case");

std::filesystem::path sourceDirectory();
std::filesystem::path buildDirectory();
std::filesystem::path bundleDirectory();

// A locale with a decimal comma (German): the system's if it has one, else compiled
// into the test home with localedef and found through LOCPATH. Empty when neither works.
std::string germanLocaleName();

std::string readFile(const std::filesystem::path& path);
// Whether the file holds exactly `contents` (without printing a large file on a mismatch).
bool fileHolds(const std::filesystem::path& path, const std::string& contents);

// Waits until process `pid` is writing a temporary file for a target in `folder` that has
// reached `minimumBytes`: an unnamed file (O_TMPFILE) in that folder among its open
// descriptors, or a named ".<name>.<UUID>.tmp" beside the target. False after `timeout`.
bool waitForTemporaryFileBeingWritten(pid_t pid, const std::filesystem::path& folder, std::uintmax_t minimumBytes,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
// The names in `folder`, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);
void writeFile(const std::filesystem::path& path, const std::string& contents);

// The lengths in frames of the runs of exactly silent frames (every channel 0) between the
// first and the last sounding frame of interleaved audio: the gaps a listener would hear.
std::vector<std::size_t> silentRuns(const std::vector<float>& interleaved, int channels = 2);

} // namespace sorvik::test
