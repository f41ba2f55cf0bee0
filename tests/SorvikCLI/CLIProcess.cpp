/*
 * Runs a program as a child process and collects its exit status and output, and writes small
 * 16-bit WAV files as input. Spawning redirects the child's standard streams, output and errors
 * into hidden files in the working directory; waiting reaps the child, reads those files and
 * deletes them. The run function does both in one call, while start and finish split them so that
 * a caller can act on the running child. The file names are fixed, so a working directory serves
 * one child at a time.
 */
#include "CLIProcess.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/TestSupport.hpp"

namespace sorvik::test {

namespace {

// Builds the null-terminated pointer array that posix_spawn expects. The pointers lead into the
// given strings, so those must stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> result;
    for (std::string& word : words) result.push_back(word.data());
    result.push_back(nullptr);
    return result;
}

// Writes the low byte first: 0x1234 with two bytes becomes 34 12. At most four bytes fit, as a
// shift by 32 would be undefined.
void putLE(std::ofstream& stream, std::uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) stream.put(static_cast<char>((value >> (8 * index)) & 0xFF));
}

} // namespace

namespace {

pid_t spawnProgram(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                   const std::filesystem::path& workingDirectory, const std::vector<std::string>& environment,
                   OutputSink sink) {
    const std::filesystem::path outputPath = workingDirectory / ".child-stdout";
    const std::filesystem::path errorPath = workingDirectory / ".child-stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads its input gets end of file at once instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeEnds[2] = {-1, -1};
    switch (sink) {
    case OutputSink::file:
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case OutputSink::fullDisk:
        // Linux accepts opening this device but fails each write with "no space left".
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case OutputSink::closedPipe:
        // The reader is gone before the child writes a byte.
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        // Without a reader, the child's first write raises SIGPIPE, or fails with EPIPE if it
        // ignores that signal.
        close(pipeEnds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        // After the duplication the child needs only descriptor 1, so the extra one is closed.
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the opens, so a relative output path still resolves from the parent's directory.
    // A relative executable path resolves from the new one.
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    // Copies, because posix_spawn takes pointers to non-const characters. They are needed only
    // until the call returns.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment;
    auto argumentPointers = pointers(arguments);
    auto variablePointers = pointers(variables);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argumentPointers.data(),
                                    variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed before the error check, so a failed start does not leave it
    // open.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (spawned != 0) throw std::runtime_error("could not start " + executable.string());
    return pid;
}

// The sink has to be the one used at the start, and the pid an own child that has not been waited
// for yet.
ToolRun waitForProgram(pid_t pid, const std::filesystem::path& workingDirectory, OutputSink sink) {
    const std::filesystem::path outputPath = workingDirectory / ".child-stdout";
    const std::filesystem::path errorPath = workingDirectory / ".child-stderr";
    int waitStatus = 0;
    // Tries again when a signal interrupts the wait.
    while (waitpid(pid, &waitStatus, 0) < 0) {
    }
    ToolRun run;
    // Follows the shell convention: exit code 3 stays 3, death by signal 9 becomes 137.
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (sink == OutputSink::file) run.standardOutput = readFile(outputPath);
    run.standardError = readFile(errorPath);
    // Removing a file that does not exist is no error, so this also works for sinks that never
    // created one.
    std::filesystem::remove(outputPath);
    std::filesystem::remove(errorPath);
    return run;
}

} // namespace

ToolRun runProgram(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                   const std::filesystem::path& workingDirectory, const std::vector<std::string>& environment,
                   OutputSink sink) {
    return waitForProgram(spawnProgram(executable, argv, workingDirectory, environment, sink), workingDirectory, sink);
}

// Returns while the child is still running. The caller has to pass the pid and the same directory
// to finishProgram, which reaps the child and removes its files.
pid_t startProgram(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                   const std::filesystem::path& workingDirectory, const std::vector<std::string>& environment) {
    return spawnProgram(executable, argv, workingDirectory, environment, OutputSink::file);
}

ToolRun finishProgram(pid_t pid, const std::filesystem::path& workingDirectory) {
    return waitForProgram(pid, workingDirectory, OutputSink::file);
}

void writePCM16WAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                   int sampleRate) {
    std::ofstream stream(path, std::ios::binary);
    // Two bytes per sample: 200 samples give 400 data bytes, and the RIFF size below becomes 436,
    // the 44-byte header less its first 8 bytes plus the data.
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
    stream.write("RIFF", 4);
    putLE(stream, 36 + dataBytes, 4);
    stream.write("WAVEfmt ", 8);
    putLE(stream, 16, 4);
    putLE(stream, 1, 2);
    putLE(stream, static_cast<std::uint32_t>(channels), 2);
    putLE(stream, static_cast<std::uint32_t>(sampleRate), 4);
    putLE(stream, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    putLE(stream, static_cast<std::uint32_t>(channels * 2), 2);
    putLE(stream, 16, 2);
    stream.write("data", 4);
    putLE(stream, dataBytes, 4);
    for (const float sample : interleaved) {
        // Samples beyond full scale are held at the limits. 0.5 becomes 16384, rounded from
        // 16383.5, and -1 becomes -32767, so -32768 is never written.
        const long value = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
        // Going through the 16-bit type keeps the two's complement pattern: -1 is written as FF
        // FF.
        putLE(stream, static_cast<std::uint32_t>(static_cast<std::int16_t>(value)) & 0xFFFF, 2);
    }
}

} // namespace sorvik::test
