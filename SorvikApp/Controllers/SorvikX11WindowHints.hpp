#pragma once

class QWidget;

// What the studio asks of an X11 window manager beyond Qt's own requests (EWMH client messages
// to the root window). Elsewhere, and for windows Qt has not created yet, nothing happens.
namespace SorvikX11WindowHints {

// The taskbar lists a window unless its _NET_WM_STATE holds SKIP_TASKBAR (and SKIP_PAGER).
// Shown windows are changed through the window manager; hidden ones take the state when mapped.
void setSkipTaskbar(QWidget& window, bool skip);

// Asks for the shown window to be made the active one as a person's own request (a pager's):
// the window manager restores it when minimised, raises and focuses it. Qt's request is the
// application's own with the last event's time, which focus-stealing prevention may refuse for
// a window brought back by another program's launch.
void activate(QWidget& window);

// Whether the X server's input focus is on the window (false where there is no X11).
bool hasInputFocus(QWidget& window);

} // namespace SorvikX11WindowHints
