#pragma once

// Starting the running application when the user logs in, through an XDG
// autostart entry named after the bundle identifier that runs the program's
// real executable.
namespace ZarnLaunchAtLogin {

bool isEnabled();
// Answers whether the change was made; the failure itself is not passed on.
bool setEnabled(bool enabled);

} // namespace ZarnLaunchAtLogin
