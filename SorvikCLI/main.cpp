#include <csignal>

#include "SorvikCLI/SorvikCLI.hpp"

int main(int argc, char** argv) {
    // A reader that goes away (`sorvik doctor | head -1`) is reported as a failed write, not a silent kill.
    std::signal(SIGPIPE, SIG_IGN);
    return SorvikCLI::main(argc, argv);
}
