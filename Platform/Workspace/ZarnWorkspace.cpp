/*
 * Hands URLs, files and folders to the desktop through xdg-open, and starts other programs on
 * request. The public functions check or complete their argument and then go through launch, which
 * uses the override if one is set and otherwise spawns a real process. Success means that the
 * program was started, not that it did its work.
 */
#include "Platform/Workspace/ZarnWorkspace.hpp"

#include <cerrno>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Guards launcherOverride, which may be set and read on different threads.
std::mutex launcherMutex;
ZarnWorkspace::Launcher launcherOverride;

bool spawnDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow from `arguments`, which outlives the spawn call. The cast only satisfies
    // the C signature.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Reaped on a side thread so the opener never turns into a zombie nor blocks the caller.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool launch(const std::vector<std::string>& arguments)
{
    // Copied under the lock but called after its release, so a launcher may itself call
    // setLauncherOverride without a deadlock.
    ZarnWorkspace::Launcher launcher;
    {
        std::lock_guard lock(launcherMutex);
        launcher = launcherOverride;
    }
    return launcher ? launcher(arguments) : spawnDetached(arguments);
}

bool isAbsoluteURL(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(text.front()))
        return false;
    for (char character : text.substr(0, colon))
        if (!isLetter(character) && !(character >= '0' && character <= '9') && character != '+' &&
            character != '-' && character != '.')
            return false;
    return true;
}

} // namespace

namespace ZarnWorkspace {

bool openURL(std::string_view url)
{
    // A URL starts with its scheme's letter, so it can never pass for an option of xdg-open.
    if (!isAbsoluteURL(url))
        return false;
    return launch({"xdg-open", std::string(url)});
}

bool open(const std::filesystem::path& path)
{
    if (path.empty())
        return false;
    // Absolute, so a name beginning with "-" is never read as an option.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return false;
    // Resolves "." and ".." in the text alone, without looking at the disk or following links.
    return launch({"xdg-open", absolute.lexically_normal().string()});
}

bool revealFile(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error)
        return false;
    // Opens the containing folder; the file itself is not selected and need not exist.
    return open(absolute.parent_path());
}

bool launchProgram(const std::vector<std::string>& arguments)
{
    return launch(arguments);
}

// An empty launcher brings back real spawning.
void setLauncherOverride(Launcher launcher)
{
    std::lock_guard lock(launcherMutex);
    launcherOverride = std::move(launcher);
}

} // namespace ZarnWorkspace
