// Any text as an automation URL: parsing never fails, and what it gives holds.
#include "SorvikCore/Models/SorvikURLCommand.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // An exception thrown by parse is not caught and ends the run like an abort; an empty result
    // passes.
    const std::optional<SorvikURLCommand> command = SorvikURLCommand::parse(text);
    // Negating the range also catches NaN, which fails both comparisons; -30 and -8 themselves
    // pass.
    if (command && command->kind == SorvikURLCommand::Kind::normalize &&
        !(command->targetLUFS >= -30 && command->targetLUFS <= -8)) {
        std::abort();
    }
    // An embedded NUL would cut the path short as a C string.
    if (command && command->kind == SorvikURLCommand::Kind::openFile &&
        (command->path.empty() || command->path.find('\0') != std::string::npos)) {
        std::abort();
    }
    return 0;
}
