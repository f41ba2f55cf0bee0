#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sorvik::test {

// Where the child's standard output goes.
enum class OutputSink { file, fullDisk, closedPipe };

struct ToolRun {
    std::string standardOutput;
    std::string standardError;
    int status = -1;
};

// Runs a program with an argument vector (argv[0] included) in `workingDirectory`
// with exactly the environment given ("KEY=value" entries; nothing inherited).
ToolRun runProgram(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                   const std::filesystem::path& workingDirectory, const std::vector<std::string>& environment,
                   OutputSink sink = OutputSink::file);

// Starts the program as runProgram does (output to files in `workingDirectory`) and returns
// its process id at once; finishProgram waits for it and collects the run.
pid_t startProgram(const std::filesystem::path& executable, const std::vector<std::string>& argv,
                   const std::filesystem::path& workingDirectory, const std::vector<std::string>& environment);
ToolRun finishProgram(pid_t pid, const std::filesystem::path& workingDirectory);

// 16-bit PCM WAV with the given channel count; samples interleaved, full scale ±1.
void writePCM16WAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                   int sampleRate);

} // namespace sorvik::test
