#pragma once

#include <string>
#include <vector>

#include "ZarnKit/System/ZarnSuiteApp.hpp"

// Which application's tool runs a command, and the arguments after the tool's name.
struct ZarnSuiteCLIInvocation {
    ZarnSuiteApp targetApp;
    std::vector<std::string> arguments;

    friend bool operator==(const ZarnSuiteCLIInvocation&, const ZarnSuiteCLIInvocation&) = default;
};
