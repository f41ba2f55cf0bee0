/*
 * Holds the main function of the test programs and the helpers their tests share. Before a test
 * runs, main makes a fresh folder, stores its path and points HOME and the XDG variables at it, so
 * what the tests write through those stays out of the user's own folders. The temporary
 * directories, and through them the compiled German locale, live below that folder and go with it
 * when main removes it at the end. The other helpers read, write and watch files or measure gaps
 * in audio, and keep no state.
 */
#include "Support/TestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvik::test {
namespace {

// Empty until main fills it. A temporary directory asked for earlier, such as from a static
// initializer, would land in "tmp" below the working directory.
std::filesystem::path& homeStorage() {
    static std::filesystem::path home;
    return home;
}


} // namespace

const std::filesystem::path& homeDirectory() { return homeStorage(); }

std::string germanLocaleName() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        // The locale is opened just to learn whether it exists, and the caller gets its name.
        if (locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) {
            ::freelocale(locale);
            return name;
        }
    }
    const auto folder = makeTemporaryDirectory("locales");
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef ends with 1 when it gave warnings but still wrote its output, so that status
    // passes and the attempt to open the locale below decides.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return {};
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    // glibc searches the folder in LOCPATH, which therefore has to be set before this call.
    if (locale_t locale = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr))) {
        ::freelocale(locale);
        return "de_DE.UTF-8";
    }
    return {};
}

std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
    // Atomic, so that threads asking at once get different numbers. The process identifier keeps a
    // forked child, which inherits the counter, apart from its parent: "case-4711-0", then
    // "case-4711-1".
    static std::atomic<int> counter{0};
    const auto path = homeDirectory() / "tmp" /
                      (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
    return path;
}

std::filesystem::path sourceDirectory() { return SORVIK_TEST_SOURCE_DIR; }
std::filesystem::path buildDirectory() { return SORVIK_TEST_BUILD_DIR; }
std::filesystem::path bundleDirectory() { return SORVIK_TEST_BUNDLE_DIR; }

bool fileHolds(const std::filesystem::path& path, const std::string& contents) {
    std::error_code error;
    // The size is compared first, so a file of another length is never read. For a missing file
    // file_size gives the largest value and sets the error, and the answer is false before
    // readFile could throw.
    return std::filesystem::file_size(path, error) == contents.size() && !error && readFile(path) == contents;
}

bool waitForTemporaryFileBeingWritten(pid_t pid, const std::filesystem::path& folder, std::uintmax_t minimumBytes,
                                      std::chrono::milliseconds timeout) {
    namespace fs = std::filesystem;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // An unnamed file shows in /proc as "<folder>/#<inode> (deleted)".
    const std::string unnamedPrefix = (folder / "#").string();
    const fs::path descriptors = fs::path("/proc") / std::to_string(pid) / "fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        // With an error code, a process that has already ended gives an empty loop here instead of
        // an exception.
        for (const auto& entry : fs::directory_iterator(descriptors, error)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(entry.path(), linkError).string();
            if (linkError || !target.starts_with(unnamedPrefix)) continue;
            std::error_code sizeError;
            // The size is asked through the descriptor's link in /proc, which still reaches a file
            // that has no name. A failed file_size returns the largest value, which would pass the
            // minimum, hence the check of the error.
            if (fs::file_size(entry.path(), sizeError) >= minimumBytes && !sizeError) return true;
        }
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code sizeError;
            if (name.starts_with(".") && name.ends_with(".tmp") && fs::file_size(entry.path(), sizeError) >= minimumBytes &&
                !sizeError)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    // An empty file sets the fail bit on `contents`, not on the file stream, and the result is an
    // empty string.
    contents << stream.rdbuf();
    return contents.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << contents;
    if (!stream) throw std::runtime_error("cannot write " + path.string());
}

// Silence before the first and after the last sounding frame is cut off before counting. The
// stereo frames (0,0) (1,0) (0,0) (0,0) (0,1) (0,0) give first = 1 and end = 5, and the result is
// one run of 2.
std::vector<std::size_t> silentRuns(const std::vector<float>& interleaved, int channels) {
    // At least 1, so the division below cannot be by zero. Samples left over after the last whole
    // frame are ignored.
    const auto width = static_cast<std::size_t>(std::max(channels, 1));
    const std::size_t frames = interleaved.size() / width;
    const auto sounding = [&](std::size_t frame) {
        return std::any_of(interleaved.begin() + static_cast<std::ptrdiff_t>(frame * width),
                           interleaved.begin() + static_cast<std::ptrdiff_t>((frame + 1) * width),
                           [](float sample) { return sample != 0.0f; });
    };
    std::size_t first = 0;
    while (first < frames && !sounding(first)) {
        ++first;
    }
    std::size_t end = frames;
    // In audio that is silent throughout, `first` has reached `frames`, so this stops at once and
    // no run is reported.
    while (end > first && !sounding(end - 1)) {
        --end;
    }
    std::vector<std::size_t> runs;
    std::size_t run = 0;
    for (std::size_t frame = first; frame < end; ++frame) {
        if (!sounding(frame)) {
            // The frame before `end` always sounds, so the last run is stored inside the loop.
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

} // namespace sorvik::test

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards. An empty
    // TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvik-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::filesystem::path home = pattern;
    sorvik::test::homeStorage() = home;
    for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(home / sub);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Set to any value, even an empty one, the variable keeps the folder for inspection. A failed
    // removal does not change the test status.
    if (!std::getenv("SORVIK_KEEP_TEST_HOME")) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return status;
}
