#pragma once

namespace sorvik::test {

// Runs the current test again in a child process under a session bus of its own
// (dbus-run-session); answers true inside that child and false in the parent, which
// reports the child's outcome as its own.
bool insidePrivateSessionBus();

} // namespace sorvik::test
