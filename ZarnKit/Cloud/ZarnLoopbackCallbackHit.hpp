#pragma once

#include <string>

// The browser's answer to a loopback sign-in: the authorisation code, and the
// connection it came on, still open. Whoever takes the hit writes the final
// page to the connection and closes it.
struct ZarnLoopbackCallbackHit {
    std::string code;
    int clientFD = -1;
};
