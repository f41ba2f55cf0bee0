/*
 * Starts an Xvfb server for a test and learns from the server itself which display number it took.
 * The number comes back through a pipe that the child sees as descriptor 3, and the constructor
 * waits for it before it sets the name. The destructor ends the server and reaps it.
 */
#include "Support/VirtualDisplay.hpp"

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvik::test {

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the server; the copy made as descriptor 3 is
    // inherited.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen};
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // A failed spawn leaves the identifier unspecified; -1 makes the wait below and the destructor
    // skip it.
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, pointers.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd watched{pipeEnds[0], POLLIN, 0};
    // Each character may take up to ten seconds. The parent's write end is closed by now, so a
    // server that dies early ends the read instead of using up the wait.
    while (pid_ > 0 && ::poll(&watched, 1, 10000) > 0) {
        char character;
        if (::read(pipeEnds[0], &character, 1) != 1 || character == '\n') break;
        number.push_back(character);
    }
    ::close(pipeEnds[0]);
    // The digits "99" become ":99".
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

} // namespace sorvik::test
