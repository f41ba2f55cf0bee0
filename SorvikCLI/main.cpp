#include <csignal>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "SorvikCLI/SorvikCLI.hpp"

int main(int argc, char** argv) {
    // A reader that goes away (`sorvik doctor | head -1`) is reported as a failed write, not a silent kill.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C or a kill in the middle of a write leaves no temporary file behind.
    ZarnAtomicFile::removeHeldTemporaryFilesOnTermination();
    return SorvikCLI::main(argc, argv);
}
